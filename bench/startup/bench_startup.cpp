// Time from process start to the main window's first paint, against a
// minimal Qt program that shows one empty window, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;

namespace {

double runOnce(const QString &program, const QString &workDir, const QStringList &args = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"SORVANE_REPORT_FIRST_PAINT"_s, u"1"_s);
    if (!env.contains(u"QT_QPA_PLATFORM"_s) && !env.contains(u"DISPLAY"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    const auto start = std::chrono::steady_clock::now();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    QByteArray output;
    while (!output.contains("painted")) {
        if (!process.waitForReadyRead(20000))
            return -1;
        output += process.readAllStandardOutput();
    }
    const auto end = std::chrono::steady_clock::now();
    process.waitForFinished(10000);
    return std::chrono::duration<double, std::milli>(end - start).count();
}


} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString sorvane = QDir(binDir).filePath(u"../../mainwindow/Sorvane"_s);
    const QString minimal = QDir(binDir).filePath(u"minimal_window"_s);
    QTemporaryDir work;

    constexpr int kRuns = 15;
    std::vector<double> real, baseline, labelled;
    runOnce(minimal, work.path()); // warm the page cache for both
    runOnce(sorvane, work.path());
    for (int i = 0; i < kRuns; ++i) {
        baseline.push_back(runOnce(minimal, work.path()));
        real.push_back(runOnce(sorvane, work.path()));
        labelled.push_back(runOnce(minimal, work.path(), {u"--label"_s}));
    }
    const auto failed = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0) > 0; };
    if (failed(real) || failed(baseline) || failed(labelled)) {
        std::fprintf(stderr, "a run did not report its first paint\n");
        return 1;
    }
    const double r = median(real);
    const double b = median(baseline);
    std::printf("startup: %d runs each, medians\n", kRuns);
    std::printf("  Sorvane main window first paint: %8.1f ms\n", r);
    std::printf("  minimal Qt window first paint:   %8.1f ms\n", b);
    std::printf("  ratio: %.2f (goal <= 1.50)\n", r / b);
    const double l = median(labelled);
    std::printf("  minimal window with one Chinese label: %8.1f ms (ratio %.2f)\n", l, r / l);
    return 0;
}
