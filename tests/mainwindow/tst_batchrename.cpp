/*
 * Tests the batch rename helpers: the tag of each tag button, the preview of a new name built from
 * an expression and a row's cells, the list number, cleaning and editing the expression box, the
 * typing timer, the rename of grid rows on disk, and the update of loaded paths after a rename.
 * Each data-driven slot fills a table in its _data twin, and the slot of the same name fetches
 * every row and checks it. The rename cases write files into a temporary folder that init empties
 * before each test. They then pass RenameRow entries to renameRows and compare the outcome the
 * callback reports for each row, the names afterwards and the folder listing. A second rename
 * table repeats a few cases on each file system TestFolder lists, and skips those it cannot set
 * up.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FuseMount.h"
#include "TestSupport.h"
#include "mainwindow/BatchRename.h"
#include "mainwindow/FileListColumns.h"

using namespace Qt::Literals::StringLiterals;
using namespace BatchRename;

namespace {

// One rename at a time, the plain way the batch replacement must agree
// with: the first entry equal to the old path. False when none is.
bool replaceOne(QStringList &list, const QString &oldPath, const QString &newPath)
{
    // indexOf compares exactly, so a path that differs only in letter case is not found. With
    // duplicates, only the first entry is replaced.
    const qsizetype at = list.indexOf(oldPath);
    if (at < 0)
        return false;
    list[at] = newPath;
    return true;
}

// One grid row of a rename case: "sub/name" puts the file in a sub-folder.
struct RowCase {
    // Unticked rows are expected to come out Skipped, whatever their new name is.
    bool ticked = true;
    // Relative to the test folder. renameRows() splits it into folder and file name, while the
    // file-system test passes it whole as the file name.
    QString path;
    // The name the preview gave, extension included, that the row asks to be renamed to.
    QString newName;
};

// Cells of a row whose tag cells say which tag they belong to.
QStringList sampleCells(const QString &fileName)
{
    // Starts as FileListColumnCount empty strings, so every column index is valid and any column
    // not set below reads as empty.
    QStringList cells(FileListColumnCount);
    cells[FileListColumnFileName] = fileName;
    // Every tag cell holds a different value, so a test that expects one tag's text cannot pass on
    // another column's cell.
    cells[FileListColumnProductCode] = u"CTR-P-AXCE"_s;
    cells[FileListColumnTitleID] = u"0004000000055D00"_s;
    cells[FileListColumnUniqueID] = u"55D"_s;
    cells[FileListColumnTicketID] = u"0123456789ABCDEF"_s;
    cells[FileListColumnTitleLong] = u"Pokémon X"_s;
    cells[FileListColumnTitleShort] = u"PokémonX"_s;
    cells[FileListColumnTitleChs] = u"精灵宝可梦 X"_s;
    cells[FileListColumnPublisher] = u"Nintendo"_s;
    cells[FileListColumnRegionLockout] = u"USA"_s;
    cells[FileListColumnAgeRating] = u"ESRB:E"_s;
    cells[FileListColumnReleaseNumber] = u"0007"_s;
    cells[FileListColumnFolder] = u"/games/"_s;
    return cells;
}

} // namespace

// Lets RowCase, and lists of it, be stored in QTest data columns.
Q_DECLARE_METATYPE(RowCase)

class TestBatchRename : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole test object. init clears it before each test, so no
    // case sees files left by an earlier one.
    QTemporaryDir m_dir;

    // Gives the absolute folder of a relative path, ending in a slash. The slash matters because
    // the rename callback checks oldPath as folder plus file name.
    QString folderOf(const QString &relative) const
    {
        // For "sub/b.cia" the slash is at 3 and left(4) gives "sub/". For "a.cia" it is -1, so
        // only the test folder and a slash remain.
        const qsizetype slash = relative.lastIndexOf(u'/');
        return m_dir.path() + u'/' + (slash < 0 ? QString() : relative.left(slash + 1));
    }

    // Each test file holds its own original relative path as content, so every "name=content" line
    // of the expected lists tells which file ended up under which name.
    QStringList listing() const { return TestSupport::treeListing(m_dir.path()); }

private slots:
    void init()
    {
        // removeRecursively deletes the folder itself as well, so mkpath has to recreate it,
        // empty, for the test to use.
        QVERIFY(m_dir.isValid());
        QDir dir(m_dir.path());
        QVERIFY(dir.removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void tags()
    {
        // Buttons 1 to 12 give the letter tags <#A> through <#L>, and button 13 gives <NAME>.
        // Numbers outside 1 to 13, checked here at 0 and 14, give an empty string.
        QCOMPARE(tagOfSpeedButton(1), u"<#A>"_s);
        QCOMPARE(tagOfSpeedButton(11), u"<#K>"_s);
        QCOMPARE(tagOfSpeedButton(12), u"<#L>"_s);
        QCOMPARE(tagOfSpeedButton(13), u"<NAME>"_s);
        QCOMPARE(tagOfSpeedButton(0), QString());
        QCOMPARE(tagOfSpeedButton(14), QString());
    }

    void previewName_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("column"); // a cell to overwrite, or -1
        QTest::addColumn<QString>("cellText");
        QTest::addColumn<QString>("colon");
        QTest::addColumn<QString>("expected");

        // The fullwidth colon U+FF1A, which stands in for ':' in tag data unless a case supplies
        // another replacement.
        const QString colon = u"\uFF1A"_s;
        const QStringList cells = sampleCells(u"game.cia"_s);
        // Letters A to K pair in order with the columns below, so <#A> reads the product code and
        // <#K> the release number. <#L> is the list number and is tested apart.
        const QString letters = u"ABCDEFGHIJK"_s;
        const FileListColumn columns[] = {
            FileListColumnProductCode,   FileListColumnTitleID,   FileListColumnUniqueID,
            FileListColumnTicketID,      FileListColumnTitleLong, FileListColumnTitleShort,
            FileListColumnTitleChs,      FileListColumnPublisher, FileListColumnRegionLockout,
            FileListColumnAgeRating,     FileListColumnReleaseNumber,
        };
        // Each tag gets two rows. The first puts it in brackets, showing that the text lands in
        // place amid fixed text. The second uses it alone and in lower case, showing that tags
        // match in either case.
        for (int i = 0; i < letters.size(); ++i) {
            const QString tag = u"<#"_s + letters.at(i) + u'>';
            // The age rating cell "ESRB:E" holds a colon, so <#J> expects the fullwidth one in its
            // place. For the other cells the replace changes nothing.
            const QString value = QString(cells.at(columns[i])).replace(u':', colon);
            QTest::addRow("%s", qPrintable(tag)) << u"["_s + tag + u"]"_s << u"game.cia"_s << -1 << QString()
                                                 << colon << u"["_s + value + u"].cia"_s;
            QTest::addRow("%s lower case", qPrintable(tag))
                << tag.toLower() << u"game.cia"_s << -1 << QString() << colon << value + u".cia"_s;
        }

        // An empty expression still gets .cia appended, giving a name that is only the extension.
        QTest::newRow("empty expression") << QString() << u"game.cia"_s << -1 << QString() << colon << u".cia"_s;
        QTest::newRow("no tags") << u"plain name"_s << u"game.cia"_s << -1 << QString() << colon
                                 << u"plain name.cia"_s;
        // Only the letters A to L are tags, so <#M> and an empty <#> are left exactly as typed.
        QTest::newRow("unknown tag stays") << u"<#M><#>"_s << u"game.cia"_s << -1 << QString() << colon
                                           << u"<#M><#>.cia"_s;
        // <NAME> matches in any case and takes the file name up to its last dot, here a.b out of
        // a.b.CIA. The appended extension is .cia, not the file's own .CIA.
        QTest::newRow("NAME drops the last extension") << u"<NAME>-<name>"_s << u"a.b.CIA"_s << -1 << QString()
                                                       << colon << u"a.b-a.b.cia"_s;
        QTest::newRow("NAME without a dot") << u"<Name>"_s << u"noext"_s << -1 << QString() << colon
                                            << u"noext.cia"_s;
        // In .cia the last dot is at position 0, so the base name is empty and the result is just
        // x.cia.
        QTest::newRow("NAME of a dot name") << u"x<NAME>"_s << u".cia"_s << -1 << QString() << colon
                                            << u"x.cia"_s;
        // Every occurrence of a tag is replaced, whichever case each one is written in.
        QTest::newRow("tag twice") << u"<#C><#c>"_s << u"game.cia"_s << -1 << QString() << colon
                                   << u"55D55D.cia"_s;
        // previewName gets row 7 of 120 here, so <#L> becomes 007, padded to the three digits of
        // 120.
        QTest::newRow("all together") << u"<#L> <#G> [<#A>] (<NAME>)"_s << u"game.cia"_s << -1 << QString() << colon
                                      << u"007 精灵宝可梦 X [CTR-P-AXCE] (game).cia"_s;

        // A column of -1 leaves the sample cells as they are. Otherwise cellText first overwrites
        // that cell. A colon in tag data becomes the case's colon text: the fullwidth colon, any
        // other text, or nothing when that text is null.
        QTest::newRow("colon in tag data, default") << u"<#E>"_s << u"game.cia"_s << int(FileListColumnTitleLong)
                                                    << u"Zelda: A Link"_s << colon << u"Zelda\uFF1A A Link.cia"_s;
        QTest::newRow("colon replaced by text") << u"<#E>"_s << u"game.cia"_s << int(FileListColumnTitleLong)
                                                << u"a:b:c"_s << u" - "_s << u"a - b - c.cia"_s;
        QTest::newRow("colon replaced by nothing") << u"<#E>"_s << u"game.cia"_s << int(FileListColumnTitleLong)
                                                   << u"a:b"_s << QString() << u"ab.cia"_s;
        // The colon rule applies to the file name brought in by <NAME> as well, not only to tag
        // cells.
        QTest::newRow("colon in the file name") << u"<NAME>"_s << u"a:b.cia"_s << -1 << QString() << u"_"_s
                                                << u"a_b.cia"_s;
        // The preview keeps them; the rename takes them out.
        QTest::newRow("invalid characters of the replacement stay") << u"<#E>"_s << u"game.cia"_s
                                                                    << int(FileListColumnTitleLong) << u"a:b"_s
                                                                    << u"*?"_s << u"a*?b.cia"_s;
        // Slashes, quotes and Chinese in tag data pass into the preview unchanged.
        QTest::newRow("quotes, slash and Chinese in tag data")
            << u"<#E>"_s << u"game.cia"_s << int(FileListColumnTitleLong) << u"Fate/\"Extella\" 命运"_s << colon
            << u"Fate/\"Extella\" 命运.cia"_s;

        // Tags that cell texts bring in are replaced by the passes after them.
        QTest::newRow("tag data holding a later tag") << u"<#A>"_s << u"game.cia"_s << int(FileListColumnProductCode)
                                                      << u"<#b>"_s << colon << u"0004000000055D00.cia"_s;
        // The publisher cell holds <#a>, yet the result is the product code. So a tag that a later
        // letter's data brings in is still filled, even when its own letter comes earlier.
        QTest::newRow("tag data holding an earlier tag")
            << u"<#H>"_s << u"game.cia"_s << int(FileListColumnPublisher) << u"<#a>"_s << colon
            << u"CTR-P-AXCE.cia"_s;
        // <NAME> brings in the file's base name "<#I>", which is then filled with the region cell,
        // USA.
        QTest::newRow("file name holding a tag") << u"<NAME>"_s << u"<#I>.cia"_s << -1 << QString() << colon
                                                 << u"USA.cia"_s;
        // Unlike letter tags, a <NAME> that arrives through tag data is left as text.
        QTest::newRow("tag data holding NAME stays") << u"<#A>"_s << u"game.cia"_s << int(FileListColumnProductCode)
                                                     << u"<NAME>"_s << colon << u"<NAME>.cia"_s;
        // The release number cell holds <#L>, which becomes the list number 007, so the cell's own
        // text never appears.
        QTest::newRow("tag data holding the list number") << u"<#K>"_s << u"game.cia"_s
                                                          << int(FileListColumnReleaseNumber) << u"<#L>"_s << colon
                                                          << u"007.cia"_s;
    }

    void previewName()
    {
        QFETCH(QString, expression);
        QFETCH(QString, fileName);
        QFETCH(int, column);
        QFETCH(QString, cellText);
        QFETCH(QString, colon);
        QFETCH(QString, expected);

        // Fresh cells for every row, so an overwrite never carries over into another case.
        QStringList cells = sampleCells(fileName);
        if (column >= 0)
            cells[column] = cellText;
        // The second option is the zero fill of the list number. Every row here previews row 7 of
        // 120.
        const RenameOptions options{colon, true};
        QCOMPARE(BatchRename::previewName(expression, cells, 7, 120, options), expected);
    }

    // A lone half of a surrogate pair in tag data is shown as the file
    // system will store it; whole pairs stay.
    void previewNameStoredSpelling_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        // Two surrogate halves on their own. Written high then low, they form U+10000.
        const QChar high(0xD800);
        const QChar low(0xDC00);
        QTest::newRow("lone high") << u"x"_s + high << u"x\uFFFD.cia"_s;
        QTest::newRow("lone low at the start") << low + u"x"_s << u"\uFFFDx.cia"_s;
        // Low followed by high is not a pair, so each half becomes U+FFFD on its own.
        QTest::newRow("pair in the wrong order") << QString(low) + high << u"\uFFFD\uFFFD.cia"_s;
        // The first high has no low after it and becomes U+FFFD. The second high pairs with the
        // low and gives U+10000.
        QTest::newRow("high before another high's pair") << QString(high) + high + low << u"\uFFFD\U00010000.cia"_s;
        QTest::newRow("whole pair stays") << u"\U0001F600"_s << u"\U0001F600.cia"_s;
    }

    void previewNameStoredSpelling()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QStringList cells = sampleCells(u"game.cia"_s);
        cells[FileListColumnTitleLong] = title;
        // Default options and row 1 of 1. Only <#E> is used and the titles hold no colon, so
        // neither option affects the result.
        QCOMPARE(BatchRename::previewName(u"<#E>"_s, cells, 1, 1, {}), expected);
        // The preview is the name a file made under the unmended name is
        // listed with.
        QTemporaryDir dir;
        // The file is created under the raw title, and the folder is then read back, to show the
        // spelling the name is stored with. The preview must match that listing exactly.
        QFile made(dir.filePath(title + u".cia"_s));
        QVERIFY(made.open(QIODevice::WriteOnly));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{expected});
    }

    // With no cells at all, every letter tag and <NAME> expand to nothing, leaving only the
    // extension.
    void previewNameShortCells()
    {
        // Missing cells read as empty.
        QCOMPARE(BatchRename::previewName(u"<NAME><#A><#K>"_s, {}, 1, 1, {}), u".cia"_s);
    }

    void listNumber_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("zeroFill");
        QTest::addColumn<QString>("expected");

        // Zero fill pads the row number to the digit count of the total. 120 has three digits, so
        // 7 becomes 007. 9 has one digit, so 7 stays 7. 100000 has six digits, so 42 becomes
        // 000042.
        QTest::newRow("7 of 120") << 7 << 120 << true << u"007"_s;
        QTest::newRow("120 of 120") << 120 << 120 << true << u"120"_s;
        QTest::newRow("7 of 9") << 7 << 9 << true << u"7"_s;
        QTest::newRow("1 of 10") << 1 << 10 << true << u"01"_s;
        QTest::newRow("1 of 1") << 1 << 1 << true << u"1"_s;
        QTest::newRow("42 of 100000") << 42 << 100000 << true << u"000042"_s;
        // Without zero fill, the row number is written plainly even when the total has more
        // digits.
        QTest::newRow("no fill") << 7 << 120 << false << u"7"_s;
    }

    void listNumber()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(bool, zeroFill);
        QFETCH(QString, expected);
        QCOMPARE(listNumberText(row, count, zeroFill), expected);
        // The same text must come out of a lower-case <#l> in a preview, which ties previewName to
        // this numbering.
        QCOMPARE(BatchRename::previewName(u"<#l>"_s, {}, row, count, RenameOptions{{}, zeroFill}),
                 expected + u".cia"_s);
    }

    void removeExpressionInvalidChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::addColumn<bool>("changed");

        // Removing the colon moves the caret from 3 to 2, still just before c.
        QTest::newRow("typed colon") << u"ab:c"_s << 3 << u"abc"_s << 2 << true;
        QTest::newRow("pasted three") << u"a\"b/c|dyyyy"_s << 7 << u"abcdyyyy"_s << 6 << true;
        // A caret that would lie past the end of the cleaned text is placed at its end, here 4.
        QTest::newRow("caret past the shorter text") << u"a\"b/c|d"_s << 7 << u"abcd"_s << 4 << true;
        // The set covers the double quote, star, slash, colon, question mark, backslash, bar, tab,
        // CR, LF and U+0001. Only x survives, and the caret ends at 1, the end of the text.
        QTest::newRow("each of the set") << u"\"*/:?\\|\t\r\n\u0001x"_s << 13 << u"x"_s << 1 << true;
        // Angle brackets and # stay in the box, since tags are written with them. changed is false
        // when nothing is removed.
        QTest::newRow("tags stay") << u"<#A> <NAME>"_s << 4 << u"<#A> <NAME>"_s << 4 << false;
        // The fullwidth colon is not in the set, so it survives together with the Chinese text.
        QTest::newRow("non-ASCII stays") << u"a\uFF1A游戏"_s << 2 << u"a\uFF1A游戏"_s << 2 << false;
        QTest::newRow("caret at the start") << u":ab"_s << 0 << u"ab"_s << 0 << true;
        QTest::newRow("empty") << QString() << 0 << QString() << 0 << false;
    }

    void removeExpressionInvalidChars()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        QFETCH(bool, changed);

        const ExpressionEdit edit = BatchRename::removeExpressionInvalidChars(text, caret);
        QCOMPARE(edit.text, expected);
        QCOMPARE(edit.changed, changed);
        QCOMPARE(edit.caret, expectedCaret);
    }

    void insertTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");

        // The caret ends right after the inserted tag: start 1 plus the tag's four characters
        // gives 5.
        QTest::newRow("at the caret") << u"ab"_s << 1 << 0 << u"a<#A>b"_s << 5;
        QTest::newRow("empty box") << QString() << 0 << 0 << u"<#A>"_s << 4;
        QTest::newRow("at the end") << u"ab"_s << 2 << 0 << u"ab<#A>"_s << 6;
        // The second "xx" is selected; the first must stay.
        QTest::newRow("replaces exactly the selection") << u"xx-xx"_s << 3 << 2 << u"xx-<#A>"_s << 7;
        // A selection running past the text is cut at its end, so everything from position 1
        // onwards is replaced.
        QTest::newRow("selection past the end") << u"ab"_s << 1 << 9 << u"a<#A>"_s << 5;
    }

    void insertTag()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(int, caret);

        const ExpressionEdit edit = BatchRename::insertTag(text, start, length, u"<#A>"_s);
        QCOMPARE(edit.text, expected);
        QCOMPARE(edit.caret, caret);
    }

    void typingTimer()
    {
        // Start-up value: the first tick only settles it.
        int value = 10;
        // From 10, a tick moves the value to 11 without returning true. At 11, further ticks leave
        // it at 11.
        QVERIFY(!typingTimerTick(value));
        QCOMPARE(value, 11);
        QVERIFY(!typingTimerTick(value));
        QCOMPARE(value, 11);

        // A change: Enter goes out on the tenth tick, once.
        value = 0;
        // Setting the value to 0 marks a change. Ticks 1 to 9 only count up.
        for (int tick = 1; tick <= 9; ++tick) {
            QVERIFY(!typingTimerTick(value));
            QCOMPARE(value, tick);
        }
        // The step from 9 to 10 is the one tick that returns true. After it the value settles at
        // 11, as at start-up, so Enter is sent once per change.
        QVERIFY(typingTimerTick(value));
        QCOMPARE(value, 10);
        QVERIFY(!typingTimerTick(value));
        QCOMPARE(value, 11);
        QVERIFY(!typingTimerTick(value));
        QCOMPARE(value, 11);
    }

    void renameRows_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<RowCase>>("rows");
        QTest::addColumn<QString>("outcomes"); // + succeeded, - failed, = skipped
        QTest::addColumn<QStringList>("names");  // column 3 afterwards
        QTest::addColumn<QStringList>("after");  // the folder afterwards

        // When every new name equals the old one, nothing on disk is touched and each row counts
        // as skipped.
        QTest::newRow("right after loading every row is skipped")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"a.cia"_s}, {true, u"b.cia"_s, u"b.cia"_s}} << u"=="_s
            << QStringList{u"a.cia"_s, u"b.cia"_s} << QStringList{u"a.cia=a.cia"_s, u"b.cia=b.cia"_s};
        QTest::newRow("unticked rows are skipped")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{false, u"a.cia"_s, u"x.cia"_s}, {true, u"b.cia"_s, u"y.cia"_s}} << u"=+"_s
            << QStringList{u"a.cia"_s, u"y.cia"_s} << QStringList{u"a.cia=a.cia"_s, u"y.cia=b.cia"_s};
        // Clashing names get _1, _2 before the extension. GAME.cia clashes with Game.cia because
        // clashes are found without regard to letter case, and the suffix number keeps rising
        // across the run.
        QTest::newRow("same new name gets _1 and _2")
            << QStringList{u"a.cia"_s, u"b.cia"_s, u"c.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"Game.cia"_s},
                              {true, u"b.cia"_s, u"Game.cia"_s},
                              {true, u"c.cia"_s, u"GAME.cia"_s}}
            << u"+++"_s << QStringList{u"Game.cia"_s, u"Game_1.cia"_s, u"GAME_2.cia"_s}
            << QStringList{u"GAME_2.cia=c.cia"_s, u"Game.cia=a.cia"_s, u"Game_1.cia=b.cia"_s};
        // Clashes are only sought within a row's own folder, so both rows keep x.cia.
        QTest::newRow("same name in different folders does not clash")
            << QStringList{u"a.cia"_s, u"sub/b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"x.cia"_s}, {true, u"sub/b.cia"_s, u"x.cia"_s}} << u"++"_s
            << QStringList{u"x.cia"_s, u"x.cia"_s} << QStringList{u"sub/x.cia=sub/b.cia"_s, u"x.cia=a.cia"_s};
        // Row 2 still finds b.cia, because row 1 took b_1.cia. Each row is judged against the
        // files present when its turn comes.
        QTest::newRow("paths are taken as they stand when the row comes up")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"b.cia"_s}, {true, u"b.cia"_s, u"c.cia"_s}} << u"++"_s
            << QStringList{u"b_1.cia"_s, u"c.cia"_s} << QStringList{u"b_1.cia=a.cia"_s, u"c.cia=b.cia"_s};
        // a.cia is free by the time row 2 runs, because row 1 has already moved it to c.cia.
        QTest::newRow("a name freed earlier in the run is free")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"c.cia"_s}, {true, u"b.cia"_s, u"a.cia"_s}} << u"++"_s
            << QStringList{u"c.cia"_s, u"a.cia"_s} << QStringList{u"a.cia=b.cia"_s, u"c.cia=a.cia"_s};
        QTest::newRow("case-only rename")
            << QStringList{u"game.cia"_s}
            << QList<RowCase>{{true, u"game.cia"_s, u"GAME.cia"_s}} << u"+"_s << QStringList{u"GAME.cia"_s}
            << QStringList{u"GAME.cia=game.cia"_s};
        // The unticked row's foo.cia is still a listed file and blocks Foo.cia, so x.cia becomes
        // Foo_1.cia rather than failing.
        QTest::newRow("case-only clash with another row")
            << QStringList{u"x.cia"_s, u"foo.cia"_s}
            << QList<RowCase>{{true, u"x.cia"_s, u"Foo.cia"_s}, {false, u"foo.cia"_s, u"foo.cia"_s}} << u"+="_s
            << QStringList{u"Foo_1.cia"_s, u"foo.cia"_s}
            << QStringList{u"Foo_1.cia=x.cia"_s, u"foo.cia=foo.cia"_s};
        // x.cia is taken, and the first suffix gives x_1.cia, the row's own name, so the row is
        // skipped rather than renamed.
        QTest::newRow("suffix leading back to the own name is skipped")
            << QStringList{u"x_1.cia"_s, u"x.cia"_s}
            << QList<RowCase>{{true, u"x_1.cia"_s, u"x.cia"_s}, {false, u"x.cia"_s, u"x.cia"_s}} << u"=="_s
            << QStringList{u"x_1.cia"_s, u"x.cia"_s} << QStringList{u"x.cia=x.cia"_s, u"x_1.cia=x_1.cia"_s};
        // Without the own-path test first, the listed twin sent ab.cia to ab_1.cia.
        QTest::newRow("own name with a case twin listed")
            << QStringList{u"ab.cia"_s, u"AB.cia"_s}
            << QList<RowCase>{{true, u"ab.cia"_s, u"a<>b.cia"_s}, {true, u"AB.cia"_s, u"AB.cia"_s}} << u"=="_s
            << QStringList{u"ab.cia"_s, u"AB.cia"_s} << QStringList{u"AB.cia=AB.cia"_s, u"ab.cia=ab.cia"_s};
        // Both lone halves become U+FFFD before clashes are sought, so rows 1 and 2 end with the
        // same name and the second gets _1. A whole pair stays.
        QTest::newRow("lone surrogates are stored as U+FFFD before the clash search")
            << QStringList{u"a.cia"_s, u"b.cia"_s, u"c.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"x"_s + QChar(0xD800) + u".cia"_s},
                              {true, u"b.cia"_s, u"x"_s + QChar(0xDC00) + u".cia"_s},
                              {true, u"c.cia"_s, u"\U0001F600.cia"_s}}
            << u"+++"_s << QStringList{u"x\uFFFD.cia"_s, u"x\uFFFD_1.cia"_s, u"\U0001F600.cia"_s}
            << QStringList{u"x\uFFFD.cia=a.cia"_s, u"x\uFFFD_1.cia=b.cia"_s, u"\U0001F600.cia=c.cia"_s};
        // A file that belongs to no row is never overwritten. Instead of taking a suffix, the row
        // fails.
        QTest::newRow("a file of no row is never replaced")
            << QStringList{u"a.cia"_s, u"taken.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"taken.cia"_s}} << u"-"_s << QStringList{u"a.cia"_s}
            << QStringList{u"a.cia=a.cia"_s, u"taken.cia=taken.cia"_s};
        // A file of no row blocks only its exact spelling here, so TAKEN.cia leaves taken.cia
        // free.
        QTest::newRow("a case variant of no row is another name")
            << QStringList{u"a.cia"_s, u"TAKEN.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"taken.cia"_s}} << u"+"_s << QStringList{u"taken.cia"_s}
            << QStringList{u"TAKEN.cia=TAKEN.cia"_s, u"taken.cia=a.cia"_s};
        // A folder with the target name also makes the row fail, and the folder stays intact.
        QTest::newRow("a folder of the target name is not replaced")
            << QStringList{u"a.cia"_s, u"dir.cia/inner"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"dir.cia"_s}} << u"-"_s << QStringList{u"a.cia"_s}
            << QStringList{u"a.cia=a.cia"_s, u"dir.cia/inner=dir.cia/inner"_s};
        // The file is gone before the run, so the rename fails with a nonzero error code and the
        // grid keeps the old name.
        QTest::newRow("vanished file fails")
            << QStringList{} << QList<RowCase>{{true, u"gone.cia"_s, u"new.cia"_s}} << u"-"_s
            << QStringList{u"gone.cia"_s} << QStringList{};
        // A new name that is only .cia, including one wrapped in spaces and a tab, gets the base
        // (null), and the repeats get suffixes as usual.
        QTest::newRow("empty expression gives (null)")
            << QStringList{u"a.cia"_s, u"b.cia"_s, u"c.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u".cia"_s},
                              {true, u"b.cia"_s, u".cia"_s},
                              {true, u"c.cia"_s, u" \t.cia "_s}}
            << u"+++"_s << QStringList{u"(null).cia"_s, u"(null)_1.cia"_s, u"(null)_2.cia"_s}
            << QStringList{u"(null).cia=a.cia"_s, u"(null)_1.cia=b.cia"_s, u"(null)_2.cia=c.cia"_s};
        // Only the lower-case .cia standing alone counts as empty, so .CIA is kept as the whole
        // name.
        QTest::newRow("upper-case .CIA is no empty name")
            << QStringList{u"a.cia"_s} << QList<RowCase>{{true, u"a.cia"_s, u".CIA"_s}} << u"+"_s
            << QStringList{u".CIA"_s} << QStringList{u".CIA=a.cia"_s};
        // Unlike the preview, the rename takes out angle brackets, colon, star, question mark,
        // bar, backslash and tab.
        QTest::newRow("invalid characters are taken out")
            << QStringList{u"a.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"<a>:b*c?|\\\t.cia"_s}} << u"+"_s << QStringList{u"abc.cia"_s}
            << QStringList{u"abc.cia=a.cia"_s};
        // Slashes are removed, so ../a.cia becomes ..a.cia and /tmp/b.cia becomes tmpb.cia, both
        // in the row's own folder.
        QTest::newRow("a slash never leaves the folder")
            << QStringList{u"sub/a.cia"_s, u"sub/b.cia"_s}
            << QList<RowCase>{{true, u"sub/a.cia"_s, u"../a.cia"_s}, {true, u"sub/b.cia"_s, u"/tmp/b.cia"_s}}
            << u"++"_s << QStringList{u"..a.cia"_s, u"tmpb.cia"_s}
            << QStringList{u"sub/..a.cia=sub/a.cia"_s, u"sub/tmpb.cia=sub/b.cia"_s};
        // The suffix goes before a lower-case .cia, even when the new name spelled the extension
        // in another case.
        QTest::newRow("suffix uses lower-case .cia")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"X.CIA"_s}, {true, u"b.cia"_s, u"x.Cia"_s}} << u"++"_s
            << QStringList{u"X.CIA"_s, u"x_1.cia"_s} << QStringList{u"X.CIA=a.cia"_s, u"x_1.cia=b.cia"_s};
        QTest::newRow("spaces, quotes and Chinese")
            << QStringList{u"a.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u" 精灵 \"宝可梦\" 'X' .cia"_s}} << u"+"_s
            << QStringList{u" 精灵 \"宝可梦\" 'X' .cia"_s} << QStringList{u" 精灵 \"宝可梦\" 'X' .cia=a.cia"_s};
        // Legal here, so a file may have them; keeping its name keeps them.
        QTest::newRow("kept name with invalid characters is skipped")
            << QStringList{u"a:b<c>.cia"_s} << QList<RowCase>{{true, u"a:b<c>.cia"_s, u"a:b<c>.cia"_s}}
            << u"="_s << QStringList{u"a:b<c>.cia"_s} << QStringList{u"a:b<c>.cia=a:b<c>.cia"_s};
        // A name left empty once the colons are removed fails, unlike .cia, which becomes
        // (null).cia.
        QTest::newRow("empty new name fails")
            << QStringList{u"a.cia"_s} << QList<RowCase>{{true, u"a.cia"_s, u"::"_s}} << u"-"_s
            << QStringList{u"a.cia"_s} << QStringList{u"a.cia=a.cia"_s};
        // The new names . and .. both fail, and the files keep their names.
        QTest::newRow("dot names fail")
            << QStringList{u"a.cia"_s, u"b.cia"_s}
            << QList<RowCase>{{true, u"a.cia"_s, u"."_s}, {true, u"b.cia"_s, u".."_s}} << u"--"_s
            << QStringList{u"a.cia"_s, u"b.cia"_s} << QStringList{u"a.cia=a.cia"_s, u"b.cia=b.cia"_s};
    }

    void renameRows()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<RowCase>, rows);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, names);
        QFETCH(QStringList, after);

        for (const QString &file : files)
            QVERIFY(TestSupport::writeFile(m_dir.path() + u'/' + file, file.toUtf8()));

        QList<RenameRow> renameRows;
        for (const RowCase &row : rows) {
            const QString folder = folderOf(row.path);
            // The file name is what follows the last slash. With no slash, lastIndexOf gives -1,
            // so mid(0) keeps the whole path.
            renameRows.append({row.ticked, folder, row.path.mid(row.path.lastIndexOf(u'/') + 1), row.newName});
        }

        QString seen;
        QStringList namesAfter;
        // Rows must be reported once each, in order, starting at 0.
        int next = 0;
        const RenameSummary summary =
            BatchRename::renameRows(renameRows, [&](int row, const RenameRowResult &result) {
                QCOMPARE(row, next++);
                const RenameRow &in = renameRows.at(row);
                // oldPath joins folder and file name directly, which is why folderOf ends with a
                // slash.
                QCOMPARE(result.oldPath, in.folder + in.fileName);
                switch (result.outcome) {
                case RenameOutcome::Succeeded:
                    seen += u'+';
                    // A success reports the new name in the same folder and an error code of 0. A
                    // failure must report a nonzero code.
                    QCOMPARE(result.newPath, in.folder + result.newFileName);
                    QCOMPARE(result.error.code, 0);
                    namesAfter << result.newFileName;
                    break;
                case RenameOutcome::Failed:
                    seen += u'-';
                    QVERIFY(result.error.code != 0);
                    // Failed and skipped rows keep their old name in the expected name column.
                    namesAfter << in.fileName;
                    break;
                case RenameOutcome::Skipped:
                    seen += u'=';
                    namesAfter << in.fileName;
                    break;
                }
            });
        QCOMPARE(seen, outcomes);
        QCOMPARE(namesAfter, names);
        QCOMPARE(listing(), after);
        // The summary counts must match the outcome string, one count per mark.
        QCOMPARE(summary.succeeded, int(outcomes.count(u'+')));
        QCOMPARE(summary.failed, int(outcomes.count(u'-')));
        QCOMPARE(summary.skipped, int(outcomes.count(u'=')));
    }

    // The rename as the user runs it, on every file system a user's files
    // live on: FUSE FAT and exFAT have neither a no-replace rename nor hard
    // links, and they ignore case.
    void renameRowsOnEveryFileSystem_data()
    {
        QTest::addColumn<TestFileSystem>("fileSystem");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<RowCase>>("rows");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QStringList>("after");

        // One set of rows per file system that TestFolder::all lists, each row name starting with
        // that file system's name.
        for (const TestFileSystem fileSystem : TestFolder::all()) {
            // Adds a row that already carries the file system, so each case below supplies only
            // the remaining columns.
            const auto row = [fileSystem](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", TestFolder::name(fileSystem), name) << fileSystem;
            };
            row("free name") << QStringList{u"a.cia"_s, u"b.cia"_s}
                             << QList<RowCase>{{true, u"a.cia"_s, u"x.cia"_s}, {true, u"b.cia"_s, u"y.cia"_s}}
                             << u"++"_s << QStringList{u"x.cia=a.cia"_s, u"y.cia=b.cia"_s};
            row("taken name") << QStringList{u"a.cia"_s, u"b.cia"_s}
                              << QList<RowCase>{{true, u"a.cia"_s, u"b.cia"_s}, {false, u"b.cia"_s, u"b.cia"_s}}
                              << u"+="_s << QStringList{u"b.cia=b.cia"_s, u"b_1.cia=a.cia"_s};
            // A case-only rename must succeed even where the file system ignores letter case.
            row("case only") << QStringList{u"game.cia"_s} << QList<RowCase>{{true, u"game.cia"_s, u"GAME.cia"_s}}
                             << u"+"_s << QStringList{u"GAME.cia=game.cia"_s};
            // On every file system, a target held by a file of no row makes the row fail and
            // leaves both files as they were.
            row("target taken by an unlisted file")
                << QStringList{u"a.cia"_s, u"taken.cia"_s} << QList<RowCase>{{true, u"a.cia"_s, u"taken.cia"_s}}
                << u"-"_s << QStringList{u"a.cia=a.cia"_s, u"taken.cia=taken.cia"_s};
        }
    }

    void renameRowsOnEveryFileSystem()
    {
        QFETCH(TestFileSystem, fileSystem);
        QFETCH(QStringList, files);
        QFETCH(QList<RowCase>, rows);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, after);

        const TestFolder folder(fileSystem);
        // A file system that cannot be provided here is skipped with the reason TestFolder gives,
        // not failed.
        if (!folder.skipReason().isEmpty())
            QSKIP(qPrintable(folder.skipReason()));
        for (const QString &file : files)
            QVERIFY(TestSupport::writeFile(folder.filePath(file), file.toUtf8()));
        QList<RenameRow> renameRows;
        for (const RowCase &row : rows)
            renameRows.append({row.ticked, folder.path() + u'/', row.path, row.newName});

        QString seen;
        BatchRename::renameRows(renameRows, [&](int, const RenameRowResult &result) {
            seen += result.outcome == RenameOutcome::Succeeded ? u'+'
                  : result.outcome == RenameOutcome::Failed    ? u'-'
                                                               : u'=';
        });
        QCOMPARE(seen, outcomes);
        QCOMPARE(TestSupport::treeListing(folder.path()), after);
    }

    void summary()
    {
        // The counts appear in the text in the order given. A default summary shows three zeros.
        QCOMPARE(summaryText({3, 1, 12}), u"更名完毕（成功: 3 个，失败: 1 个，跳过: 12 个）"_s);
        QCOMPARE(summaryText({}), u"更名完毕（成功: 0 个，失败: 0 个，跳过: 0 个）"_s);
        // An empty row list reports no rows, and it can be run without a callback.
        QCOMPARE(BatchRename::renameRows({}).skipped, 0);
    }

    void replaceLoadedPath_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("changes"); // old, new, old, new...
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<bool>>("found");

        // Each table is checked twice: once by applying the changes one by one with replaceOne,
        // and once by replaceLoadedPaths in a single batch. Both must give the expected list.
        QTest::newRow("plain") << QStringList{u"/d/a.cia"_s, u"/d/b.cia"_s}
                               << QStringList{u"/d/b.cia"_s, u"/d/c.cia"_s}
                               << QStringList{u"/d/a.cia"_s, u"/d/c.cia"_s} << QList<bool>{true};
        // Names that differ only in letter case are two files here.
        QTest::newRow("case twins are other files") << QStringList{u"/d/A.CIA"_s, u"/d/a.CIA"_s}
                                                    << QStringList{u"/d/a.cia"_s, u"/d/x.cia"_s}
                                                    << QStringList{u"/d/A.CIA"_s, u"/d/a.CIA"_s}
                                                    << QList<bool>{false};
        // Only the exact-case entry a.cia is replaced, and its twin A.cia, listed before it,
        // stays.
        QTest::newRow("the twin before keeps its entry") << QStringList{u"/d/A.cia"_s, u"/d/a.cia"_s}
                                                         << QStringList{u"/d/a.cia"_s, u"/d/x.cia"_s}
                                                         << QStringList{u"/d/A.cia"_s, u"/d/x.cia"_s}
                                                         << QList<bool>{true};
        // A path not in the list leaves the list as it was and reports not found.
        QTest::newRow("not listed") << QStringList{u"/d/a.cia"_s} << QStringList{u"/e/a.cia"_s, u"/e/x.cia"_s}
                                    << QStringList{u"/d/a.cia"_s} << QList<bool>{false};
        // Applied in sequence to [a, b, c], a→t gives [t, b, c], b→a gives [t, a, c], t→b gives
        // [b, a, c] and b→z gives [z, a, c]. The batch must reach the same list, so it may not
        // apply every change to the original entries.
        QTest::newRow("chain and swap")
            << QStringList{u"/d/a.cia"_s, u"/d/b.cia"_s, u"/d/c.cia"_s}
            << QStringList{u"/d/a.cia"_s, u"/d/t.cia"_s, u"/d/b.cia"_s, u"/d/a.cia"_s, u"/d/t.cia"_s,
                           u"/d/b.cia"_s, u"/d/b.cia"_s, u"/d/z.cia"_s}
            << QStringList{u"/d/z.cia"_s, u"/d/a.cia"_s, u"/d/c.cia"_s} << QList<bool>{true, true, true, true};
    }

    void replaceLoadedPath()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, expected);
        QFETCH(QList<bool>, found);

        QStringList one = list;
        QList<PathChange> all;
        // Changes come in old, new pairs. The i + 1 bound stops a trailing unpaired entry from
        // being read.
        for (qsizetype i = 0; i + 1 < changes.size(); i += 2) {
            // found holds one flag per pair, hence the index i / 2.
            QCOMPARE(replaceOne(one, changes.at(i), changes.at(i + 1)), found.at(i / 2));
            all.append({changes.at(i), changes.at(i + 1)});
        }
        QCOMPARE(one, expected);

        QStringList batch = list;
        replaceLoadedPaths(batch, all);
        QCOMPARE(batch, expected);
    }
};

// The tests create no widgets, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestBatchRename)
#include "tst_batchrename.moc"
