#include "titleinfo/CNNameIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <utility>

#include <QVarLengthArray>

namespace TitleInfo {

namespace {

constexpr int KeyUnits = 4;
constexpr int UnitBits = 16;
constexpr int NearestUnitShift = UnitBits * (KeyUnits - 1);

// Scanning a candidate line costs a string search; taking a line from the
// index costs a few steps per place where the word ends, or a binary search
// per candidate line where the ends are in list order. Past these many
// places per candidate line the next way is the cheaper one.
constexpr qsizetype EndsPerLineWorthWalking = 4;
constexpr qsizetype EndsPerLineWorthIndexing = 16;

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// True when the word begins with its own ending (as "abab" or "aa" do).
// Only then can two of its occurrences overlap, and FindWord, which goes
// on after a whole occurrence, may pass over the one that would qualify.
bool overlapsItself(QStringView word)
{
    const qsizetype n = word.size();
    if (n < 2)
        return false;
    QVarLengthArray<qsizetype, 64> border(n);
    border[0] = 0;
    for (qsizetype i = 1; i < n; ++i) {
        qsizetype k = border[i - 1];
        while (k > 0 && word[i] != word[k])
            k = border[k - 1];
        if (word[i] == word[k])
            ++k;
        border[i] = k;
    }
    return border[n - 1] > 0;
}

// Stable, so that equal keys keep their lines in list order. Digits of 11
// bits keep the counts small enough to stay in the cache.
template <typename Entry>
void sortByKey(std::vector<Entry> &entries)
{
    const std::size_t n = entries.size();
    if (n < 2)
        return;
    constexpr int digitBits = 11;
    constexpr quint64 digitMask = (quint64(1) << digitBits) - 1;
    // Every entry of the buffer is written before it is read.
    const std::unique_ptr<Entry[]> buffer(new Entry[n]);
    Entry *from = entries.data();
    Entry *to = buffer.get();
    std::array<std::size_t, std::size_t(1) << digitBits> starts;
    for (int shift = 0; shift < KeyUnits * UnitBits; shift += digitBits) {
        starts.fill(0);
        for (std::size_t i = 0; i < n; ++i)
            ++starts[(from[i].key >> shift) & digitMask];
        if (starts[(from[0].key >> shift) & digitMask] == n)
            continue; // every key has this digit: the order stands
        std::size_t next = 0;
        for (std::size_t &start : starts)
            next += std::exchange(start, next);
        for (std::size_t i = 0; i < n; ++i)
            to[starts[(from[i].key >> shift) & digitMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data())
        std::copy(from, from + n, entries.data());
}

// Ascending and each once, from line numbers in any order.
void sortUnique(CNNameIndex::LineNumbers &lines, qsizetype lineCount)
{
    // Past a few dozen lines one bit a line of the list is cheaper than
    // sorting them.
    if (lines.size() <= 64) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return;
    }
    std::vector<quint64> seen(std::size_t(lineCount + 63) / 64);
    for (const quint32 line : lines)
        seen[line / 64] |= quint64(1) << (line % 64);
    lines.clear();
    for (std::size_t word = 0; word < seen.size(); ++word) {
        for (quint64 bits = seen[word]; bits != 0; bits &= bits - 1)
            lines.push_back(quint32(word * 64 + std::size_t(std::countr_zero(bits))));
    }
}

} // namespace

qsizetype FindWord(QStringView token, QStringView line)
{
    if (token.isEmpty())
        return 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(token, from);
        if (at < 0)
            return 0;
        const qsizetype after = at + token.size();
        if (after == line.size() || !isAsciiLetter(line[after].unicode()))
            return at + 1;
        from = after;
    }
}

CNNameIndex::CNNameIndex() = default;

CNNameIndex::CNNameIndex(QStringList lines)
    : m_lines(std::move(lines))
{
    qsizetype units = 0;
    for (const QString &line : std::as_const(m_lines))
        units += line.size();
    m_ends.reserve(std::size_t(units)); // at most one end a unit; pages never written cost nothing
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        const QChar *text = line.constData();
        const qsizetype n = line.size();
        // A line shorter than the key leaves zeros, which no word holds.
        quint64 key = 0;
        for (qsizetype end = 1; end <= n; ++end) {
            key = (key >> UnitBits) | (quint64(text[end - 1].unicode()) << NearestUnitShift);
            if (end == n || !isAsciiLetter(text[end].unicode()))
                m_ends.push_back({key, quint32(i), quint32(end)});
        }
    }
    sortByKey(m_ends);
}

const QStringList &CNNameIndex::lines() const
{
    return m_lines;
}

bool CNNameIndex::isEmpty() const
{
    return m_lines.isEmpty();
}

