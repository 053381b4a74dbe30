/*
 * Checks DisplayRules, which picks the title, publisher, age rating and other texts shown for a
 * title from its TCIAInfo, a ReleaseEntry and the user's options. titleRule and ageRule choose a
 * numbered slot from the region lockout text or the user's index, and the automatic choices fall
 * back to a scan over slots 1 to 16. sourceRule picks between file and release text, and
 * shownTexts combines all three rules. The helpers fill TCIAInfo slots from compact strings so
 * that each table row states its inputs on one line.
 */
#include <QTest>

#include "mainwindow/DisplayRules.h"
#include "mainwindow/ReleaseList.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;
using DisplayRules::Choice;
using DisplayRules::Source;

namespace {

// Slots as "slot=long|short|publisher".
void fillTitles(TCIAInfo &info, const QStringList &titleSlots)
{
    for (const QString &entry : titleSlots) {
        const int slot = entry.section(u'=', 0, 0).toInt();
        // The part before = is the slot number. Missing | parts come back empty from value(), so
        // 1=JL||JP leaves the short title of slot 1 empty.
        const QStringList parts = entry.section(u'=', 1).split(u'|');
        info.ApplicationTitleLong[slot] = parts.value(0);
        info.ApplicationTitleShort[slot] = parts.value(1);
        info.ApplicationTitlePublisher[slot] = parts.value(2);
    }
}

// Ratings as "slot=text".
void fillRatings(TCIAInfo &info, const QStringList &ratings)
{
    // The slot is split off the same way. Everything after the first = is stored as the rating
    // text.
    for (const QString &entry : ratings)
        info.AgeRatings[entry.section(u'=', 0, 0).toInt()] = entry.section(u'=', 1);
}

QString joined(const DisplayRules::TitleTexts &texts)
{
    // Joins the texts as long|short|publisher, so || means all three are empty.
    return texts.longTitle % u'|' % texts.shortTitle % u'|' % texts.publisher;
}

// Slot 1 holds the J texts and slot 2 the E texts, which lets rows tell the two preferred-language
// choices apart.
const QStringList englishAndJapanese = {u"1=JL|JS|JP"_s, u"2=EL|ES|EP"_s};
// A text in every slot that names the slot, to see which one was taken.
QStringList everySlot()
{
    QStringList titleSlots;
    for (int slot = 1; slot <= 16; ++slot)
        titleSlots << QStringLiteral("%1=L%1|S%1|P%1").arg(slot);
    return titleSlots;
}

} // namespace

class TestDisplayRules : public QObject
{
    Q_OBJECT

private slots:
    void titleRule_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<int>("userIndex");
        QTest::addColumn<QStringList>("titleSlots");
        QTest::addColumn<QString>("expected");

