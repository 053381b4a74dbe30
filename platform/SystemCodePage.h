#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit "system code page" the program's texts and wire formats use.
// On Linux it follows the user's locale as Windows would choose it:
// Chinese, Japanese and Korean get their double-byte code pages, the other
// scripts Windows has an ANSI code page for get theirs, everything else the
// Western one. Each converts with Windows' own table. Tests pin it with
// setSystemCodePage().
namespace Platform {

enum CodePage : int {
    CodePageWestern = 1252,
    CodePageJapanese = 932,
    CodePageSimplifiedChinese = 936,
    CodePageKorean = 949,
    CodePageTraditionalChinese = 950,
    CodePageThai = 874,
    CodePageCentralEuropean = 1250,
    CodePageCyrillic = 1251,
    CodePageGreek = 1253,
    CodePageTurkish = 1254,
    CodePageHebrew = 1255,
    CodePageArabic = 1256,
    CodePageBaltic = 1257,
    CodePageVietnamese = 1258,
};

int systemCodePage();
// 0 goes back to the locale's choice; a code page not listed above
// converts as the Western one.
void setSystemCodePage(int codePage);

// True when the byte starts a two-byte character in the system code page.
bool isDbcsLeadByte(unsigned char byte);

// A character the code page cannot encode becomes "?", as on Windows.
QByteArray toSystemCodePage(const QString &text);
QString fromSystemCodePage(const QByteArray &bytes);

} // namespace Platform