CNNameIndex::Range CNNameIndex::rangeOf(QStringView word) const
{
    const qsizetype n = word.size();
    const int units = int(std::min<qsizetype>(n, KeyUnits));
    quint64 low = 0;
    for (int k = 0; k < units; ++k)
        low |= quint64(word[n - 1 - k].unicode()) << (NearestUnitShift - UnitBits * k);
    // A shorter word matches every key that starts with its units.
    const quint64 high = units == KeyUnits ? low : low | ((quint64(1) << (UnitBits * (KeyUnits - units))) - 1);
    const WordEnd *all = m_ends.data();
    const WordEnd *begin = std::lower_bound(all, all + m_ends.size(), low,
                                            [](const WordEnd &end, quint64 key) { return end.key < key; });
    const WordEnd *end = std::upper_bound(begin, all + m_ends.size(), high,
                                          [](quint64 key, const WordEnd &end) { return key < end.key; });
    return {begin, end, units == KeyUnits};
}

qsizetype CNNameIndex::uncheckedUnits(QStringView word)
{
    // A line's first units are keyed with zeros: a NUL in the keyed units
    // proves nothing.
    const qsizetype keyed = std::min<qsizetype>(word.size(), KeyUnits);
    return word.last(keyed).contains(QChar(0)) ? word.size() : word.size() - keyed;
}

inline bool CNNameIndex::endsAt(QStringView word, qsizetype unchecked, const WordEnd &end) const
{
    if (unchecked == 0)
        return true;
    if (end.end < word.size())
        return false;
    const QChar *start = m_lines.at(end.line).constData() + (end.end - word.size());
    for (qsizetype i = 0; i < unchecked; ++i) {
        if (start[i] != word[i])
            return false;
    }
    return true;
}

void CNNameIndex::linesOfRange(QStringView word, const Range &range, LineNumbers &lines) const
{
    lines.clear();
    lines.reserve(range.end - range.begin);
    const qsizetype unchecked = uncheckedUnits(word);
    if (unchecked == 0) {
        for (const WordEnd *it = range.begin; it != range.end; ++it) {
            if (lines.empty() || lines.back() != it->line)
                lines.push_back(it->line);
        }
    } else {
        for (const WordEnd *it = range.begin; it != range.end; ++it) {
            if ((lines.empty() || lines.back() != it->line) && endsAt(word, unchecked, *it))
                lines.push_back(it->line);
        }
    }
    if (!range.oneKey)
        sortUnique(lines, m_lines.size());
}

void CNNameIndex::keepFound(QStringView word, LineNumbers &lines) const
{
    // The index finds every occurrence that a non-letter follows; FindWord
    // only those it does not pass over.
    if (overlapsItself(word))
        erase_if(lines, [&](quint32 line) { return FindWord(word, m_lines.at(line)) == 0; });
}

void CNNameIndex::linesWith(QStringView word, LineNumbers &found) const
{
    found.clear();
    if (word.isEmpty())
        return;
    linesOfRange(word, rangeOf(word), found);
    keepFound(word, found);
}

void CNNameIndex::linesWith(QStringView word, const LineNumbers &among, LineNumbers &found) const
{
    found.clear();
    if (word.isEmpty() || among.empty())
        return;
    const Range range = rangeOf(word);
    const auto ends = range.end - range.begin;
    if (range.oneKey && ends > among.size() * EndsPerLineWorthWalking) {
        // The ends of one key are in list order: look each line up.
        const qsizetype unchecked = uncheckedUnits(word);
        const WordEnd *from = range.begin;
        for (const quint32 line : among) {
            from = std::lower_bound(from, range.end, line,
                                    [](const WordEnd &end, quint32 wanted) { return end.line < wanted; });
            for (const WordEnd *it = from; it != range.end && it->line == line; ++it) {
                if (endsAt(word, unchecked, *it)) {
                    found.push_back(line);
                    break;
                }
            }
        }
    } else if (ends > among.size() * EndsPerLineWorthIndexing) {
        for (const quint32 line : among) {
            if (FindWord(word, m_lines.at(line)) > 0)
                found.push_back(line);
        }
        return;
    } else {
        linesOfRange(word, range, found);
        // Both ascending: keep the lines that `among` holds too.
        auto candidate = among.cbegin();
        qsizetype kept = 0;
        for (const quint32 line : found) {
            while (candidate != among.cend() && *candidate < line)
                ++candidate;
            if (candidate == among.cend())
                break;
            if (*candidate == line)
                found[kept++] = line;
        }
        found.resize(kept);
    }
    keepFound(word, found);
}

} // namespace TitleInfo