        // For Region Free or an empty region the choice decides: AutoEng takes slot 2 and AutoJpn
        // takes slot 1.
        QTest::newRow("region free, english preferred") << u"Region Free"_s << Choice::AutoEng << 0
                                                        << englishAndJapanese << u"EL|ES|EP"_s;
        QTest::newRow("region free, japanese preferred") << u"Region Free"_s << Choice::AutoJpn << 0
                                                         << englishAndJapanese << u"JL|JS|JP"_s;
        QTest::newRow("empty region, japanese preferred") << QString() << Choice::AutoJpn << 0
                                                          << englishAndJapanese << u"JL|JS|JP"_s;
        // Lower-case japan is not taken as Japan, so it falls through to the AutoEng choice and
        // slot 2.
        QTest::newRow("region compared with letter case") << u"japan"_s << Choice::AutoEng << 0
                                                          << englishAndJapanese << u"EL|ES|EP"_s;
        // Region texts map to fixed slots: Japan 1, North America, Europe and Australia 2, China
        // 7, Korea 8, Taiwan 12. In these rows AutoEng and AutoJpn make no difference.
        QTest::newRow("japan") << u"Japan"_s << Choice::AutoEng << 0 << everySlot() << u"L1|S1|P1"_s;
        QTest::newRow("north america") << u"North America"_s << Choice::AutoJpn << 0 << everySlot() << u"L2|S2|P2"_s;
        QTest::newRow("europe, japanese preferred") << u"Europe"_s << Choice::AutoJpn << 0 << everySlot()
                                                    << u"L2|S2|P2"_s;
        QTest::newRow("china") << u"China"_s << Choice::AutoEng << 0 << everySlot() << u"L7|S7|P7"_s;
        QTest::newRow("korea") << u"Korea"_s << Choice::AutoJpn << 0 << everySlot() << u"L8|S8|P8"_s;
        QTest::newRow("taiwan") << u"Taiwan"_s << Choice::AutoEng << 0 << everySlot() << u"L12|S12|P12"_s;
        QTest::newRow("australia, japanese preferred") << u"Australia"_s << Choice::AutoJpn << 0 << everySlot()
                                                       << u"L2|S2|P2"_s;
        // When the region slot has no short title, the first slot from 1 upward that has one
        // supplies long title, short title and publisher together.
        QTest::newRow("japan without short title: slot 2 gives all three")
            << u"Japan"_s << Choice::AutoEng << 0 << QStringList{u"1=JL||JP"_s, u"2=EL|ES|EP"_s} << u"EL|ES|EP"_s;
        // Slot 5 is the first with a short title, so its empty long title and publisher replace JL
        // and JP, and slot 9 is never reached.
        QTest::newRow("first short title replaces even empty long and publisher")
            << u"Japan"_s << Choice::AutoEng << 0 << QStringList{u"1=JL||JP"_s, u"5=|IS|"_s, u"9=DL|DS|DP"_s}
            << u"|IS|"_s;
        QTest::newRow("fallback scan reaches slot 16")
            << u"Korea"_s << Choice::AutoEng << 0 << QStringList{u"8=KL||KP"_s, u"16=XL|XS|XP"_s} << u"XL|XS|XP"_s;
        // If no slot has a short title, the region slot is returned unchanged, gaps included.
        QTest::newRow("no short title anywhere: region slot stays")
            << u"Europe"_s << Choice::AutoEng << 0 << QStringList{u"1=JL||JP"_s, u"2=EL||EP"_s} << u"EL||EP"_s;
        QTest::newRow("nothing at all") << u"Europe"_s << Choice::AutoEng << 0 << QStringList{} << u"||"_s;
        // With Choice::User the index selects slot index+1 whatever the region: 0 gives slot 1 and
        // 11 gives slot 12.
        QTest::newRow("user japanese") << u"Europe"_s << Choice::User << 0 << everySlot() << u"L1|S1|P1"_s;
        QTest::newRow("user traditional chinese") << u"Japan"_s << Choice::User << 11 << everySlot()
                                                  << u"L12|S12|P12"_s;
        // The user's slot is returned even when it is empty. The short-title fallback belongs to
        // the automatic choices, not to User.
        QTest::newRow("user korean without korean texts: no fallback")
            << u"Korea"_s << Choice::User << 7 << englishAndJapanese << u"||"_s;
        QTest::newRow("user slot with only a long title") << u"Japan"_s << Choice::User << 2
                                                          << QStringList{u"3=FL||"_s, u"1=JL|JS|JP"_s} << u"FL||"_s;
        // Indexes 12 and -1 give empty texts, as does Choice::None.
        QTest::newRow("user index past the list") << u"Japan"_s << Choice::User << 12 << everySlot() << u"||"_s;
        QTest::newRow("user index negative") << u"Japan"_s << Choice::User << -1 << everySlot() << u"||"_s;
        QTest::newRow("no radio selected") << u"Japan"_s << Choice::None << 0 << everySlot() << u"||"_s;
    }

    void titleRule()
    {
        QFETCH(QString, region);
        QFETCH(Choice, choice);
        QFETCH(int, userIndex);
        QFETCH(QStringList, titleSlots);
        QFETCH(QString, expected);
        TCIAInfo info;
        info.RegionLockout = region;
        fillTitles(info, titleSlots);
        QCOMPARE(joined(DisplayRules::titleRule(info, choice, userIndex)), expected);
    }

    void ageRule_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<int>("userIndex");
        QTest::addColumn<QStringList>("ratings");
        QTest::addColumn<QString>("expected");

        QStringList all;
        for (int slot = 1; slot <= 16; ++slot)
            all << QStringLiteral("%1=r%1").arg(slot);

        // Age slots per region: Japan 1, North America 2, Europe 5, Korea 10, Taiwan 11, Australia
        // 9.
        QTest::newRow("japan: CERO") << u"Japan"_s << Choice::AutoEng << 0 << all << u"r1"_s;
        QTest::newRow("north america: ESRB") << u"North America"_s << Choice::AutoJpn << 0 << all << u"r2"_s;
        QTest::newRow("europe: PEGI GEN") << u"Europe"_s << Choice::AutoEng << 0 << all << u"r5"_s;
        QTest::newRow("korea: GRB") << u"Korea"_s << Choice::AutoEng << 0 << all << u"r10"_s;
        QTest::newRow("taiwan: CGSRR") << u"Taiwan"_s << Choice::AutoJpn << 0 << all << u"r11"_s;
        // Only slots 1, 2 and 9 are filled, so getting 15 shows that Australia uses slot 9 rather
        // than 1 or 2.
        QTest::newRow("australia: COB") << u"Australia"_s << Choice::AutoEng << 0
                                        << QStringList{u"1=A"_s, u"2=E"_s, u"9=15"_s} << u"15"_s;
        // China scans from slot 1, so here slot 6 is the first filled one and 7 is returned.
        QTest::newRow("china always falls back") << u"China"_s << Choice::AutoEng << 0
                                                 << QStringList{u"6=7"_s, u"11=15"_s} << u"7"_s;
        QTest::newRow("china takes slot 1 first") << u"China"_s << Choice::AutoJpn << 0 << all << u"r1"_s;
        // Region Free takes slot 2 for AutoEng and slot 1 for AutoJpn.
        QTest::newRow("region free, USA preferred") << u"Region Free"_s << Choice::AutoEng << 0
                                                    << QStringList{u"1=A"_s, u"2=E"_s} << u"E"_s;
        QTest::newRow("region free, Japan preferred") << u"Region Free"_s << Choice::AutoJpn << 0
                                                      << QStringList{u"1=A"_s, u"2=E"_s} << u"A"_s;
        // With slot 1 empty, the scan from slot 1 finds slot 2 before slot 4, whatever order the
        // strings are listed in.
        QTest::newRow("region free, no CERO: first entry") << u"Region Free"_s << Choice::AutoJpn << 0
                                                           << QStringList{u"4=12"_s, u"2=E"_s} << u"E"_s;
        QTest::newRow("europe, no PEGI: scan reaches slot 16")
            << u"Europe"_s << Choice::AutoEng << 0 << QStringList{u"16=待定"_s} << u"待定"_s;
        // With no ratings filled the result is an empty string.
        QTest::newRow("no rating at all") << u"Japan"_s << Choice::AutoEng << 0 << QStringList{} << QString();
        QTest::newRow("user USK") << u"Japan"_s << Choice::User << 2 << QStringList{u"1=A"_s, u"4=12"_s}
                                  << u"12"_s;
        // User index 2 is slot 4. When that slot is empty nothing else is tried.
        QTest::newRow("user USK missing: no fallback") << u"Japan"_s << Choice::User << 2
                                                       << QStringList{u"1=A"_s} << QString();
        QTest::newRow("user index past the list") << u"Japan"_s << Choice::User << 9 << all << QString();
        QTest::newRow("user index negative") << u"Japan"_s << Choice::User << -1 << all << QString();
        QTest::newRow("no radio selected") << u"Japan"_s << Choice::None << 0 << all << QString();

        // User index n maps to boardSlots[n], so the nine boards skip slots 3 and 6. China is used
        // here because the user choice ignores the region.
        const int boardSlots[] = {1, 2, 4, 5, 7, 8, 9, 10, 11};
        for (int index = 0; index < 9; ++index) {
            QTest::addRow("user board %d", index)
                << u"China"_s << Choice::User << index << all << QStringLiteral("r%1").arg(boardSlots[index]);
        }
    }

    void ageRule()
    {
        QFETCH(QString, region);
        QFETCH(Choice, choice);
        QFETCH(int, userIndex);
        QFETCH(QStringList, ratings);
        QFETCH(QString, expected);
        TCIAInfo info;
        info.RegionLockout = region;
        fillRatings(info, ratings);
        QCOMPARE(DisplayRules::ageRule(info, choice, userIndex), expected);
    }

    void sourceRule_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QString>("releaseText");
        QTest::addColumn<QString>("expected");

        // ReadData prefers the file text and ExternalData the release text. Each falls back to the
        // other when its first pick is empty, and None shows nothing.
        QTest::newRow("file first, both") << Source::ReadData << u"F"_s << u"R"_s << u"F"_s;
        QTest::newRow("file first, file empty") << Source::ReadData << QString() << u"R"_s << u"R"_s;
        QTest::newRow("release first, both") << Source::ExternalData << u"F"_s << u"R"_s << u"R"_s;
        QTest::newRow("release first, release empty") << Source::ExternalData << u"F"_s << QString() << u"F"_s;
        QTest::newRow("both empty") << Source::ExternalData << QString() << QString() << QString();
        QTest::newRow("neither option") << Source::None << u"F"_s << u"R"_s << QString();
    }

    void sourceRule()
    {
        QFETCH(Source, source);
        QFETCH(QString, fileText);
        QFETCH(QString, releaseText);
        QFETCH(QString, expected);
        QCOMPARE(DisplayRules::sourceRule(source, fileText, releaseText), expected);
    }

    // The five cells of the source rule together with the title and age
    // rules, which keep using the file's own region.
    void shownTexts_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QStringList>("titleSlots");
        QTest::addColumn<QString>("releaseName");
        QTest::addColumn<QStringList>("expected"); // code, long, short, publisher, region, age

        const QStringList europe = {u"2=EL|ES|EP"_s, u"1=JL|JS|JP"_s};
        QTest::newRow("file first") << Source::ReadData << europe << u"RN"_s
                                    << QStringList{u"CTR-P-EEEE"_s, u"EL"_s, u"ES"_s, u"EP"_s, u"Europe"_s, u"12"_s};
        // Code, titles, publisher and region come from the release. The age stays 12 from the
        // file's Europe slot 5 and is not derived from USA.
        QTest::newRow("release first: region from the release, rules from the file")
            << Source::ExternalData << europe << u"RN"_s
            << QStringList{u"CTR-R"_s, u"RL"_s, u"RN"_s, u"RP"_s, u"USA"_s, u"12"_s};
        // An empty release name lets the short title fall back to the file's ES, while the other
        // cells stay with the release.
        QTest::newRow("release first, empty release name") << Source::ExternalData << europe << QString()
                                                           << QStringList{u"CTR-R"_s, u"RL"_s, u"ES"_s, u"RP"_s,
                                                                          u"USA"_s, u"12"_s};
        // The file has no short title in any slot, so the release name fills that cell while the
        // rest stay with the file.
        QTest::newRow("file first, no short title: release name fills it")
            << Source::ReadData << QStringList{u"2=EL||EP"_s} << u"RN"_s
            << QStringList{u"CTR-P-EEEE"_s, u"EL"_s, u"RN"_s, u"EP"_s, u"Europe"_s, u"12"_s};
        // With Source::None the five source-ruled cells are empty, but the age rating does not go
        // through the source rule.
        QTest::newRow("neither: five cells empty, age still shown")
            << Source::None << europe << u"RN"_s
            << QStringList{QString(), QString(), QString(), QString(), QString(), u"12"_s};
    }

    void shownTexts()
    {
        QFETCH(Source, source);
        QFETCH(QStringList, titleSlots);
        QFETCH(QString, releaseName);
        QFETCH(QStringList, expected);
        TCIAInfo info;
        info.RegionLockout = u"Europe"_s;
        info.ProductCode = u"CTR-P-EEEE"_s;
        fillTitles(info, titleSlots);
        fillRatings(info, {u"2=E"_s, u"5=12"_s});
        // Every release field differs from the file's, so each expected cell shows which side it
        // came from: serial, releaseName as long title, name as short title, publisher and region.
        ReleaseEntry release;
        release.serial = u"CTR-R"_s;
        release.releaseName = u"RL"_s;
        release.name = releaseName;
        release.publisher = u"RP"_s;
        release.region = u"USA"_s;
        DisplayRules::Options options;
        options.source = source;
        const DisplayRules::ShownTexts shown = DisplayRules::shownTexts(info, release, options);
        QCOMPARE((QStringList{shown.productCode, shown.longTitle, shown.shortTitle, shown.publisher,
                              shown.region, shown.age}),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestDisplayRules)
#include "tst_displayrules.moc"
