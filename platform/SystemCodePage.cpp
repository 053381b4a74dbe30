#include "platform/SystemCodePage.h"

#include <atomic>

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

namespace Platform {
namespace {

std::atomic<int> g_override{0};

int codePageOfLocale()
{
    const QLocale locale = QLocale::system();
    switch (locale.language()) {
    case QLocale::Chinese:
        if (locale.script() == QLocale::TraditionalChineseScript
            || locale.territory() == QLocale::Taiwan
            || locale.territory() == QLocale::HongKong
            || locale.territory() == QLocale::Macau)
            return CodePageTraditionalChinese;
        return CodePageSimplifiedChinese;
    case QLocale::Japanese:
        return CodePageJapanese;
    case QLocale::Korean:
        return CodePageKorean;
    default:
        return CodePageWestern;
    }
}

const char *codecName(int codePage)
{
    switch (codePage) {
    case CodePageJapanese: return "Shift_JIS";
    case CodePageSimplifiedChinese: return "GBK";
    case CodePageKorean: return "EUC-KR";
    case CodePageTraditionalChinese: return "Big5";
    default: return "windows-1252";
    }
}

} // namespace

int systemCodePage()
{
    const int pinned = g_override.load(std::memory_order_relaxed);
    if (pinned != 0)
        return pinned;
    static const int fromLocale = codePageOfLocale();
    return fromLocale;
}

void setSystemCodePage(int codePage)
{
    g_override.store(codePage, std::memory_order_relaxed);
}

bool isDbcsLeadByte(unsigned char byte)
{
    switch (systemCodePage()) {
    case CodePageJapanese:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case CodePageSimplifiedChinese:
    case CodePageKorean:
    case CodePageTraditionalChinese:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

QByteArray toSystemCodePage(const QString &text)
{
    // A character the code page lacks is the one-byte "?" on Windows. ICU
    // writes the converter's own substitute instead, which in Shift_JIS
    // (FC FC) and EUC-KR (AF FE) is a double-byte character. Asked for a NUL
    // in its place, it writes a byte that no other character of these code
    // pages contains.
    QStringEncoder encoder(codecName(systemCodePage()),
                           QStringEncoder::Flag::Stateless | QStringEncoder::Flag::ConvertInvalidToNull);
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray bytes;
    const QStringView all(text);
    // The text's own NULs stay NULs.
    for (qsizetype start = 0;;) {
        const qsizetype nul = all.indexOf(QChar(0), start);
        const qsizetype end = nul < 0 ? all.size() : nul;
        QByteArray piece = encoder.encode(all.sliced(start, end - start));
        bytes += piece.replace('\0', '?');
        // A high surrogate at the end waits for its partner and is not written.
        if (end > start && all[end - 1].isHighSurrogate())
            bytes += '?';
        if (nul < 0)
            return bytes;
        bytes += '\0';
        start = nul + 1;
    }
}

QString fromSystemCodePage(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName(systemCodePage()), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace Platform
