#include "titleinfo/Tarnik_CIAInfo.h"

#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Edition tags cut from the end of a found name, in this order.
const QStringList &CNNameVersionTags()
{
    static const QStringList tags = {
        u"美版"_s, u"日版"_s, u"欧版"_s, u"全区版"_s, u"美欧版"_s, u"欧美版"_s, u"法国版"_s,
        u"德国版"_s, u"西班牙版"_s, u"意大利版"_s, u"再版"_s, u"法版"_s, u"德版"_s, u"韩版"_s,
        u"台版"_s, u"港台"_s, u"台湾版"_s, u"澳版"_s, u"澳大利亚版"_s,
    };
    return tags;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Position (from 1) of an occurrence of the token that is not followed by
// a letter, or 0. What precedes an occurrence is not looked at.
qsizetype FindWord(const QString &token, const QString &line)
{
    if (token.isEmpty())
        return 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(token, from);
        if (at < 0)
            return 0;
        const qsizetype after = at + token.size();
        if (after >= line.size() || !isAsciiLetter(line.at(after)))
            return at + 1;
        from = after;
    }
}

// Spaces and control characters off both ends.
QString trimControls(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= u' ')
        --end;
    qsizetype begin = 0;
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    return text.sliced(begin, end - begin);
}

// Words end at blanks and line breaks; a quote starts a stretch that runs
// to the same quote again (or the end), blanks included.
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
        const qsizetype head = i;
        QChar quote;
        for (;;) {
            while (i < n && (quote.isNull() ? !endsWord(text.at(i)) && !isQuote(text.at(i)) : text.at(i) != quote))
                ++i;
            if (i < n && isQuote(text.at(i))) {
                quote = quote.isNull() ? text.at(i) : QChar();
                ++i;
                continue;
            }
            break;
        }
        if (i > head)
            words.append(text.sliced(head, i - head));
        ++i;
    }
    return words;
}

bool isDoubleByte(QChar c)
{
    if (c.unicode() < 0x80)
        return false;
    const QByteArray bytes = Platform::toSystemCodePage(QString(c));
    return !bytes.isEmpty() && Platform::isDbcsLeadByte(quint8(bytes.front()));
}

// Each double-byte character alone, and the runs of other characters
// between them; nothing when the word has no double-byte character.
QStringList doubleBytePieces(const QString &word)
{
    QStringList pieces;
    bool any = false;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!isDoubleByte(word.at(i)))
            continue;
        any = true;
        if (i > runStart)
            pieces.append(word.sliced(runStart, i - runStart));
        pieces.append(word.sliced(i, 1));
        runStart = i + 1;
    }
    if (!any)
        return {};
    if (runStart < word.size())
        pieces.append(word.sliced(runStart));
    return pieces;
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

QString cutName(QString name)
{
    // Letter case is ignored for ASCII only, so positions stay the same.
    QString upper = name;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    const qsizetype cia = upper.indexOf(".CIA "_L1);
    if (cia >= 0)
        name = name.sliced(cia + 5);
    const qsizetype paren = name.indexOf(u'(');
    if (paren >= 0)
        name.truncate(paren);
    for (const QString &tag : CNNameVersionTags()) {
        const qsizetype at = name.indexOf(tag);
        if (at >= 0)
            name.truncate(at);
    }
    return trimControls(name);
}

} // namespace

QString TCIAInfo::SearchCNName(const QStringList &NameList, const QString &EngName)
{
    if (EngName.isEmpty() || NameList.isEmpty())
        return {};

    QString title = EngName;
    title.replace(u':', " -"_L1);
    QStringList words = splitWords(title);
    const qsizetype ownWords = words.size();
    for (qsizetype i = 0; i < ownWords; ++i) {
        words[i] = trimControls(words.at(i));
        words.append(doubleBytePieces(words.at(i)));
    }
    if (words.isEmpty())
        return {};

    QStringList a = linesWith(words.front(), NameList);
    if (a.isEmpty())
        return {};
    QStringList b;
    int k = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word.contains(u'(') || word.contains(u')'))
            continue;
        // Narrow alternately into B and A; a word that keeps every line or
        // none leaves the turn where it is.
        QStringList &from = k % 2 == 0 ? a : b;
        QStringList &into = k % 2 == 0 ? b : a;
        into = linesWith(word, from);
        if (!into.isEmpty() && into.size() < from.size())
            ++k;
    }

    QString picked;
    if (a.size() == b.size())
        picked = a.isEmpty() ? QString() : a.last();
    else if (a.isEmpty())
        picked = b.last();
    else if (b.isEmpty())
        picked = a.last();
    else
        picked = a.size() < b.size() ? a.last() : b.last();
    if (picked.isNull())
        return {};
    return cutName(picked);
}
