// 10,000 CIA files with icons loaded into the file list through the real
// loader (add a folder, then reload), against the title-information reader
// alone on the same files in the same run. Prints wall times, the ratio and
// the peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "titleinfo/CiaFixture.h"
#include "titleinfo/Tarnik_CIAInfo.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;
using BenchStats::msSince;

namespace {

using BenchStats::Clock;



long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QStringList writeFiles(const QString &folder, int count)
{
    CiaFixture::Cia cia;
    for (int i = 0; i < 48 * 48; ++i)
        cia.smdh.icon48[i] = quint16(i * 37);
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

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Optional arguments for profiling: file count and run count.
    const int kFiles = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int kRuns = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir games;
    QTemporaryDir data;
    const QStringList paths = writeFiles(games.path(), kFiles);
    if (paths.size() != kFiles) {
        std::fprintf(stderr, "could not write the test files\n");
        return 1;
    }
    Platform::setFileDialogHook([&](const Platform::FileDialogRequest &) { return QStringList{games.path()}; });
    Platform::setMessageHook([](const Platform::MessageRequest &) { return QMessageBox::Ok; });

    // Warm the page cache.
    {
        TCIAInfo info;
        for (const QString &path : paths)
            info.LoadFromFile(path);
    }

    std::vector<double> reader, load, reload;
    long peakAfterLoad = 0;
    const long peakBefore = peakRssKiB();
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        TCIAInfo info;
        for (const QString &path : paths) {
            info.Clear();
            info.LoadFromFile(path);
        }
        reader.push_back(msSince(start));

        TMainForm form(data.filePath(u"bench.ini"_s));
        form.setProgramFolder(data.path());
        start = Clock::now();
        form.MMenuFileAddAFolderClick();
        load.push_back(msSince(start));
        if (form.NextGridFileList->rowCount() != kFiles) {
            std::fprintf(stderr, "loaded %d rows\n", form.NextGridFileList->rowCount());
            return 1;
        }
        peakAfterLoad = std::max(peakAfterLoad, peakRssKiB());
        start = Clock::now();
        form.ToolButtonReloadClick();
        reload.push_back(msSince(start));
    }

    const double r = median(reader);
    const double l = median(load);
    const double rl = median(reload);
    std::printf("load: %d CIA files with icons, %d runs, medians\n", kFiles, kRuns);
    std::printf("  reader alone (TCIAInfo::LoadFromFile): %8.1f ms\n", r);
    std::printf("  add folder into the grid (scan, duplicates, loader): %8.1f ms (ratio %.2f, goal <= 1.30)\n",
                l, l / r);
    std::printf("  reload of all rows: %8.1f ms (ratio %.2f, goal <= 1.30)\n", rl, rl / r);
    std::printf("  peak memory: %.1f MB (before loading %.1f MB; goal <= 200 MB)\n", peakAfterLoad / 1024.0,
                peakBefore / 1024.0);
    return 0;
}
