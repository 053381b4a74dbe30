/*
 * Checks that three searches for a title's Chinese name agree and give the expected result:
 * CNNameReference's step-by-step search, TCIAInfo's search of the plain list, and TCIAInfo's
 * search through a CNNameIndex. The cases are hand-written lists and lists generated by
 * CNNameLists. Most cases set the system code page first, because it decides which characters are
 * double-byte pieces of a word. FindWord and CNNameIndex::linesWith are also checked against each
 * other: the index must find a line exactly when FindWord gives it a position above zero.
 */
#include <numeric>
#include <random>

#include <QTest>

#include "platform/SystemCodePage.h"
#include "titleinfo/CNNameIndex.h"
#include "titleinfo/CNNameLists.h"
#include "titleinfo/CNNameReference.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;
using TitleInfo::CNNameIndex;

namespace {

// Shared list for the rangerList rows. "Star" occurs in the first three lines, "Star Ranger 3D
// Quest" in the first two, and only the last line holds "Kart".
const QStringList rangerLines = {
    u"Star Ranger 3D Quest (USA).cia 星际游侠3D任务(美版)"_s,
    u"Star Ranger 3D Quest (Europe).cia 星际游侠3D任务欧版"_s,
    u"New Star Ranger 2 (USA).cia 新星际游侠2"_s,
    u"Kart Rally 7 (USA).cia 卡丁车拉力7"_s,
};

// Puts the text in double quotes and writes every character below a space as \x with two hex
// digits, so NULs, tabs and line breaks show up in failure messages. A tab, for example, comes out
// as \x09.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < u' ' ? u"\\x%1"_s.arg(c.unicode(), 2, 16, QChar(u'0')) : QString(c);
    return u'"' + out + u'"';
}

// What the step-by-step search, the search of the plain list and the search
// through the index give, or an empty text when all three agree.
QString disagreement(const QStringList &lines, const QString &title)
{
    // The step-by-step search is the yardstick; the other two must give exactly its text.
    const QString expected = CNNameReference::SearchCNName(lines, title);
    const QString scanned = TCIAInfo::SearchCNName(lines, title);
    const QString indexed = TCIAInfo::SearchCNName(CNNameIndex(lines), title);
    if (scanned == expected && indexed == expected)
        return {};
    // Quotes each line for the message with shown, so control characters in generated lines stay
    // visible.
    QStringList shownLines;
    for (const QString &line : lines)
        shownLines.append(shown(line));
    return u"title %1 in [%2]: step by step %3, list %4, index %5"_s.arg(
        shown(title), shownLines.join(u", "_s), shown(expected), shown(scanned), shown(indexed));
}

// Line numbers from `among` whose line FindWord finds the word in, kept in the order of `among`.
// This is the plain scan that linesWith must match.
CNNameIndex::LineNumbers scannedLines(const QString &word, const QStringList &lines,
                                      const CNNameIndex::LineNumbers &among)
{
    CNNameIndex::LineNumbers found;
    for (const quint32 line : among) {
        // FindWord gives 0 for no qualifying occurrence, or one past the occurrence's start
        // otherwise, so any positive value means found.
        if (CNNameReference::FindWord(word, lines.at(line)) > 0)
            found.push_back(line);
    }
    return found;
}

} // namespace

class TestSearchCNName : public QObject
{
    Q_OBJECT

private slots:
    // The system code page is global state that many rows set; resetting it to 0 keeps it from
    // outliving this test.
    void cleanupTestCase() { Platform::setSystemCodePage(0); }

