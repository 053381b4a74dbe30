// CIA files with icons loaded into the file list through the real loader
// (add a folder, then reload), against the title-information reader alone
// on the same files in the same run, for one or more file counts; then the
// same with a Chinese title list of 5,000 lines beside the program, against
// the load without it. Prints wall times, the ratios, the time per row and
// the grid's memory per row. Several counts run one after the other, each
// in a process of its own.
//
//   bench_load [counts] [runs]     counts: comma-separated, default 10000
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "titleinfo/CNNameLists.h"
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
constexpr double NameListRatioGoal = 1.10;
constexpr double KiBPerRowGoal = 8.5;
constexpr int NameListLines = 5'000;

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

// The list as a Chinese user keeps it: UTF-8 with a byte-order mark, CR LF.
bool writeNameList(const QString &path, const QStringList &lines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write("\xEF\xBB\xBF" + lines.join(u"\r\n"_s).toUtf8() + "\r\n") > 0;
}

QStringList writeFiles(const QString &folder, const QStringList &titles)
{
    const int count = int(titles.size());
    CiaFixture::Cia cia;
    for (int i = 0; i < 48 * 48; ++i)
        cia.smdh.icon48[std::size_t(i)] = quint16(i * 37);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const quint64 id = 0x0004000000000000ULL | (quint64(i) << 8);
        cia.ticketTitleId = cia.tmdTitleId = cia.partitionId = cia.programId = id;
        cia.smdh.shortTitles[1] = titles.at(i);
        const QString path = QDir(folder).filePath(u"game%1.cia"_s.arg(i, 5, 10, QChar(u'0')));
        if (!cia.write(path))
            return {};
        paths.append(path);
    }
    return paths;
}

Platform::Grid *fileList(const TMainForm &form)
{
    return form.findChild<Platform::Grid *>(u"NextGridFileList"_s);
}

bool benchCount(int files, int runs)
{
    QTemporaryDir games;
    QTemporaryDir data;
    QTemporaryDir dataWithList;
    // Four of five files have their title in the list.
    const CNNameLists::RealisticList nameList = CNNameLists::realisticList(NameListLines, 1);
    const QStringList paths = writeFiles(games.path(), CNNameLists::titlesFor(nameList, files, 2));
    if (paths.size() != files
        || !writeNameList(dataWithList.filePath(u"3dsGameListCN.txt"_s), nameList.lines)) {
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

    std::vector<double> reader, load, reload, bytesPerRow, listLoad, listReload;
    int namedRows = 0;
    const long peakBefore = peakRssKiB();

    // Adds the folder and reloads it in a new window beside `programFolder`.
    const auto loadAndReload = [&](const QTemporaryDir &programFolder, std::vector<double> &loads,
                                   std::vector<double> &reloads) {
        // The settings file goes to a temporary folder and is never saved:
        // the form writes it only when its window closes.
        auto form = std::make_unique<TMainForm>(programFolder.filePath(u"bench.ini"_s));
        form->setProgramFolder(programFolder.path());
        auto start = Clock::now();
        form->MMenuFileAddAFolderClick();
        loads.push_back(msSince(start));
        start = Clock::now();
        form->ToolButtonReloadClick();
        reloads.push_back(msSince(start));
        return form;
    };

    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        {
            TCIAInfo info;
            for (const QString &path : paths) {
                info.Clear();
                info.LoadFromFile(path);
            }
        }
        reader.push_back(msSince(start));

        // Every other run loads with the list first, so that neither side
        // always finds the memory the other one left.
        for (int side = 0; side < 2; ++side) {
            if ((side + run) % 2 == 0) {
                const auto form = loadAndReload(data, load, reload);
                Platform::Grid *grid = fileList(*form);
                if (grid->rowCount() != files) {
                    std::fprintf(stderr, "loaded %d rows\n", grid->rowCount());
                    return false;
                }
                // What the rows hold: the heap in use before and after they go.
                const double withRows = heapBytes();
                grid->clearRows();
                bytesPerRow.push_back((withRows - heapBytes()) / files);
            } else {
                const auto form = loadAndReload(dataWithList, listLoad, listReload);
                Platform::Grid *grid = fileList(*form);
                namedRows = 0;
                for (int row = 0; row < grid->rowCount(); ++row)
                    namedRows += grid->cellText(row, FileListColumnTitleChs).isEmpty() ? 0 : 1;
            }
        }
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
    // Each run's pair was measured back to back: the middle of their ratios
    // is steadier on a busy machine than the ratio of the middles.
    const auto pairedRatio = [](const std::vector<double> &with, const std::vector<double> &without) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < with.size(); ++i)
            ratios.push_back(with[i] / without[i]);
        return median(ratios);
    };
    const double ll = median(listLoad);
    const double lrl = median(listReload);
    std::printf("  with a %d-line 3dsGameListCN.txt beside the program (%d rows named), ratios to without it"
                " in the same run:\n",
                NameListLines, namedRows);
    std::printf("  add folder into the grid:              %9.1f ms  %6.2f us/row  ratio %.3f (goal <= %.2f)\n", ll,
                ll * 1e3 / files, pairedRatio(listLoad, load), NameListRatioGoal);
    std::printf("  reload of all rows:                    %9.1f ms  %6.2f us/row  ratio %.3f (goal <= %.2f)\n", lrl,
                lrl * 1e3 / files, pairedRatio(listReload, reload), NameListRatioGoal);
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
