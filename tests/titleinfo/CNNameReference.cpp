/*
 * Picks, from a list of name lines, the line that best matches an English title and cuts it down
 * to the bare Chinese name. SearchCNName splits the title into words, then appends the single
 * characters of any word that holds double-byte characters. It keeps the lines where FindWord
 * finds the first word, then narrows them word by word through two candidate lists used in turn.
 * The chosen line loses everything up to ".CIA ", from the first '(' on, and from any version tag
 * on. Double-byte detection goes through the system code page, so results depend on it.
 */
#include "CNNameReference.h"

#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;

namespace CNNameReference {

namespace {

// Version markers. The name is cut at the first occurrence of each one found, in this order.
const QStringList CNNameVersionTags = {
    u"美版"_s, u"日版"_s, u"欧版"_s, u"全区版"_s, u"美欧版"_s, u"欧美版"_s, u"法国版"_s,
    u"德国版"_s, u"西班牙版"_s, u"意大利版"_s, u"再版"_s, u"法版"_s, u"德版"_s, u"韩版"_s,
    u"台版"_s, u"港台"_s, u"台湾版"_s, u"澳版"_s, u"澳大利亚版"_s,
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Strips characters with codes up to and including the space from both ends. Other Unicode
// whitespace stays. A text made only of such characters gives an empty result.
QString trimmed(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= u' ')
        --end;
    qsizetype begin = 0;
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    return text.sliced(begin, end - begin);
}

// Splits on space, CR and LF and stops at the first NUL. A ' or " opens a span that separators
// don't split, closed by the same character. The quotes stay in the word, and an unclosed quote
// keeps the rest of the text in one word. Runs of separators give no empty words. Example: A "B C"
// D gives A, "B C" and D.
QStringList splitWords(const QString &text)
{
    QStringList words;
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    const auto endsWord = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"'; };
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (text.at(i) == u'\r' || text.at(i) == u'\n'))
            ++i;
        QString word;
        QChar quote;
        while (i < n && (!quote.isNull() || !endsWord(text.at(i)))) {
            const QChar c = text.at(i);
            if (quote.isNull() && isQuote(c))
                quote = c;
            else if (c == quote)
                quote = QChar();
            word.append(c);
            ++i;
        }
        if (!word.isEmpty())
            words.append(word);
        // Steps past the separator that ended the word.
        ++i;
    }
    return words;
}

// True when the character's first byte in the system code page is a lead byte there. A character
// that converts to nothing counts as single-byte.
bool isDoubleByte(QChar c)
{
    const QByteArray bytes = Platform::toSystemCodePage(QString(c));
    return !bytes.isEmpty() && Platform::isDbcsLeadByte(quint8(bytes.front()));
}

// Cuts a word into runs of single-byte characters and each double-byte character alone. A word
// with no double-byte character gives an empty list, so plain ASCII words add nothing. Example: if
// 星 is double-byte, "X星Y" gives X, 星 and Y.
QStringList pieces(const QString &word)
{
    QStringList result;
    QString run;
    bool any = false;
    for (const QChar c : word) {
        if (!isDoubleByte(c)) {
            run.append(c);
            continue;
        }
        any = true;
        if (!run.isEmpty())
            result.append(run);
        run.clear();
        result.append(QString(c));
    }
    if (!run.isEmpty())
        result.append(run);
    return any ? result : QStringList();
}

QStringList linesWith(const QString &word, const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        if (FindWord(word, line) > 0)
            found.append(line);
    }
    return found;
}

QString asciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return text;
}

} // namespace

qsizetype FindWord(const QString &token, const QString &line)
{
    if (token.isEmpty())
        return 0;
    // Example: token "Star" in "Stars Star 3D". The hit at 0 is followed by 's', so the search
    // resumes at 4, finds the token at 6 followed by a space, and returns 7.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(token, from);
        if (at < 0)
            return 0;
        const qsizetype after = at + token.size();
        if (after == line.size() || !isAsciiLetter(line.at(after)))
            return at + 1;
        from = after;
    }
}

// Returns an empty string when either input is empty, when the title gives no words, or when no
// line holds the first word.
QString SearchCNName(const QStringList &NameList, const QString &EngName)
{
    if (EngName.isEmpty() || NameList.isEmpty())
        return {};
    QString title = EngName;
    // "Title: Sub" becomes "Title - Sub", so the dash is a word of its own and filters lines too.
    title.replace(u":"_s, u" -"_s);
    QStringList words = splitWords(title);
    const qsizetype own = words.size();
    // Only the title's own words are trimmed and cut. Their pieces go after all of them, so
    // words[0] is the first title word.
    for (qsizetype i = 0; i < own; ++i) {
        words[i] = trimmed(words[i]);
        words += pieces(words[i]);
    }
    if (words.isEmpty())
        return {};

    QStringList a = linesWith(words[0], NameList);
    if (a.isEmpty())
        return {};
    QStringList b;
    // a and b take turns as source and target. While k is even, each word filters a into b. Once
    // that leaves a non-empty, strictly shorter list, k flips and the next word filters b into a.
    // An empty or no-shorter result is overwritten by the next word's filter of the same source.
    // Words with a parenthesis are skipped.
    int k = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word.contains(u'(') || word.contains(u')'))
            continue;
        if (k % 2 == 0) {
            b = linesWith(word, a);
            if (!b.isEmpty() && b.size() < a.size())
                ++k;
        } else {
            a = linesWith(word, b);
            if (!a.isEmpty() && a.size() < b.size())
                ++k;
        }
    }

    // With no further words b stays empty and the last line of a wins. Otherwise the last line of
    // the shorter non-empty list wins, and a wins a tie.
    QString line;
    if (a.size() == b.size())
        line = a.last();
    else if (a.isEmpty())
        line = b.last();
    else if (b.isEmpty())
        line = a.last();
    else
        line = a.size() < b.size() ? a.last() : b.last();

    // The upper-cased copy has the same length, so its index fits the original line. The 5 skips
    // ".CIA " itself, which is matched in any ASCII case.
    const qsizetype cia = asciiUpper(line).indexOf(u".CIA "_s);
    if (cia >= 0)
        line = line.mid(cia + 5);
    const qsizetype paren = line.indexOf(u'(');
    if (paren >= 0)
        line = line.left(paren);
    for (const QString &tag : CNNameVersionTags) {
        const qsizetype at = line.indexOf(tag);
        if (at >= 0)
            line = line.left(at);
    }
    // The tag cuts can leave trailing spaces, which go here.
    return trimmed(line);
}

} // namespace CNNameReference