    void rangerList_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        const int western = Platform::CodePageWestern;
        const int chinese = Platform::CodePageSimplifiedChinese;
        QTest::newRow("narrowed to lines 1 and 2, last of A") << western << u"Star Ranger 3D Quest"_s << u"星际游侠3D任务"_s;
        QTest::newRow("one line is the smaller list") << western << u"Star Ranger 2"_s << u"新星际游侠2"_s;
        // "Star" is in the first three lines, and the expected name is that of the third line, the
        // last of them.
        QTest::newRow("no narrowing, last of A") << western << u"Star"_s << u"新星际游侠2"_s;
        QTest::newRow("colon: the hyphen removes every line") << western << u"Ranger: Quest"_s << u"星际游侠3D任务"_s;
        QTest::newRow("word followed by a digit") << western << u"Kart Rally 7"_s << u"卡丁车拉力7"_s;
        QTest::newRow("chinese title, chinese system") << chinese << u"星际游侠3D任务"_s << u"星际游侠3D任务"_s;
        QTest::newRow("chinese title, western system") << western << u"星际游侠3D任务"_s << u"星际游侠3D任务"_s;
        QTest::newRow("apostrophe keeps the rest as one word") << western << u"Ranger's Quest 3D"_s << QString();
        QTest::newRow("word in parentheses is skipped") << western << u"Star (3D)"_s << u"新星际游侠2"_s;
        QTest::newRow("line breaks end words") << western << u"\r\nStar\r\nRanger\n2"_s << u"新星际游侠2"_s;
        // The _s literal keeps the embedded NUL, so the title really holds " 3D" after a NUL. The
        // expected name is the one "Star Ranger" alone gives.
        QTest::newRow("NUL ends the title") << western << u"Star Ranger\0 3D"_s << u"新星际游侠2"_s;
        QTest::newRow("nothing matches") << western << u"Puzzle League"_s << QString();
        QTest::newRow("empty title") << western << QString() << QString();
        QTest::newRow("spaces only") << western << u"   "_s << QString();
        // The word narrows A into B, then "Quest" finds all of B: B stays the
        // smaller list.
        QTest::newRow("B keeps the last narrowing") << western << u"Ranger 3D Quest"_s << u"星际游侠3D任务"_s;
        QTest::newRow("tab is trimmed off a word") << western << u"Kart\t Rally"_s << u"卡丁车拉力7"_s;
        QTest::newRow("control character alone is an empty word") << western << u"Star \x01"_s << u"新星际游侠2"_s;
        // Although "Star" follows, a first word made only of control characters gives no name at
        // all.
        QTest::newRow("first word only control characters") << western << u"\t\x01 Star"_s << QString();
    }

    // Each row sets its code page and then runs all three searches on rangerLines, each compared
    // to the same name.
    void rangerList()
    {
        QFETCH(int, codePage);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Platform::setSystemCodePage(codePage);
        QCOMPARE(CNNameReference::SearchCNName(rangerLines, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(rangerLines, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(rangerLines), title), name);
    }

    // A character the system code page cannot encode is no double-byte
    // piece: on a Japanese or Korean system é is one byte, as on a Western
    // one, while GBK has it as a double-byte character. A broken name's
    // U+FFFD is in none of them.
    void unencodableCharacterIsNoPiece_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("name");
        const QString accent = u"\u00e9"_s;
        const QString replacement = u"\uFFFD"_s;
        QTest::newRow("western") << int(Platform::CodePageWestern) << accent << u"宝可梦"_s;
        QTest::newRow("ja_JP") << int(Platform::CodePageJapanese) << accent << u"宝可梦"_s;
        QTest::newRow("ko_KR") << int(Platform::CodePageKorean) << accent << u"宝可梦"_s;
        // Only when é is a double-byte piece does the expected name come from the first line, the
        // one holding "Café" as well.
        QTest::newRow("zh_CN: é is a piece") << int(Platform::CodePageSimplifiedChinese) << accent << u"宝可梦咖啡"_s;
        QTest::newRow("ja_JP, U+FFFD") << int(Platform::CodePageJapanese) << replacement << u"宝可梦"_s;
        QTest::newRow("ko_KR, U+FFFD") << int(Platform::CodePageKorean) << replacement << u"宝可梦"_s;
        QTest::newRow("zh_CN, U+FFFD") << int(Platform::CodePageSimplifiedChinese) << replacement << u"宝可梦"_s;
    }

    void unencodableCharacterIsNoPiece()
    {
        QFETCH(int, codePage);
        QFETCH(QString, mark);
        QFETCH(QString, name);
        // The mark stands in both "Pokémon" and "Café", so on GBK both words are split at the same
        // character.
        const QStringList lines = {
            u"Pok%1mon Caf%1 (USA).cia 宝可梦咖啡"_s.arg(mark),
            u"Pok%1mon (USA).cia 宝可梦"_s.arg(mark),
        };
        const QString title = u"Pok%1mon"_s.arg(mark);
        Platform::setSystemCodePage(codePage);
        QCOMPARE(TCIAInfo::SearchCNName(lines, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(lines), title), name);
        QCOMPARE(CNNameReference::SearchCNName(lines, title), name);
    }

    void wordBoundaries_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The "s" after "Star" is an ASCII letter, so that occurrence does not count.
        QTest::newRow("Star is not found in Stars")
            << QStringList{u"Stars Collection (USA).cia 群星合集"_s} << u"Star"_s << QString();
        QTest::newRow("later occurrence qualifies")
            << QStringList{u"Stars and Star (USA).cia 群星"_s} << u"Star"_s << u"群星"_s;
        // Only the character after the occurrence is checked: "art" inside "Kart" counts because a
        // space follows it.
        QTest::newRow("the start of a word is not checked")
            << QStringList{u"Mario Kart 7 (USA).cia 马里奥赛车7"_s} << u"art"_s << u"马里奥赛车7"_s;
        QTest::newRow("letters after it do not qualify")
            << QStringList{u"Party Time (USA).cia 派对"_s} << u"art"_s << QString();
        QTest::newRow("case matters")
            << QStringList{u"star ranger (USA).cia 小写"_s} << u"Star"_s << QString();
        QTest::newRow("apostrophe title found whole")
            << QStringList{u"Ranger's Quest 3D (USA).cia 游侠任务"_s} << u"Ranger's Quest 3D"_s << u"游侠任务"_s;
        QTest::newRow("double quotes hold spaces")
            << QStringList{u"The \"Big Race\" (USA).cia 大赛"_s} << u"The \"Big Race\""_s << u"大赛"_s;
        // Without ".cia " the whole line is the name, cut at "(" and with the tag 美版 removed,
        // which leaves "Puzzle 赛车".
        QTest::newRow("no .cia: cut at ( and tags")
            << QStringList{u"Puzzle 赛车美版(limited)"_s} << u"Puzzle"_s << u"Puzzle 赛车"_s;
        QTest::newRow(".CIA in any letter case")
            << QStringList{u"Puzzle (USA).CiA 谜题港台"_s} << u"Puzzle"_s << u"谜题"_s;
        // ".cia" qualifies as a cut only when a space follows it, so the whole line comes back.
        QTest::newRow(".cia without the space is no cut")
            << QStringList{u"Puzzle.cia谜题"_s} << u"Puzzle"_s << u"Puzzle.cia谜题"_s;
        QTest::newRow("cut after the first .cia")
            << QStringList{u"Puzzle.cia A.cia 谜题"_s} << u"Puzzle"_s << u"A.cia 谜题"_s;
        QTest::newRow("every tag cuts in turn")
            << QStringList{u"Puzzle.cia 谜题再版美版"_s} << u"Puzzle"_s << u"谜题"_s;
        QTest::newRow("line that is only the English part")
            << QStringList{u"Puzzle (USA).cia "_s} << u"Puzzle"_s << QString();
        // The search goes on after the whole "aa" that a letter follows and
        // so never sees the "aa" that ends the line.
        QTest::newRow("overlapping occurrence is passed over")
            << QStringList{u"aaa.cia 甲"_s, u"aab.cia 乙"_s} << u"aa"_s << QString();
        // In "ababab abab" the first "abab" is followed by the letter "a", so the search resumes
        // after it and finds the "abab" that ends the line.
        QTest::newRow("self-overlapping word found after a gap")
            << QStringList{u"ababab abab.cia 甲"_s} << u"abab"_s << u"甲"_s;
        QTest::newRow("long word ending like another")
            << QStringList{u"Ranger.cia 甲"_s, u"Danger.cia 乙"_s} << u"Ranger"_s << u"甲"_s;
        // The two identical lines give the same name, so a duplicate line must not change the
        // result.
        QTest::newRow("the same line twice")
            << QStringList{u"Kart.cia 甲"_s, u"Kart 7.cia 乙"_s, u"Kart 7.cia 乙"_s} << u"Kart 7"_s << u"乙"_s;
        QTest::newRow("word at the end of the line")
            << QStringList{u"卡丁车 Kart"_s} << u"Kart"_s << u"卡丁车 Kart"_s;
        // The NUL inside the line is no letter, and the words after it are still searched.
        QTest::newRow("NUL in a line ends no word")
            << QStringList{QString(u"A\0Kart.cia 甲"_s)} << u"Kart"_s << u"甲"_s;
    }

    // Every row runs on the Western code page, whatever an earlier test left set.
    void wordBoundaries()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Platform::setSystemCodePage(Platform::CodePageWestern);
        QCOMPARE(CNNameReference::SearchCNName(list, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(list, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(list), title), name);
    }

    void piecesOfMixedWords_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("name");
        // The list tells pieces apart: the last narrowing word wins.
        QTest::newRow("chinese: ab 中 cd are searched") << int(Platform::CodePageSimplifiedChinese) << u"甲"_s;
        QTest::newRow("western: only the whole word") << int(Platform::CodePageWestern) << u"乙"_s;
        // Rows run in order, so this row checks that going back from Western to Chinese brings the
        // pieces back.
        QTest::newRow("chinese again") << int(Platform::CodePageSimplifiedChinese) << u"甲"_s;
    }

    void piecesNarrowWhereTheirWordFoundNothing_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("name");
        // No line holds "ab中cd" whole. On a Chinese system its pieces ab, 中 and cd are searched,
        // and cd narrows the list to the first line.
        QTest::newRow("chinese: the last piece cd narrows") << int(Platform::CodePageSimplifiedChinese) << u"甲"_s;
        // Without pieces only "Star" narrows, and both lines hold it, so the last line's name is
        // expected.
        QTest::newRow("western: no pieces") << int(Platform::CodePageWestern) << u"乙"_s;
    }

    void piecesNarrowWhereTheirWordFoundNothing()
    {
        QFETCH(int, codePage);
        QFETCH(QString, name);
        Platform::setSystemCodePage(codePage);
        // Both lines hold "Star"; only the first holds "cd" as a word of its own.
        const QStringList list = {u"Star cd.cia 甲"_s, u"Star x.cia 乙"_s};
        QCOMPARE(CNNameReference::SearchCNName(list, u"Star ab中cd"_s), name);
        QCOMPARE(TCIAInfo::SearchCNName(list, u"Star ab中cd"_s), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(list), u"Star ab中cd"_s), name);
    }

    void piecesOfMixedWords()
    {
        QFETCH(int, codePage);
        QFETCH(QString, name);
        Platform::setSystemCodePage(codePage);
        const QStringList list = {
            u"ab中cd 中 X.cia 甲"_s,
            u"ab中cd X.cia 丙"_s,
            u"ab中cd cd X.cia 乙"_s,
        };
        // The first word selects all three lines. On a Chinese system the
        // piece 中 also has to stand before a non-letter, which only the
        // first line offers; elsewhere the last line is taken.
        QCOMPARE(CNNameReference::SearchCNName(list, u"ab中cd X"_s), name);
        QCOMPARE(TCIAInfo::SearchCNName(list, u"ab中cd X"_s), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(list), u"ab中cd X"_s), name);
    }

    // Whether a character is a piece of its own depends on the code page's
    // full Windows table: 똠 is double-byte in 949 (UHC), though not in
    // EUC-KR, and the euro is one byte in 936.
    void doubleByteInEachCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("name");
        const QString piece = u"乙"_s;
        const QString whole = u"甲"_s;
        QTest::newRow("949 ttom") << int(Platform::CodePageKorean) << u"\uB620"_s << piece;
        QTest::newRow("949 han") << int(Platform::CodePageKorean) << u"\uD55C"_s << piece;
        QTest::newRow("932 circled one") << int(Platform::CodePageJapanese) << u"\u2460"_s << piece;
        // Half-width katakana is one byte in 932, so it is no piece and the whole-word result is
        // expected.
        QTest::newRow("932 half-width katakana") << int(Platform::CodePageJapanese) << u"\uFF71"_s << whole;
        QTest::newRow("936 euro is one byte") << int(Platform::CodePageSimplifiedChinese) << u"\u20AC"_s << whole;
        QTest::newRow("950 ETEN extension") << int(Platform::CodePageTraditionalChinese) << u"\u7881"_s << piece;
        QTest::newRow("western ttom") << int(Platform::CodePageWestern) << u"\uB620"_s << whole;
        // The Cyrillic code page has no double-byte characters, so "Zhe" stays part of the word.
        QTest::newRow("cyrillic zhe") << int(Platform::CodePageCyrillic) << u"\u0416"_s << whole;
    }

    void doubleByteInEachCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QString, character);
        QFETCH(QString, name);
        Platform::setSystemCodePage(codePage);
        // No line holds the word whole. Its pieces narrow the list to the
        // first line; without pieces the last line of all is taken.
        const QStringList list = {u"Zed "_s + character + u" bar.cia 乙"_s, u"Zed Zone.cia 甲"_s};
        // The character is joined to "bar" with no space, so "X" + "bar" is one word that neither
        // line holds.
        const QString title = u"Zed "_s + character + u"bar"_s;
        QCOMPARE(CNNameReference::SearchCNName(list, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(list, title), name);
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(list), title), name);
    }

    // An empty list, a default-constructed index and an index of one empty line all give an empty
    // name rather than failing.
    void emptyList()
    {
        QCOMPARE(TCIAInfo::SearchCNName(QStringList(), u"Star"_s), QString());
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex(), u"Star"_s), QString());
        QCOMPARE(TCIAInfo::SearchCNName(CNNameIndex({QString()}), u"Star"_s), QString());
    }

    void findWord_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qsizetype>("position");
        // "art" starts at index 1 of "Kart 7", so the expected position is 2, one past the start.
        QTest::newRow("inside a word") << u"art"_s << u"Kart 7"_s << qsizetype(2);
        QTest::newRow("letter after it") << u"art"_s << u"Party"_s << qsizetype(0);
        QTest::newRow("second occurrence") << u"Star"_s << u"Stars Star"_s << qsizetype(7);
        QTest::newRow("end of the line") << u"7"_s << u"Kart 7"_s << qsizetype(6);
        // "aa" at 0 is followed by the letter "a", so the search resumes at 2, where only "a" is
        // left and nothing is found.
        QTest::newRow("overlap passed over") << u"aa"_s << u"aaa"_s << qsizetype(0);
        // The first "aa" is followed by "a" and passed over; the search resumes at 2 and finds
        // "aa" at 5, which ends the line, so 6 is expected.
        QTest::newRow("overlap found later") << u"aa"_s << u"aaab aa"_s << qsizetype(6);
        QTest::newRow("digit after it") << u"Kart"_s << u"Kart7"_s << qsizetype(1);
        // ä is not an ASCII letter, so it does not stop the match.
        QTest::newRow("non-ASCII letter after it") << u"Kart"_s << u"Kartä"_s << qsizetype(1);
        QTest::newRow("empty token") << QString() << u"Kart"_s << qsizetype(0);
        QTest::newRow("longer than the line") << u"Karts"_s << u"Kart"_s << qsizetype(0);
    }

    // Besides the two FindWord versions, an index over the single line must find that line exactly
    // when the position is above zero.
    void findWord()
    {
        QFETCH(QString, token);
        QFETCH(QString, line);
        QFETCH(qsizetype, position);
        QCOMPARE(CNNameReference::FindWord(token, line), position);
        QCOMPARE(TitleInfo::FindWord(token, line), position);
        const CNNameIndex index({line});
        CNNameIndex::LineNumbers found;
        index.linesWith(token, found);
        QCOMPARE(found.size(), position > 0 ? 1 : 0);
    }

    void indexFindsTheLinesOfFindWord()
    {
        // Words cut from the lines themselves, of every length, against
        // lines of overlapping pieces; among the whole list and among a
        // random part of it.
        std::mt19937 random(7);
        for (int round = 0; round < 300; ++round) {
            QStringList lines;
            // tightCase may give no lines, and random() % lines.size() below needs at least one.
            while (lines.isEmpty()) {
                for (int c = 0; c < 3; ++c)
                    lines += CNNameLists::tightCase(random).lines;
            }
            const CNNameIndex index(lines);
            // `all` holds 0 to n-1 in ascending order.
            CNNameIndex::LineNumbers all(lines.size());
            std::iota(all.begin(), all.end(), 0u);
            for (int w = 0; w < 20; ++w) {
                const QString &line = lines.at(qsizetype(random() % lines.size()));
                // The start can be the line's very end, and mid clips the length of 0 to 8, so
                // empty and short words are tested too.
                const qsizetype from = qsizetype(random() % (line.size() + 1));
                const QString word = line.mid(from, qsizetype(random() % 9));
                CNNameIndex::LineNumbers among;
                for (const quint32 l : all) {
                    // About two thirds of the lines are kept. `among` stays ascending because it
                    // is built from `all` in order, which the merge inside linesWith relies on.
                    if (random() % 3 != 0)
                        among.push_back(l);
                }
                CNNameIndex::LineNumbers found;
                index.linesWith(word, found);
                // The index must give the same lines in the same order as a scan of every line,
                // and below it must do so among the chosen part too.
                QVERIFY2(found == scannedLines(word, lines, all), qPrintable(shown(word)));
                index.linesWith(word, among, found);
                QVERIFY2(found == scannedLines(word, lines, among), qPrintable(shown(word)));
            }
        }
    }

    void generatedCasesMatchTheStepByStepSearch_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("western") << int(Platform::CodePageWestern);
        QTest::newRow("simplified chinese") << int(Platform::CodePageSimplifiedChinese);
        QTest::newRow("japanese") << int(Platform::CodePageJapanese);
    }

    void generatedCasesMatchTheStepByStepSearch()
    {
        QFETCH(int, codePage);
        Platform::setSystemCodePage(codePage);
        // Seeding from the code page gives each row its own fixed set of cases.
        std::mt19937 random{quint32(codePage)};
        int named = 0;
        for (int i = 0; i < 3000; ++i) {
            const CNNameLists::TightCase c = CNNameLists::tightCase(random);
            const QString problem = disagreement(c.lines, c.title);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            // Counts the cases where the reference finds a name, so the agreement is not only on
            // empty results.
            named += CNNameReference::SearchCNName(c.lines, c.title).isEmpty() ? 0 : 1;
        }
        // Enough of the cases find a line for the comparison to mean something.
        QVERIFY2(named > 600, qPrintable(QString::number(named)));
    }

    void realisticListMatchesTheStepByStepSearch()
    {
        Platform::setSystemCodePage(Platform::CodePageSimplifiedChinese);
        // One large generated list searched by many titles, with the index built once and reused
        // for every title.
        const CNNameLists::RealisticList list = CNNameLists::realisticList(1500, 3);
        QStringList titles = CNNameLists::titlesFor(list, 1000, 4);
        // Chinese titles, whole and cut into pieces, and titles with a colon.
        for (int i = 0; i < 200; ++i) {
            const QString &line = list.lines.at(i * 7);
            // The text after the first ".cia " becomes a title, so Chinese names are searched as
            // titles too.
            titles.append(line.mid(line.indexOf(u".cia "_s) + 5));
        }
        const CNNameIndex index(list.lines);
        for (const QString &title : std::as_const(titles)) {
            const QString expected = CNNameReference::SearchCNName(list.lines, title);
            QCOMPARE(TCIAInfo::SearchCNName(index, title), expected);
            QCOMPARE(TCIAInfo::SearchCNName(list.lines, title), expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestSearchCNName)
#include "tst_searchcnname.moc"
