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
    QStringEncoder encoder(codecName(systemCodePage()), QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString fromSystemCodePage(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName(systemCodePage()), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace Platform
