// CIA files with icons loaded into the file list through the real loader
// (add a folder, then reload), against the title-information reader alone
// on the same files in the same run, for one or more file counts. Prints
// wall times, the ratios, the time per row and the grid's memory per row.
// Several counts run one after the other, each in a process of its own.
//
//   bench_load [counts] [runs]     counts: comma-separated, default 10000
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "titleinfo/CiaFixture.h"
#include "titleinfo/Tarnik_CIAInfo.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::Clock;
using BenchStats::median;
using BenchStats::msSince;

namespace {

constexpr double RatioGoal = 1.30;
constexpr double KiBPerRowGoal = 8.5;

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes the program holds on the heap (every row's texts and pixels).
double heapBytes()
{
    return double(mallinfo2().uordblks);
}

QStringList writeFiles(const QString &folder, int count)
{
    CiaFixture::Cia cia;
    for (int i = 0; i < 48 * 48; ++i)
        cia.smdh.icon48[std::size_t(i)] = quint16(i * 37);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const quint64 id = 0x0004000000000000ULL | (quint64(i) << 8);
        cia.ticketTitleId = cia.tmdTitleId = cia.partitionId = cia.programId = id;
        cia.smdh.shortTitles[1] = u"Title %1"_s.arg(i);
        const QString path = QDir(folder).filePath(u"game%1.cia"_s.arg(i, 5, 10, QChar(u'0')));
        if (!cia.write(path))
            return {};
        paths.append(path);
    }
    return paths;
}

bool benchCount(int files, int runs)
{
    QTemporaryDir games;
    QTemporaryDir data;
    const QStringList paths = writeFiles(games.path(), files);
    if (paths.size() != files) {
        std::fprintf(stderr, "could not write the test files\n");
        return false;
    }
    Platform::setFileDialogHook([&](const Platform::FileDialogRequest &) { return QStringList{games.path()}; });
    Platform::setMessageHook([](const Platform::MessageRequest &) { return QMessageBox::Ok; });

    // Warm the page cache.
    {
        TCIAInfo info;
        for (const QString &path : paths)
            info.LoadFromFile(path);
    }

    std::vector<double> reader, load, reload, bytesPerRow;
    const long peakBefore = peakRssKiB();

    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        {
            TCIAInfo info;
            for (const QString &path : paths) {
                info.Clear();
                info.LoadFromFile(path);
            }
        }
        reader.push_back(msSince(start));

        // The settings file goes to a temporary folder and is never saved:
        // the form writes it only when its window closes.
        TMainForm form(data.filePath(u"bench.ini"_s));
        Platform::Grid *grid = form.findChild<Platform::Grid *>(u"NextGridFileList"_s);
        form.setProgramFolder(data.path());
        start = Clock::now();
        form.MMenuFileAddAFolderClick();
        load.push_back(msSince(start));
        if (grid->rowCount() != files) {
            std::fprintf(stderr, "loaded %d rows\n", grid->rowCount());
            return false;
        }
        start = Clock::now();
        form.ToolButtonReloadClick();
        reload.push_back(msSince(start));

        // What the rows hold: the heap in use before and after they go.
        const double withRows = heapBytes();
        grid->clearRows();
        bytesPerRow.push_back((withRows - heapBytes()) / files);
    }

    const double r = median(reader);
    const double l = median(load);
    const double rl = median(reload);
    const double kib = median(bytesPerRow) / 1024.0;
    std::printf("%d CIA files with icons, %d runs, medians\n", files, runs);
    std::printf("  reader alone (TCIAInfo::LoadFromFile): %9.1f ms  %6.2f us/file\n", r, r * 1e3 / files);
    std::printf("  add folder into the grid:              %9.1f ms  %6.2f us/row  ratio %.2f (goal <= %.2f)\n", l,
                l * 1e3 / files, l / r, RatioGoal);
    std::printf("  reload of all rows:                    %9.1f ms  %6.2f us/row  ratio %.2f (goal <= %.2f)\n", rl,
                rl * 1e3 / files, rl / r, RatioGoal);
    const long peakAfter = peakRssKiB();
    std::printf("  grid memory per row: %.2f KiB heap held by the rows (goal <= %.1f); peak RSS growth %.2f KiB a row"
                " (%.1f MB before loading, %.1f MB peak)\n",
                kib, KiBPerRowGoal, double(peakAfter - peakBefore) / files, peakBefore / 1024.0, peakAfter / 1024.0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> counts;
    for (const QString &count : (argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"10000"_s).split(u',')) {
        if (count.toInt() > 0)
            counts.push_back(count.toInt());
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (counts.size() == 1)
        return benchCount(counts.front(), runs) ? 0 : 1;
    // Each count in a process of its own, so that none starts with the
    // memory another one left behind.
    for (const int files : counts) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(files), QString::number(runs)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
