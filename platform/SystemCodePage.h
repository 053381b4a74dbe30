#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit "system code page" the program's texts and wire formats use.
// On Linux it follows the user's locale: Chinese, Japanese and Korean
// locales get their double-byte code pages, everything else a single-byte
// Western one. Tests pin it with setSystemCodePage().
namespace Platform {

enum CodePage : int {
    CodePageWestern = 1252,
    CodePageJapanese = 932,
    CodePageSimplifiedChinese = 936,
    CodePageKorean = 949,
    CodePageTraditionalChinese = 950,
};

int systemCodePage();
// 0 goes back to the locale's choice.
void setSystemCodePage(int codePage);

// True when the byte starts a two-byte character in the system code page.
bool isDbcsLeadByte(unsigned char byte);

// A character the code page cannot encode becomes "?", as on Windows.
QByteArray toSystemCodePage(const QString &text);
QString fromSystemCodePage(const QByteArray &bytes);

} // namespace Platform
