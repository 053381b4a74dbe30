#include "platform/SystemCodePage.h"

#include <atomic>

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

namespace Platform {
namespace {

std::atomic<int> g_override{0};

// The ANSI code page Windows gives a system in the locale's language.
int codePageOfLocale()
{
    const QLocale locale = QLocale::system();
    const bool cyrillic = locale.script() == QLocale::CyrillicScript;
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
    case QLocale::Thai:
        return CodePageThai;
    case QLocale::Albanian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
        return CodePageCentralEuropean;
    case QLocale::Bosnian:
    case QLocale::Serbian:
        return cyrillic ? CodePageCyrillic : CodePageCentralEuropean;
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Macedonian:
    case QLocale::Mongolian:
    case QLocale::Russian:
    case QLocale::Tatar:
    case QLocale::Ukrainian:
        return CodePageCyrillic;
    case QLocale::Greek:
        return CodePageGreek;
    case QLocale::Turkish:
        return CodePageTurkish;
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return cyrillic ? CodePageCyrillic : CodePageTurkish;
    case QLocale::Hebrew:
        return CodePageHebrew;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return CodePageArabic;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return CodePageBaltic;
    case QLocale::Vietnamese:
        return CodePageVietnamese;
    default:
        return CodePageWestern;
    }
}

// ICU's tables under their Windows names are Windows' own. Other names are
// not: its "EUC-KR" lacks the 8,822 Hangul syllables code page 949 adds,
// and its "cp949" and "cp950" are IBM's tables.
QByteArray codecName(int codePage)
{
    switch (codePage) {
    case CodePageJapanese:
    case CodePageSimplifiedChinese:
    case CodePageKorean:
    case CodePageTraditionalChinese:
    case CodePageThai:
    case CodePageCentralEuropean:
    case CodePageCyrillic:
    case CodePageWestern:
    case CodePageGreek:
    case CodePageTurkish:
    case CodePageHebrew:
    case CodePageArabic:
    case CodePageBaltic:
    case CodePageVietnamese:
        return "windows-" + QByteArray::number(codePage);
    default:
        return "windows-1252";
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
    // writes the converter's own substitute instead, which in 932 (FC FC)
    // is a double-byte character and in the single-byte code pages a
    // control (1A). Asked for a NUL in its place, it writes a byte that no
    // other character of these code pages contains.
    QStringEncoder encoder(codecName(systemCodePage()).constData(),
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
    QStringDecoder decoder(codecName(systemCodePage()).constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace Platform
