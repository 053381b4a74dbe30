// Time from process start to the main window's first paint, against a
// minimal Qt window that shows one line of Chinese text, in the same run.
// Both programs get the same preloaded probe, which ends them right after
// their first paint: nothing is closed, so no settings file is written.
// With --instructions each program runs once under callgrind instead and the
// figures are instruction counts, steady on a busy machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;

namespace {

void prepare(QProcess &process, const QString &workDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LD_PRELOAD"_s, QString::fromUtf8(FIRST_PAINT_PROBE));
    if (!env.contains(u"QT_QPA_PLATFORM"_s) && !env.contains(u"DISPLAY"_s)
        && !env.contains(u"WAYLAND_DISPLAY"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
}

// Instructions to the first paint, counted by callgrind; -1 when not counted.
double instructions(const QString &program, const QString &workDir, const QStringList &args = {})
{
    QProcess process;
    prepare(process, workDir);
    process.start(u"valgrind"_s, QStringList{u"--tool=callgrind"_s, u"--callgrind-out-file=/dev/null"_s, program} + args);
    if (!process.waitForFinished(300000))
        return -1;
    const QString report = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpressionMatch refs = QRegularExpression(u"I\\s+refs:\\s+([0-9,]+)"_s).match(report);
    if (!process.readAllStandardOutput().contains("painted") || !refs.hasMatch())
        return -1;
    return refs.captured(1).remove(u',').toDouble();
}

// Milliseconds to the report of the first paint; -1 when none came.
double runOnce(const QString &program, const QString &workDir, const QStringList &args = {})
{
    QProcess process;
    prepare(process, workDir);
    const auto start = BenchStats::Clock::now();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    QByteArray output;
    while (!output.contains("painted")) {
        if (!process.waitForReadyRead(20000)) {
            process.kill();
            process.waitForFinished(10000);
            return -1;
        }
        output += process.readAllStandardOutput();
    }
    const double ms = BenchStats::msSince(start);
    process.waitForFinished(10000);
    return ms;
}

// What lies beside the program: its settings file must not appear or change.
QString settingsStamp(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toString(Qt::ISODateWithMs) + u' ' + QString::number(info.size())
                         : u"none"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"instructions"_s, u"Count instructions under callgrind instead of timing."_s});
    parser.addPositionalArgument(u"program"_s, u"Another build of Sorvane to measure (default: this build's)."_s,
                                 u"[program]"_s);
    parser.process(app);
    const QString sorvane = parser.positionalArguments().value(0, QString::fromUtf8(SORVANE_PROGRAM));
    const QString minimal = QString::fromUtf8(MINIMAL_WINDOW_PROGRAM);
    const QFileInfo program(sorvane);
    const QString settings = program.absolutePath() + u'/' + program.completeBaseName() + u".ini"_s;
    const QString settingsBefore = settingsStamp(settings);
    QTemporaryDir work;

    if (parser.isSet(u"instructions"_s)) {
        const double r = instructions(sorvane, work.path());
        const double l = instructions(minimal, work.path(), {u"--label"_s});
        const double e = instructions(minimal, work.path());
        if (r < 0 || l < 0 || e < 0) {
            std::fprintf(stderr, "a run under callgrind did not report its first paint\n");
            return 1;
        }
        if (settingsStamp(settings) != settingsBefore) {
            std::fprintf(stderr, "a run wrote %s\n", qPrintable(settings));
            return 1;
        }
        std::printf("startup: instruction ratio %.2f against a window with one line of Chinese text\n", r / l);
        std::printf("  Sorvane main window first paint:        %6.1f M instructions\n", r / 1e6);
        std::printf("  window with one Chinese label:          %6.1f M instructions\n", l / 1e6);
        std::printf("  empty window (no text, for reference):  %6.1f M instructions (ratio %.2f)\n", e / 1e6, r / e);
        return 0;
    }

    constexpr int kRuns = 21;
    std::vector<double> real, labelled, empty;
    // Warm the page cache for every program first.
    runOnce(minimal, work.path(), {u"--label"_s});
    runOnce(sorvane, work.path());
    for (int i = 0; i < kRuns; ++i) {
        labelled.push_back(runOnce(minimal, work.path(), {u"--label"_s}));
        real.push_back(runOnce(sorvane, work.path()));
        empty.push_back(runOnce(minimal, work.path()));
    }
    const auto failed = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0) > 0; };
    if (failed(real) || failed(labelled) || failed(empty)) {
        std::fprintf(stderr, "a run did not report its first paint\n");
        return 1;
    }
    if (settingsStamp(settings) != settingsBefore) {
        std::fprintf(stderr, "a run wrote %s\n", qPrintable(settings));
        return 1;
    }
    const double r = median(real);
    const double l = median(labelled);
    const double e = median(empty);
    std::printf("startup: ratio %.2f against a window with one line of Chinese text (goal <= 1.50)\n", r / l);
    std::printf("  %d runs each, medians\n", kRuns);
    std::printf("  Sorvane main window first paint:        %8.1f ms\n", r);
    std::printf("  window with one Chinese label:          %8.1f ms\n", l);
    std::printf("  empty window (no text, for reference):  %8.1f ms (ratio %.2f)\n", e, r / e);
    return 0;
}
