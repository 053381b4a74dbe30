// Loading a large release list and looking up Title IDs: the indexed
// look-up against the XPath query it replaces, and the load with its
// well-formedness check and index against pugixml's parse alone, in the
// same run. Then the same list in UTF-16 and in legacy encodings against
// UTF-8, and 1 MB lists of odd shapes against an ordinary 1 MB list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>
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

bool writeList(const QString &path, const QByteArray &xml)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
}

// The median time of `runs` loads of each file, after one unmeasured
// round; a round loads every file once, so the machine's drift during the
// run falls on all of them alike. Empty when a load fails.
std::vector<double> loadMs(const QStringList &paths, int runs)
{
    std::vector<std::vector<double>> times(size_t(paths.size()));
    for (int run = -1; run < runs; ++run) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            ReleaseList list;
            const auto start = Clock::now();
            if (!list.load(paths.at(i)))
                return {};
            if (run >= 0)
                times[size_t(i)].push_back(msSince(start));
        }
    }
    std::vector<double> medians;
    for (const std::vector<double> &each : times)
        medians.push_back(median(each));
    return medians;
}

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

// The generated list with its declaration naming `encoding`, encoded so;
// empty when the encoding cannot hold it.
QByteArray encodedList(const QByteArray &utf8, const char *encoding)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(u"encoding=\"UTF-8\""_s, u"encoding=\"%1\""_s.arg(QLatin1StringView(encoding)));
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    return encoder.hasError() ? QByteArray() : bytes;
}

// The same releases in UTF-8, UTF-16 and legacy encodings, ASCII only and
// with Chinese names; each load against the UTF-8 one of the same run.
bool measureEncodings(const QTemporaryDir &dir, int releases)
{
    const QByteArray ascii = generatedReleaseList(releases);
    QByteArray chinese = ascii;
    chinese.replace("<name>Game ", "<name>\xE4\xB8\x89\xE5\x9B\xBD\xE5\xBF\x97 Game ");
    std::printf("\n%d releases in other encodings (median of 7 rounds that load each list once; ratio to UTF-8)\n", releases);
    for (const auto &[label, utf8] : {std::pair{"ASCII text", ascii}, std::pair{"Chinese names", chinese}}) {
        const QString utf8Path = dir.filePath(u"enc-utf8.xml"_s);
        if (!writeList(utf8Path, utf8))
            return false;
        QStringList paths{utf8Path};
        QList<QByteArray> encodings;
        QList<double> sizes;
        for (const char *encoding : {"UTF-16LE", "UTF-16BE", "GBK", "GB18030", "windows-1252", "ISO-8859-1"}) {
            const QByteArray bytes = encodedList(utf8, encoding);
            if (bytes.isEmpty())
                continue; // windows-1252 and Latin-1 have no Chinese
            const QString path = dir.filePath(u"enc-%1.xml"_s.arg(QLatin1StringView(encoding)));
            if (!writeList(path, bytes))
                return false;
            paths.append(path);
            encodings.append(encoding);
            sizes.append(double(bytes.size()) / (1024.0 * 1024.0));
        }
        const std::vector<double> ms = loadMs(paths, 7);
        if (ms.empty())
            return false;
        std::printf("  %s: UTF-8 %.1f MB %8.1f ms\n", label, double(utf8.size()) / (1024.0 * 1024.0), ms[0]);
        for (qsizetype i = 0; i < encodings.size(); ++i) {
            std::printf("    %-12s %6.1f MB %8.1f ms   ratio to UTF-8 %.2f\n", encodings.at(i).constData(),
                        sizes.at(i), ms[size_t(i) + 1], ms[size_t(i) + 1] / ms[0]);
            QFile::remove(paths.at(i + 1));
        }
    }
    return true;
}

// `head`, then `unit` (its %1 numbered) again and again, then `tail`:
// about 1 MB in all.
QByteArray shape(const QByteArray &head, const QByteArray &unit, const QByteArray &tail)
{
    constexpr qsizetype target = 1024 * 1024;
    QByteArray xml = head;
    for (int i = 0; xml.size() + tail.size() < target; ++i)
        xml += unit.contains("%1") ? QByteArray(unit).replace("%1", QByteArray::number(i)) : unit;
    return xml + tail;
}

// Well-formed 1 MB lists of shapes that make a naive reader slow, each
// against an ordinary 1 MB list of the same run.
bool measureShapes(const QTemporaryDir &dir)
{
    const int depth = 1024 * 1024 / 7;
    const QByteArray longName(512 * 1024 - 8, 'n');
    const std::pair<const char *, QByteArray> shapes[] = {
        {"ordinary list", generatedReleaseList(2400)},
        {"one tag, many attributes", shape("<r", " a%1=\"\"", "/>")},
        {"many namespace declarations", shape("<r", " xmlns:p%1=\"u\"", "/>")},
        {"many attributes per tag", shape("<r>", "<t a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"/>", "</r>")},
        {"deep nesting", QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth)},
        {"long element name", "<" + longName + "></" + longName + ">"},
        {"long attribute value", "<r a=\"" + QByteArray(1024 * 1024 - 16, 'v') + "\"/>"},
        {"many empty elements", shape("<r>", "<a/>", "</r>")},
        {"many references", shape("<r>", "&amp;&#x4E2D;&lt;", "</r>")},
        {"Chinese text", shape("<r>", "\xE4\xB8\x89\xE5\x9B\xBD", "</r>")},
        {"long comment", shape("<r><!--", "- ", "--></r>")},
        {"many comments", shape("<r>", "<!--c-->", "</r>")},
        {"CDATA of ]", shape("<r><![CDATA[", "]", "]]></r>")},
        {"many instructions", shape("<r>", "<?p x?>", "</r>")},
        {"DOCTYPE of many entities", shape("<!DOCTYPE r [", "<!ENTITY e%1 \"x\">", "]><r/>")},
    };
    std::printf("\n1 MB lists of odd shapes (median of 15 loads; ratio to the ordinary list in this run)\n");
    double ordinaryMs = 0;
    for (const auto &[label, xml] : shapes) {
        const QString path = dir.filePath(u"shape.xml"_s);
        if (!writeList(path, xml))
            return false;
        const std::vector<double> times = loadMs({path}, 15);
        const double ms = times.empty() ? -1 : times[0];
        if (ms < 0) {
            std::fprintf(stderr, "the list of the shape \"%s\" did not load\n", label);
            return false;
        }
        if (ordinaryMs == 0)
            ordinaryMs = ms;
        std::printf("  %-30s %5.2f MB %8.2f ms   ratio %.2f\n", label, double(xml.size()) / (1024.0 * 1024.0), ms,
                    ms / ordinaryMs);
    }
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
    // 110000 releases are about 90 MB in UTF-16.
    if (!measureEncodings(dir, 110000) || !measureShapes(dir)) {
        std::fprintf(stderr, "could not write or load a release list\n");
        return 1;
    }
    return 0;
}
