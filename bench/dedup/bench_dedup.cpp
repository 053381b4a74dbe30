// Duplicate removal of 100,000 new paths against 100,000 listed ones (half
// of them listed already, some others their case twins), against building
// a set of the paths of both lists, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include "mainwindow/FileGathering.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;

namespace {

constexpr int kCount = 100000;
constexpr int kRuns = 7;

// Folder and number appear in decimal, and the number again as 7 zero-padded hex digits, so n =
// 255 gives "00000ff".
QString gamePath(int folder, int n)
{
    return u"/home/player/3DS/Games %1/Title %2 [000400000%3] (Region).cia"_s.arg(folder).arg(n).arg(n, 7, 16,
                                                                                                   QChar(u'0'));
}


// Returns the wall time of one call to work in milliseconds.
template<typename Work>
double timed(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList listed;
    QStringList fresh;
    listed.reserve(kCount);
    fresh.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        listed.append(gamePath(i % 97, i));
    // Even i repeat the listed path for i, every fourth of them in upper case as a case twin; odd
    // i get numbers from kCount upward in 89 folders, so they are never listed.
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0)
            fresh.append(i % 4 == 0 ? gamePath(i % 97, i).toUpper() : gamePath(i % 97, i));
        else
            fresh.append(gamePath(i % 89, kCount + i));
    }

    FileGathering::GatherProgress callbacks;
    qint64 sink = 0;
    callbacks.pump = [] {};
    callbacks.progress = [&sink](qint64 done, qint64 total) { sink += done * 100 / total; };

    std::vector<double> removal, removalWithCallbacks, baseline;
    qsizetype kept = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The baseline inserts all 200,000 paths into one set reserved for both lists.
        baseline.push_back(timed([&] {
            QSet<QString> keys;
            keys.reserve(listed.size() + fresh.size());
            for (const QString &path : std::as_const(listed))
                keys.insert(path);
            for (const QString &path : std::as_const(fresh))
                keys.insert(path);
            sink += keys.size();
        }));
        // The copies are made outside the timed part, so it covers only the removal and the
        // append.
        QStringList list = fresh;
        QStringList all = listed;
        removal.push_back(timed([&] {
            FileGathering::removeListedPaths(list, all);
            all.append(list);
        }));
        // kept is the number of new paths left after removal, from the last run.
        kept = list.size();
        list = fresh;
        // The second removal runs against listed with the callbacks and leaves out the append.
        removalWithCallbacks.push_back(timed([&] { FileGathering::removeListedPaths(list, listed, callbacks); }));
    }

    // The linear search it replaces, at a size it finishes in, for scale.
    constexpr int kLinear = 3000;
    QStringList smallList = fresh.mid(0, kLinear);
    const QStringList smallListed = listed.mid(0, kLinear);
    // For each listed path, from the end, removes the first exactly equal new path; case twins
    // stay.
    const double linear = timed([&] {
        for (qsizetype i = smallListed.size() - 1; i >= 0; --i) {
            for (qsizetype j = 0; j < smallList.size(); ++j) {
                if (smallList.at(j) == smallListed.at(i)) {
                    smallList.removeAt(j);
                    break;
                }
            }
        }
    });

    // What a window pump costs when it runs once per entry with nothing to do.
    const double pumping = timed([] {
        for (int i = 0; i < kCount; ++i)
            QCoreApplication::processEvents();
    });

    const double r = median(removal);
    const double c = median(removalWithCallbacks);
    const double b = median(baseline);
    std::printf("dedup: %d new x %d listed paths, half listed already; %d runs each, medians\n", kCount, kCount, kRuns);
    std::printf("  duplicate removal + append:         %8.1f ms (%lld kept)\n", r, static_cast<long long>(kept));
    std::printf("  removal with pump/progress calls:   %8.1f ms\n", c);
    std::printf("  baseline, set of the paths:         %8.1f ms\n", b);
    std::printf("  ratio: %.2f (removal / baseline)\n", r / b);
    std::printf("  for scale, linear search at %d x %d: %.1f ms\n", kLinear, kLinear, linear);
    std::printf("  for scale, %d idle processEvents() calls: %.1f ms\n", kCount, pumping);
    // Returns nonzero only if sink is -1, which keeps sink in use.
    return sink == -1 ? 1 : 0;
}
