// Time to build one QR symbol with our generator against libqrencode (level
// L, 8-bit mode, the same text), measured in the same run.

#include "qrcode/QRCodeGenerator.h"

#include <QByteArray>
#include <QString>

#include <qrencode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Runs = 15;
constexpr int SymbolsPerRun = 20;

// Lower-case words, as long as asked.
QString proseText(int length)
{
    static const char *const words[] = {"install", "title", "archive", "console", "queue", "server",
                                        "network", "scan", "list", "folder", "region", "update"};
    QString text;
    for (unsigned i = 0; text.size() < length; ++i)
        text += QString::fromLatin1(words[(i * 7 + 3) % 12]) + u' ';
    text.truncate(length);
    return text;
}

// A list of 20 URLs as the install windows draw it.
QString urlList()
{
    QString text;
    for (int i = 0; i < 20; ++i) {
        text += u"http://192.168.1.100:8080/Pok%C3%A9mon%20Ultra%20Moon%20%28EUR%29%20"_s + QString::number(i)
            + u".cia\n"_s;
    }
    return text;
}

// Median over the runs of the time of one symbol, in microseconds.
double medianMicroseconds(const std::function<void()> &build)
{
    std::vector<double> samples;
    for (int run = 0; run < Runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < SymbolsPerRun; ++i)
            build();
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        samples.push_back(elapsed.count() / SymbolsPerRun);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void measure(const char *name, const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    int ourSize = 0;
    int theirSize = 0;
    auto ours = [&] {
        TQRCodeGenerator generator;
        generator.SetData(text);
        ourSize = generator.Rows() - 2 * generator.QuietZone();
    };
    auto theirs = [&] {
        QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L);
        theirSize = code ? code->width : 0;
        QRcode_free(code);
    };
    // Warm both up (our shared tables are built on first use).
    ours();
    theirs();
    const double ourTime = medianMicroseconds(ours);
    const double theirTime = medianMicroseconds(theirs);
    std::printf("%-28s %5d bytes  %3dx%-3d  ours %8.1f us  libqrencode %8.1f us  ratio %.2f\n", name,
                int(bytes.size()), ourSize, theirSize, ourTime, theirTime, ourTime / theirTime);
}

} // namespace

int main()
{
    std::printf("bench_qrcode: median of %d runs of %d symbols; ratio = ours / libqrencode (below 1: faster)\n",
                Runs, SymbolsPerRun);
    measure("version 40, 2953 bytes", proseText(2953));
    measure("URL list, 20 lines", urlList());
    return 0;
}
