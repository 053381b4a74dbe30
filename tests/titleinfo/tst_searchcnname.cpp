#include <QTest>

#include "platform/SystemCodePage.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList rangerLines = {
    u"Star Ranger 3D Quest (USA).cia 星际游侠3D任务(美版)"_s,
    u"Star Ranger 3D Quest (Europe).cia 星际游侠3D任务欧版"_s,
    u"New Star Ranger 2 (USA).cia 新星际游侠2"_s,
    u"Kart Rally 7 (USA).cia 卡丁车拉力7"_s,
};

} // namespace

class TestSearchCNName : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("no narrowing, last of A") << western << u"Star"_s << u"新星际游侠2"_s;
        QTest::newRow("colon: the hyphen removes every line") << western << u"Ranger: Quest"_s << u"星际游侠3D任务"_s;
        QTest::newRow("word followed by a digit") << western << u"Kart Rally 7"_s << u"卡丁车拉力7"_s;
        QTest::newRow("chinese title, chinese system") << chinese << u"星际游侠3D任务"_s << u"星际游侠3D任务"_s;
        QTest::newRow("chinese title, western system") << western << u"星际游侠3D任务"_s << u"星际游侠3D任务"_s;
        QTest::newRow("apostrophe keeps the rest as one word") << western << u"Ranger's Quest 3D"_s << QString();
        QTest::newRow("word in parentheses is skipped") << western << u"Star (3D)"_s << u"新星际游侠2"_s;
        QTest::newRow("line breaks end words") << western << u"\r\nStar\r\nRanger\n2"_s << u"新星际游侠2"_s;
        QTest::newRow("NUL ends the title") << western << u"Star Ranger\0 3D"_s << u"新星际游侠2"_s;
        QTest::newRow("nothing matches") << western << u"Puzzle League"_s << QString();
        QTest::newRow("empty title") << western << QString() << QString();
        QTest::newRow("spaces only") << western << u"   "_s << QString();
    }

    void rangerList()
    {
        QFETCH(int, codePage);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Platform::setSystemCodePage(codePage);
        QCOMPARE(TCIAInfo::SearchCNName(rangerLines, title), name);
    }

    void wordBoundaries_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("Star is not found in Stars")
            << QStringList{u"Stars Collection (USA).cia 群星合集"_s} << u"Star"_s << QString();
        QTest::newRow("later occurrence qualifies")
            << QStringList{u"Stars and Star (USA).cia 群星"_s} << u"Star"_s << u"群星"_s;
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
        QTest::newRow("no .cia: cut at ( and tags")
            << QStringList{u"Puzzle 赛车美版(limited)"_s} << u"Puzzle"_s << u"Puzzle 赛车"_s;
        QTest::newRow(".CIA in any letter case")
            << QStringList{u"Puzzle (USA).CiA 谜题港台"_s} << u"Puzzle"_s << u"谜题"_s;
        QTest::newRow("every tag cuts in turn")
            << QStringList{u"Puzzle.cia 谜题再版美版"_s} << u"Puzzle"_s << u"谜题"_s;
        QTest::newRow("line that is only the English part")
            << QStringList{u"Puzzle (USA).cia "_s} << u"Puzzle"_s << QString();
    }

    void wordBoundaries()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Platform::setSystemCodePage(Platform::CodePageWestern);
        QCOMPARE(TCIAInfo::SearchCNName(list, title), name);
    }

    void piecesOfMixedWords_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("name");
        // The list tells pieces apart: the last narrowing word wins.
        QTest::newRow("chinese: ab 中 cd are searched") << int(Platform::CodePageSimplifiedChinese) << u"甲"_s;
        QTest::newRow("western: only the whole word") << int(Platform::CodePageWestern) << u"乙"_s;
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
        QCOMPARE(TCIAInfo::SearchCNName(list, u"ab中cd X"_s), name);
    }

    void emptyList()
    {
        QCOMPARE(TCIAInfo::SearchCNName({}, u"Star"_s), QString());
    }
};

QTEST_APPLESS_MAIN(TestSearchCNName)
#include "tst_searchcnname.moc"
