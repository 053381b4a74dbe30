/*
 * Checks ComboHistory's list editing and its saving and loading of combo-box entries through a
 * Platform::IniStore. addEntry works directly on a QStringList and is driven by a data table. The
 * file test writes to a temporary INI file and reads it back with a fresh store. The edge-case
 * test writes keys straight into an unsaved store before loading.
 */
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/ComboHistory.h"
#include "platform/IniStore.h"

using namespace Qt::Literals::StringLiterals;

class TestComboHistory : public QObject
{
    Q_OBJECT

private slots:
    void addEntry_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("head");

        // Each row gives the list before, the text added, the limit, the list after, and the value
        // addEntry returns, which is the entry that ends up on top.
        QTest::newRow("new entry on top") << QStringList{u"a"_s, u"b"_s} << u"c"_s << 10
                                          << QStringList{u"c"_s, u"a"_s, u"b"_s} << u"c"_s;
        QTest::newRow("third moves to top") << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"c"_s << 10
                                            << QStringList{u"c"_s, u"a"_s, u"b"_s} << u"c"_s;
        // abc matches ABC regardless of case, so the stored ABC moves to the top and is returned
        // instead of the typed spelling.
        QTest::newRow("case-insensitive keeps stored spelling")
            << QStringList{u"x"_s, u"ABC"_s} << u"abc"_s << 10 << QStringList{u"ABC"_s, u"x"_s} << u"ABC"_s;
        QTest::newRow("limit drops oldest") << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"d"_s << 3
                                            << QStringList{u"d"_s, u"a"_s, u"b"_s} << u"d"_s;
        QTest::newRow("empty text changes nothing") << QStringList{u"a"_s} << QString() << 10
                                                    << QStringList{u"a"_s} << QString();
        // With a limit of 0 the list ends up empty, yet the typed text is still returned.
        QTest::newRow("zero limit keeps nothing") << QStringList{u"a"_s} << u"b"_s << 0 << QStringList{}
                                                  << u"b"_s;
    }

    void addEntry()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, text);
        QFETCH(int, maxCount);
        QFETCH(QStringList, after);
        QFETCH(QString, head);
        QStringList items = before;
        QCOMPARE(ComboHistory::addEntry(items, text, maxCount), head);
        QCOMPARE(items, after);
    }

    void saveAndLoadThroughFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.ini"_s);
        {
            Platform::IniStore store;
            store.setFilePath(path);
            // A longer list written earlier leaves key 3 behind.
            ComboHistory::SaveComboBoxItems(store, u"S"_s, {u"1"_s, u"2"_s, u"3"_s, u"old"_s});
            // The second save writes only keys 0 to 2 and the count, so key 3 keeps old. Loading
            // reads just StrCount entries and never sees it.
            ComboHistory::SaveComboBoxItems(store, u"S"_s,
                                            {u"/home/u/My Games"_s, u"has <20> itself"_s, u"c"_s});
            QVERIFY(store.save());
        }
        Platform::IniStore store;
        store.setFilePath(path);
        // Spaces are stored as <20>. On load every <20> becomes a space, so the entry that held a
        // literal <20> comes back with a space in its place.
        QCOMPARE(store.readString(u"S"_s, u"0"_s), u"/home/u/My<20>Games"_s);
        QCOMPARE(store.readString(u"S"_s, u"3"_s), u"old"_s);
        // Loading replaces whatever the list held before, here the single placeholder.
        QStringList items{u"layout"_s};
        QVERIFY(ComboHistory::LoadComboBoxItems(store, u"S"_s, items));
        QCOMPARE(items, (QStringList{u"/home/u/My Games"_s, u"has   itself"_s, u"c"_s}));
    }

    void loadEdgeCases()
    {
        Platform::IniStore store;
        QStringList items{u"layout"_s};
        // A section with no entries returns false and leaves the list as it was.
        QVERIFY(!ComboHistory::LoadComboBoxItems(store, u"Missing"_s, items));
        QCOMPARE(items, QStringList{u"layout"_s});

        // A count larger than the keys present gives empty entries; <20> matches in any case.
        store.writeInteger(u"S"_s, u"StrCount"_s, 3);
        store.writeString(u"S"_s, u"0"_s, u"a<20>b"_s);
        store.writeString(u"S"_s, u"1"_s, u"x<20>y"_s.toUpper());
        QVERIFY(ComboHistory::LoadComboBoxItems(store, u"S"_s, items));
        QCOMPARE(items, (QStringList{u"a b"_s, u"X Y"_s, QString()}));

        // A huge count still loads, but no more than 10000 entries come back.
        store.writeString(u"S"_s, u"StrCount"_s, u"2000000000"_s);
        QVERIFY(ComboHistory::LoadComboBoxItems(store, u"S"_s, items));
        QVERIFY(items.size() <= 10000);
    }
};

QTEST_APPLESS_MAIN(TestComboHistory)
#include "tst_combohistory.moc"
