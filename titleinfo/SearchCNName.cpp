#include "titleinfo/Tarnik_CIAInfo.h"

#include <bitset>

#include <QVarLengthArray>

#include "platform/SystemCodePage.h"
#include "titleinfo/CNNameIndex.h"

using namespace Qt::Literals::StringLiterals;
using TitleInfo::CNNameIndex;
using TitleInfo::FindWord;

namespace {

using LineNumbers = CNNameIndex::LineNumbers;
using Words = QVarLengthArray<QStringView, 16>;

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

// Spaces and control characters off both ends.
QStringView trimControls(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= u' ')
        --end;
    qsizetype begin = 0;
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    return text.sliced(begin, end - begin);
}

// Words end at blanks and line breaks; a quote starts a stretch that runs
// to the same quote again (or the end), blanks included.
void splitWords(QStringView text, Words &words)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    const auto endsWord = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"'; };
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (text[i] == u'\r' || text[i] == u'\n'))
            ++i;
        const qsizetype head = i;
        QChar quote;
        while (i < n && (!quote.isNull() || !endsWord(text[i]))) {
            if (quote.isNull() && isQuote(text[i]))
                quote = text[i];
            else if (text[i] == quote)
                quote = QChar();
            ++i;
        }
        if (i > head)
            words.append(text.sliced(head, i - head));
        ++i;
    }
}

// Which characters are double-byte in the system code page. Asking the
// code page costs a conversion per character, and a batch asks about the
// same few thousand characters again and again.
class DoubleByteChars final
{
public:
    static DoubleByteChars &forThisThread()
    {
        thread_local DoubleByteChars known;
        const int codePage = Platform::systemCodePage();
        if (known.m_codePage != codePage) {
            known.m_codePage = codePage;
            known.m_asked.reset();
        }
        return known;
    }

    bool contains(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < 0x80)
            return false;
        if (!m_asked.test(u)) {
            const QByteArray bytes = Platform::toSystemCodePage(QString(c));
            m_doubleByte.set(u, !bytes.isEmpty() && Platform::isDbcsLeadByte(quint8(bytes.front())));
            m_asked.set(u);
        }
        return m_doubleByte.test(u);
    }

private:
    int m_codePage = 0;
    std::bitset<0x10000> m_asked;
    std::bitset<0x10000> m_doubleByte;
};

// Each double-byte character alone, and the runs of other characters
// between them; nothing when the word has no double-byte character.
void appendDoubleBytePieces(QStringView word, DoubleByteChars &doubleByte, Words &words)
{
    const qsizetype firstPiece = words.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!doubleByte.contains(word[i]))
            continue;
        if (i > runStart)
            words.append(word.sliced(runStart, i - runStart));
        words.append(word.sliced(i, 1));
        runStart = i + 1;
    }
    if (words.size() > firstPiece && runStart < word.size())
        words.append(word.sliced(runStart));
}

QString cutName(QStringView name)
{
    // Letter case is ignored for ASCII only, so positions stay the same.
    const auto isCia = [](QStringView at) {
        return at[0] == u'.' && (at[1] == u'C' || at[1] == u'c') && (at[2] == u'I' || at[2] == u'i')
            && (at[3] == u'A' || at[3] == u'a') && at[4] == u' ';
    };
    for (qsizetype i = 0; i + 5 <= name.size(); ++i) {
        if (isCia(name.sliced(i, 5))) {
            name = name.sliced(i + 5);
            break;
        }
    }
    const qsizetype paren = name.indexOf(u'(');
    if (paren >= 0)
        name.truncate(paren);
    // Every tag holds one of these two characters.
    if (name.contains(u'版') || name.contains(u'港')) {
        for (const QString &tag : CNNameVersionTags()) {
            const qsizetype at = name.indexOf(tag);
            if (at >= 0)
                name.truncate(at);
        }
    }
    return trimControls(name).toString();
}

// The lines of a plain list, looked through one by one.
class ScannedLines final
{
public:
    explicit ScannedLines(const QStringList &lines)
        : m_lines(lines)
    {
    }

    const QStringList &lines() const { return m_lines; }

    void linesWith(QStringView word, LineNumbers &found) const
    {
        found.clear();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (FindWord(word, m_lines.at(i)) > 0)
                found.push_back(quint32(i));
        }
    }

    void linesWith(QStringView word, const LineNumbers &among, LineNumbers &found) const
    {
        found.clear();
        for (const quint32 line : among) {
            if (FindWord(word, m_lines.at(line)) > 0)
                found.push_back(line);
        }
    }

private:
    const QStringList &m_lines;
};

template <typename NameLines>
QString searchCNName(const NameLines &nameLines, const QString &EngName)
{
    if (EngName.isEmpty() || nameLines.lines().isEmpty())
        return {};

    QString title = EngName;
    if (title.contains(u':'))
        title.replace(u':', " -"_L1);
    Words words;
    splitWords(title, words);
    DoubleByteChars &doubleByte = DoubleByteChars::forThisThread();
    const qsizetype ownWords = words.size();
    for (qsizetype i = 0; i < ownWords; ++i) {
        words[i] = trimControls(words[i]);
        appendDoubleBytePieces(words[i], doubleByte, words);
    }
    if (words.isEmpty())
        return {};

    LineNumbers a;
    nameLines.linesWith(words.front(), a);
    if (a.empty())
        return {};
    LineNumbers b;
    int k = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView word = words[i];
        if (word.contains(u'(') || word.contains(u')'))
            continue;
        // Narrow alternately into B and A; a word that keeps every line or
        // none leaves the turn where it is.
        const LineNumbers &from = k % 2 == 0 ? a : b;
        LineNumbers &into = k % 2 == 0 ? b : a;
        // From one line no word can narrow any more, and the choice below
        // takes that line whatever the remaining words leave in the other list.
        if (from.size() == 1)
            return cutName(nameLines.lines().at(from.front()));
        nameLines.linesWith(word, from, into);
        if (!into.empty() && into.size() < from.size())
            ++k;
    }

    const LineNumbers &picked = a.size() == b.size() ? a
        : a.empty()                                  ? b
        : b.empty()                                  ? a
        : a.size() < b.size()                        ? a
                                                     : b;
    if (picked.empty())
        return {};
    return cutName(nameLines.lines().at(picked.back()));
}

} // namespace

QString TCIAInfo::SearchCNName(const QStringList &NameList, const QString &EngName)
{
    return searchCNName(ScannedLines(NameList), EngName);
}

QString TCIAInfo::SearchCNName(const CNNameIndex &NameList, const QString &EngName)
{
    return searchCNName(NameList, EngName);
}
