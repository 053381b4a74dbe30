#pragma once

#include <vector>

#include <QStringList>
#include <QVarLengthArray>
#include <QStringView>

namespace TitleInfo {

// Position (from 1) of an occurrence of the token that is not followed by an
// ASCII letter, or 0. An occurrence followed by a letter sends the search on
// from that letter; what precedes an occurrence is never looked at, so "art"
// is found in "Kart 7" but not in "Party". An empty token is never found.
qsizetype FindWord(QStringView token, QStringView line);

// The lines of the Chinese title list, with every place where a found word
// can end (before a character that is not an ASCII letter, or at the end of
// a line) sorted by the four characters before it. Finding the lines that
// hold a word then costs time in proportion to those lines, not to the list.
// Built once for a loading batch; never changed afterwards.
class CNNameIndex final
{
public:
    // Line numbers, ascending: list order. Most words find a few lines.
    using LineNumbers = QVarLengthArray<quint32, 64>;

    CNNameIndex();
    explicit CNNameIndex(QStringList lines);

    const QStringList &lines() const;
    bool isEmpty() const;

    // The lines in which FindWord finds the word.
    void linesWith(QStringView word, LineNumbers &found) const;
    // Those of `among` in which FindWord finds the word.
    void linesWith(QStringView word, const LineNumbers &among, LineNumbers &found) const;

private:
    struct WordEnd
    {
        quint64 key; // the four code units before the end, nearest first, 16 bits each
        quint32 line;
        quint32 end; // where in the line
    };
    struct Range
    {
        const WordEnd *begin;
        const WordEnd *end;
        bool oneKey; // every end has the same key, so its lines come in list order
    };

    Range rangeOf(QStringView word) const;
    // How many of the word's first units a matching key leaves to compare.
    static qsizetype uncheckedUnits(QStringView word);
    bool endsAt(QStringView word, qsizetype unchecked, const WordEnd &end) const;
    void linesOfRange(QStringView word, const Range &range, LineNumbers &lines) const;
    void keepFound(QStringView word, LineNumbers &lines) const;

    QStringList m_lines;
    std::vector<WordEnd> m_ends; // by key, then in list order
};

} // namespace TitleInfo
