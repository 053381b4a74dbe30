#pragma once

#include <random>

#include <QString>
#include <QStringList>

// Chinese title lists and titles made up for the tests and benchmarks.
namespace CNNameLists {

// A list shaped like a real "3dsGameListCN.txt": an English title, its
// region in parentheses, ".cia", a space, a Chinese name and now and then
// an edition tag. Title words follow a skewed frequency, as real titles do
// ("Super" and "3D" are common, most words are rare).
struct RealisticList
{
    QStringList lines;
    QStringList englishTitles; // the title of each line, in list order
};
RealisticList realisticList(int lineCount, quint32 seed);

// Titles to look up: mostly titles of the list, every fifth one unknown.
QStringList titlesFor(const RealisticList &list, int count, quint32 seed);

// A small list and a title built from a few short pieces that often
// overlap (words inside words, repeated letters, quotes, parentheses,
// colons, line breaks, NUL, Chinese characters, ".cia" in any case and the
// edition tags), so that nearly every rule of the search is exercised.
struct TightCase
{
    QStringList lines;
    QString title;
};
TightCase tightCase(std::mt19937 &random);

} // namespace CNNameLists
