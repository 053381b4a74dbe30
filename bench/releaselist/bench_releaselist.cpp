// Loading a large release list and looking up Title IDs: the indexed
// look-up against the XPath query it replaces, and the load with its
// well-formedness check and index against pugixml's parse alone, in the
// same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "mainwindow/ReleaseList.h"
#include "mainwindow/XmlCheck.h"
#include "tst_releaselist_data.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;
using BenchStats::msSince;

namespace {

using BenchStats::Clock;



bool measure(const QTemporaryDir &dir, int releases)
{
    const QString path = dir.filePath(u"3dsreleases-%1.xml"_s.arg(releases));
    const QByteArray xml = generatedReleaseList(releases);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return false;
    file.close();

    // Alternating runs after one unmeasured pair, median of each: the first
    // touch of the heap costs more than the parse itself on some machines.
    constexpr int runs = 7;
    std::vector<double> parseRuns, loadRuns;
    ReleaseList list;
    for (int run = -1; run < runs; ++run) {
        list = ReleaseList(); // both sides start from the same heap
        auto start = Clock::now();
        {
            pugi::xml_document parseOnly;
            if (!parseOnly.load_file(QFile::encodeName(path).constData()))
                return false;
        }
        const double parseMs = msSince(start);
        start = Clock::now();
        if (!list.load(path))
            return false;
        if (run >= 0) {
            parseRuns.push_back(parseMs);
            loadRuns.push_back(msSince(start));
        }
    }
    const double parseMs = median(parseRuns);
    const double loadMs = median(loadRuns);

    // The well-formedness check the load runs before pugixml parses.
    std::vector<double> checkRuns;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        if (!XmlCheck::isWellFormed(xml))
            return false;
        checkRuns.push_back(msSince(start));
    }
    const double checkMs = median(checkRuns);

    // Titles spread over the whole list, plus one that is missing.
    constexpr int queries = 200;
    qsizetype sink = 0;
    auto start = Clock::now();
    for (int q = 0; q < queries; ++q)
        sink += list.findByQuery(generatedTitleId(1 + q * (releases / queries))).name.size();
    sink += list.findByQuery(u"0004000000FFFFFF"_s).name.size();
    const double queryMs = msSince(start) / (queries + 1);

    constexpr int lookups = 20000;
    start = Clock::now();
    for (int q = 0; q < lookups; ++q)
        sink += list.find(generatedTitleId(1 + q % releases)).name.size();
    const double indexMs = msSince(start) / lookups;

    std::printf("%d releases, %.1f MB\n", releases, double(xml.size()) / (1024.0 * 1024.0));
    std::printf("  load with index   %9.1f ms   parse alone (baseline) %9.1f ms   ratio %.2f\n", loadMs,
                parseMs, loadMs / parseMs);
    std::printf("  of the load, the well-formedness check %.1f ms (%.0f MB/s)\n", checkMs,
                double(xml.size()) / (1024.0 * 1024.0) / (checkMs / 1000.0));
    std::printf("  look-up by index  %9.4f ms   XPath query (baseline) %9.4f ms   ratio %.5f\n", indexMs,
                queryMs, indexMs / queryMs);
    std::printf("  1000 titles: %.0f ms by index, %.0f ms by query (check %lld)\n", indexMs * 1000,
                queryMs * 1000, static_cast<long long>(sink % 10));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The last is about 100 MB, the size a full list with every title may reach.
    for (int releases : {20000, 110000, 240000}) {
        if (!measure(dir, releases)) {
            std::fprintf(stderr, "could not write or load the release list\n");
            return 1;
        }
    }
    return 0;
}
