// LoadFromFile over many small CIA files against a floor that only opens
// each file and reads the same byte ranges; then the Chinese title search
// against a large name list, beside the step-by-step search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/ReadLease.h"
#include "titleinfo/CNNameIndex.h"
#include "titleinfo/CNNameLists.h"
#include "titleinfo/CNNameReference.h"
#include "titleinfo/CiaFile.h"
#include "titleinfo/CiaFixture.h"
#include "titleinfo/CiaReadTrace.h"
#include "titleinfo/Tarnik_CIAInfo.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::Clock;
using BenchStats::median;

namespace {

// DefaultFileCount and DefaultRuns apply only when main gets no second or third argument;
// NameListLines and SearchTitles size the search part alone.
constexpr int DefaultFileCount = 10'000;
constexpr int DefaultRuns = 7;
constexpr int NameListLines = 5'000;
constexpr int SearchTitles = 10'000;


// Runs the work once and returns its wall time in seconds on the steady clock; callers pass
// lambdas that add the work's result to a sink so the result is used.
template <typename F>
double secondsOf(F &&work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes one fixture CIA per index, each with its own title ID and a numbered short title in slot
// 1, and aborts on any failed write; names are zero-padded to five digits, so index 42 becomes
// "00042.cia".
QStringList writeFiles(const QTemporaryDir &folder, int fileCount)
{
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        CiaFixture::Cia cia;
        // The index goes into the ID shifted left by 8 bits, so i = 3 gives 0x0004000000000300.
        cia.ticketTitleId = cia.tmdTitleId = 0x0004000000000000 | (quint64(i) << 8);
        cia.smdh.shortTitles[1] = u"Title number %1"_s.arg(i);
        const QString path = folder.filePath(u"%1.cia"_s.arg(i, 5, 10, QChar(u'0')));
        if (!cia.write(path))
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

// What the reader cannot avoid: open the file, read the ranges, close.
quint64 readRangesOnly(const QStringList &paths, const std::vector<QList<TitleInfo::ReadRange>> &ranges)
{
    quint64 checksum = 0;
    QByteArray buffer;
    // ranges is indexed by the same i as paths, so it must hold one list per path in the same
    // order, as benchLoad builds it.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray path = QFile::encodeName(paths.at(i));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            qFatal("cannot open %s", path.constData());
        for (const TitleInfo::ReadRange &range : ranges[std::size_t(i)]) {
            buffer.resize(range.length);
            // Only the first byte of each read feeds the checksum, which keeps the reads in use; a
            // short or failed read adds 0 instead of stopping.
            const ssize_t got = ::pread(fd, buffer.data(), size_t(range.length), off_t(range.offset));
            checksum += quint64(got > 0 ? quint8(buffer[0]) : 0);
        }
        ::close(fd);
    }
    return checksum;
}

// The reader's own file access without any parsing: the kind check, the
// open, the in-use probe and the same reads.
quint64 probeAndReadRanges(const QStringList &paths, const std::vector<QList<TitleInfo::ReadRange>> &ranges)
{
    quint64 checksum = 0;
    QByteArray buffer;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // CiaFile opens the file itself; a file that did not open or that Platform reports open
        // for writing elsewhere ends the program.
        const TitleInfo::CiaFile file(paths.at(i));
        if (!file.isOpen() || Platform::isOpenForWritingElsewhere(file.descriptor()))
            qFatal("cannot open %s", qPrintable(paths.at(i)));
        for (const TitleInfo::ReadRange &range : ranges[std::size_t(i)]) {
            buffer.resize(range.length);
            file.readInto(range.offset, range.length, buffer.data());
            checksum += quint64(quint8(buffer[0]));
        }
    }
    return checksum;
}

// Reuses one TCIAInfo, cleared before every file; the checksum adds the size of StreamIcon48 for
// each file read and 0 for each file that fails.
quint64 loadAll(const QStringList &paths)
{
    quint64 checksum = 0;
    TCIAInfo info;
    for (const QString &path : paths) {
        info.Clear();
        checksum += info.LoadFromFile(path) ? quint64(info.StreamIcon48.size()) : 0;
    }
    return checksum;
}

// Writes the fixtures, records the ranges the reader asks for, then times the bare reads, the
// reader's file access and the full LoadFromFile over all files for each run, and prints their
// medians.
void benchLoad(int fileCount, int runs)
{
    QTemporaryDir folder;
    std::printf("Writing %d CIA files...\n", fileCount);
    const QStringList paths = writeFiles(folder, fileCount);

    // Warm the page cache and note which ranges each file needs.
    std::vector<QList<TitleInfo::ReadRange>> ranges;
    ranges.reserve(std::size_t(fileCount));
    quint64 bytesPerFile = 0;
    TCIAInfo info;
    for (const QString &path : paths) {
        // The trace lives across the LoadFromFile call, and the ranges and byte total read from it
        // afterwards are what the two floors replay.
        TitleInfo::ReadTrace trace;
        if (!info.LoadFromFile(path))
            qFatal("fixture not read: %s", qPrintable(path));
        ranges.push_back(trace.ranges());
        // Only the last file's total is kept, for the printout.
        bytesPerFile = trace.totalBytes();
    }
    // One untimed replay, so the first timed baseline does not pay the first pass over the ranges.
    readRangesOnly(paths, ranges);

    std::vector<double> baseline;
    std::vector<double> fileAccess;
    std::vector<double> reader;
    quint64 sink = 0;
    // The three measurements take turns inside each run, so drift in the machine's load touches
    // all three alike.
    for (int run = 0; run < runs; ++run) {
        baseline.push_back(secondsOf([&] { sink += readRangesOnly(paths, ranges); }));
        fileAccess.push_back(secondsOf([&] { sink += probeAndReadRanges(paths, ranges); }));
        reader.push_back(secondsOf([&] { sink += loadAll(paths); }));
    }
    const double base = median(baseline);
    const double access = median(fileAccess);
    const double load = median(reader);
    std::printf("LoadFromFile, %d files, %zu runs (median), %llu bytes requested per file in %lld reads\n",
                fileCount, reader.size(), static_cast<unsigned long long>(bytesPerFile),
                static_cast<long long>(ranges.front().size()));
    std::printf("  baseline open+pread+close: %8.1f ms  (%.2f us/file)\n", base * 1e3, base * 1e6 / fileCount);
    std::printf("  + kind check, in-use probe: %7.1f ms  (%.2f us/file, %.2f x baseline)\n", access * 1e3,
                access * 1e6 / fileCount, access / base);
    std::printf("  LoadFromFile:              %8.1f ms  (%.2f us/file)\n", load * 1e3, load * 1e6 / fileCount);
    // Only sink modulo 10 is printed, enough to keep the timed work in use; the ratio is
    // LoadFromFile over the bare open, pread and close.
    std::printf("  ratio: %.2f (goal <= 1.30)   [checksum %llu]\n", load / base, static_cast<unsigned long long>(sink % 10));
}

// Builds a list of NameListLines lines and SearchTitles titles through the CNNameLists helpers,
// then for 3 runs times the step-by-step search, SearchCNName over the plain lines, the index
// build and SearchCNName through that index.
void benchSearch()
{
    const CNNameLists::RealisticList list = CNNameLists::realisticList(NameListLines, 1);
    const QStringList titles = CNNameLists::titlesFor(list, SearchTitles, 2);

    QStringList expected;
    QStringList scanned;
    QStringList indexed;
    // Clears names and appends one result per title in the order of titles, so the three result
    // lists can be compared position by position.
    const auto searchAll = [&](auto &&search, QStringList &names) {
        names.clear();
        names.reserve(titles.size());
        for (const QString &title : titles)
            names.append(search(title));
    };
    std::vector<double> reference;
    std::vector<double> scan;
    std::vector<double> build;
    std::vector<double> search;
    for (int run = 0; run < 3; ++run) {
        reference.push_back(secondsOf([&] {
            searchAll([&](const QString &title) { return CNNameReference::SearchCNName(list.lines, title); },
                      expected);
        }));
        scan.push_back(secondsOf([&] {
            searchAll([&](const QString &title) { return TCIAInfo::SearchCNName(list.lines, title); }, scanned);
        }));
        // As a loading batch does it: the index once, then every title.
        TitleInfo::CNNameIndex index;
        // The index is rebuilt in every run and its build time is kept apart from the lookups.
        build.push_back(secondsOf([&] { index = TitleInfo::CNNameIndex(list.lines); }));
        search.push_back(secondsOf([&] {
            searchAll([&](const QString &title) { return TCIAInfo::SearchCNName(index, title); }, indexed);
        }));
    }
    // Only the last run's lists are compared; any difference at any position aborts.
    if (scanned != expected || indexed != expected)
        qFatal("SearchCNName differs from the step-by-step search");
    const auto named =
        std::count_if(expected.cbegin(), expected.cend(), [](const QString &name) { return !name.isEmpty(); });
    const double literal = median(reference);
    const double plain = median(scan);
    const double indexing = median(build);
    const double time = median(search);
    std::printf("SearchCNName, %d titles against %d lines, 3 runs (median), %lld found, all as step by step\n",
                SearchTitles, NameListLines, static_cast<long long>(named));
    std::printf("  step-by-step search:         %8.1f ms  (%.2f us/title)\n", literal * 1e3,
                literal * 1e6 / SearchTitles);
    std::printf("  SearchCNName, plain list:    %8.1f ms  (%.2f us/title, %.3f x step by step)\n", plain * 1e3,
                plain * 1e6 / SearchTitles, plain / literal);
    std::printf("  index of the list (once):    %8.1f ms\n", indexing * 1e3);
    // The last figure spreads the one-time build over every title: (time + indexing) /
    // SearchTitles.
    std::printf("  SearchCNName through it:     %8.1f ms  (%.2f us/title, %.4f x step by step;"
                " %.2f us/title with the index)\n",
                time * 1e3, time * 1e6 / SearchTitles, time / literal, (time + indexing) * 1e6 / SearchTitles);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // "load" or "search" runs one part alone, for profiling; "load" may be
    // followed by the file count and the run count.
    const QStringList args = app.arguments();
    const QString only = args.size() > 1 ? args.at(1) : QString();
    // Both numbers are clamped to at least 1, and text that is not a number reads as 0, so "load
    // 500 abc" gives 500 files and 1 run.
    const int fileCount = args.size() > 2 ? std::max(1, args.at(2).toInt()) : DefaultFileCount;
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : DefaultRuns;
    // Any other first argument runs neither part and still returns 0.
    if (only.isEmpty() || only == "load"_L1)
        benchLoad(fileCount, runs);
    if (only.isEmpty() || only == "search"_L1)
        benchSearch();
    return 0;
}
