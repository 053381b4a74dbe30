/*
 * A Qt Test suite for Platform::IniStore that drives the store through real files: each case
 * writes raw bytes with writeFile, points a store at them with setFilePath, then checks lookups,
 * typed reads, the exact bytes a save writes and the error text of refused saves. Data-driven
 * cases pair a _data table with a slot of the same name, which fetches its columns row by row.
 * Later cases use fork, pipes, signals, resource limits, remounts and symbolic links to check that
 * a save replaces the file whole, keeps modes and links, never overwrites a file it could not
 * read, and clears leftovers of killed saves. Cases using path() share m_dir; cases that count
 * folder entries make their own QTemporaryDir so they see only what they made.
 */
#include <algorithm>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "FuseMount.h"
#include "ScratchMount.h"
#include "TestSupport.h"
#include "platform/IniStore.h"

using namespace Qt::Literals::StringLiterals;
using Platform::IniStore;
using TestSupport::entries;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// The UTF-8 byte-order mark: every expected save output starts with it, and reader rows check that
// it is skipped.
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// A store whose whole content says which of two versions it is.
QByteArray versionFile(const QString &path, char version, int keyCount)
{
    // The reference bytes are made by saving through IniStore itself, so they are exactly what a
    // save of that content writes; keyCount 20 gives keys "0" to "19", each holding 60 copies of
    // the version letter.
    IniStore store;
    store.setFilePath(path);
    const QString value = QString(60, QLatin1Char(version));
    for (int i = 0; i < keyCount; ++i)
        store.writeString(u"Config"_s, QString::number(i), value);
    // An empty array means the save failed; callers test for it with isEmpty.
    if (!store.save())
        return {};
    return readFile(path);
}

mode_t currentUmask()
{
    // umask can only be read by setting it, so it is set to 0 and the old mask is put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

// QTest runs each private slot as a test case; a slot ending in _data supplies the rows for the
// slot named without that suffix.
class TestIniStore : public QObject
{
    Q_OBJECT

private:
    // Shared folder for cases that use path(); files such as reader.ini are overwritten by each
    // row, and the folder goes when the test object is destroyed.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Every path() call depends on this folder having been created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row holds raw file bytes and one lookup; when exists is false, reader expects
    // readString to fall back to its default.
    void reader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("value");

        const QByteArray plain = "[Config]\nName=Zelda\n";
        QTest::newRow("lf, no bom") << plain << u"Config"_s << u"Name"_s << true << u"Zelda"_s;
        QTest::newRow("crlf with bom") << Bom + "[Config]\r\nName=Zelda\r\nNext=1\r\n"
                                       << u"Config"_s << u"Name"_s << true << u"Zelda"_s;
        // Sections and keys are looked up without regard to letter case.
        QTest::newRow("letter case ignored") << plain << u"CONFIG"_s << u"nAME"_s << true << u"Zelda"_s;
        // Spaces and tabs around the header name, the key and the value are trimmed, while the
        // blank inside "Zelda Link" stays.
        QTest::newRow("blanks trimmed") << QByteArray("  [ Config ]  \n \t Name \t=  Zelda Link \t\n")
                                        << u"Config"_s << u"Name"_s << true << u"Zelda Link"_s;
        // The bytes E3 80 80 are U+3000 in UTF-8; trimming leaves it at the end of the value.
        QTest::newRow("full-width space is no blank") << QByteArray("[Config]\nName=A\xE3\x80\x80\n")
                                                      << u"Config"_s << u"Name"_s << true << u"A\u3000"_s;
        // An empty value still counts as present, so the default is not returned.
        QTest::newRow("key without value") << QByteArray("[Config]\nName=\n")
                                           << u"Config"_s << u"Name"_s << true << QString();
        // Only the first '=' separates key from value.
        QTest::newRow("equals in value") << QByteArray("[Config]\nName=a=b\n")
                                         << u"Config"_s << u"Name"_s << true << u"a=b"_s;
        QTest::newRow("line without equals skipped") << QByteArray("[Config]\nnonsense\nName=1\n")
                                                     << u"Config"_s << u"Name"_s << true << u"1"_s;
        QTest::newRow("line without equals is no key") << QByteArray("[Config]\nnonsense\n")
                                                       << u"Config"_s << u"nonsense"_s << false << QString();
        // Keys that differ only in case are one key, and the first line holding it decides the
        // value.
        QTest::newRow("duplicate key: first wins") << QByteArray("[Config]\nName=first\nname=second\n")
                                                   << u"Config"_s << u"Name"_s << true << u"first"_s;
        // A later header, in any case, adds its keys to the earlier section, even with another
        // section between them.
        QTest::newRow("duplicate section merged") << QByteArray("[Config]\nA=1\n[Other]\nB=2\n[config]\nC=3\n")
                                                  << u"Config"_s << u"C"_s << true << u"3"_s;
        QTest::newRow("merged section: first key wins") << QByteArray("[Config]\nA=1\n[config]\nA=2\n")
                                                        << u"Config"_s << u"A"_s << true << u"1"_s;
        // Lines before the first header belong to no section.
        QTest::newRow("key before any section ignored") << QByteArray("A=1\n[Config]\nB=2\n")
                                                        << u"Config"_s << u"A"_s << false << QString();
        // A header missing its closing bracket still opens the section.
        QTest::newRow("header without bracket") << QByteArray("[Config\nA=1\n")
                                                << u"Config"_s << u"A"_s << true << u"1"_s;
        // Invalid bytes in one line do not affect reading the next.
        QTest::newRow("invalid utf-8 elsewhere") << QByteArray("[Config]\nBad=\xFF\xFE\xC3\nGood=\xE5\xA1\x9E\n")
                                                 << u"Config"_s << u"Good"_s << true << u"塞"_s;
        // An invalid byte becomes U+FFFD and the characters around it are kept.
        QTest::newRow("invalid utf-8 replaced") << QByteArray("[Config]\nBad=x\xFFy\n")
                                                << u"Config"_s << u"Bad"_s << true << u"x\uFFFDy"_s;
        // With a byte-order mark, NUL bytes are tolerated; the "nul" row of unreadableFileIsKept
        // has no mark and makes the file unreadable.
        QTest::newRow("nul bytes after a bom") << Bom + QByteArrayLiteral("[Config]\nA=1\0\0\nB=2\n")
                                               << u"Config"_s << u"B"_s << true << u"2"_s;
        // The outer blanks are trimmed first, then one pair of quotes is taken off, which keeps
        // the blanks inside the quotes.
        QTest::newRow("quotes keep blanks") << QByteArray("[Config]\nPath=  \" b/game \"  \n")
                                            << u"Config"_s << u"Path"_s << true << u" b/game "_s;
        // Only the outermost pair is removed: ""x"" reads as "x".
        QTest::newRow("one pair of quotes taken off") << QByteArray("[Config]\nName=\"\"x\"\"\n")
                                                      << u"Config"_s << u"Name"_s << true << u"\"x\""_s;
        QTest::newRow("empty quotes") << QByteArray("[Config]\nName=\"\"\n")
                                      << u"Config"_s << u"Name"_s << true << QString();
        // A single quote is not a pair, so it stays as the value.
        QTest::newRow("lone quote kept") << QByteArray("[Config]\nName=\"\n")
                                         << u"Config"_s << u"Name"_s << true << u"\""_s;
        QTest::newRow("quote at one end kept") << QByteArray("[Config]\nName=\"x y\n")
                                               << u"Config"_s << u"Name"_s << true << u"\"x y"_s;
        // An empty file and one holding only the mark both give no section at all.
        QTest::newRow("empty file") << QByteArray() << u"Config"_s << u"A"_s << false << QString();
        QTest::newRow("bom only") << Bom << u"Config"_s << u"A"_s << false << QString();
    }

    // The default "default" tells a missing key apart from a present but empty one, and
    // valueExists is checked on its own as well.
    void reader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QFETCH(QString, value);
        QVERIFY(writeFile(path(u"reader.ini"_s), file));
        IniStore store;
        store.setFilePath(path(u"reader.ini"_s));
        QCOMPARE(store.valueExists(section, key), exists);
        QCOMPARE(store.readString(section, key, u"default"_s), exists ? value : u"default"_s);
    }

    // Sections keep the spelling and order of their first header, so [CONFIG] merges into Config,
    // and keys keep file order across the merge (B, A, C) rather than being sorted.
    void structure()
    {
        QVERIFY(writeFile(path(u"structure.ini"_s),
                          "[Config]\nB=1\nA=2\n[Empty]\n[Other]\nX=1\n[CONFIG]\nC=3\n"));
        IniStore store;
        store.setFilePath(path(u"structure.ini"_s));
        QCOMPARE(store.sections(), (QStringList{u"Config"_s, u"Empty"_s, u"Other"_s}));
        QCOMPARE(store.keys(u"config"_s), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
        // A header with no keys still makes its section exist.
        QVERIFY(store.sectionExists(u"empty"_s));
        QVERIFY(store.keys(u"Empty"_s).isEmpty());
        QVERIFY(store.keys(u"Missing"_s).isEmpty());
    }

    // The boolean column is 1 for true, 0 for false and -1 where readBool must return its
    // fallback; an integer of 1234 means readInteger rejected the text and returned its default.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<int>("boolean"); // -1: the default applies

        QTest::newRow("decimal") << u"42"_s << 42 << 1;
        QTest::newRow("zero") << u"0"_s << 0 << 0;
        QTest::newRow("negative") << u"-7"_s << -7 << 1;
        QTest::newRow("plus sign") << u"+3"_s << 3 << 1;
        QTest::newRow("hex") << u"0x1F"_s << 31 << 1;
        QTest::newRow("hex upper prefix, mixed digits") << u"0XfF"_s << 255 << 1;
        // Hex text is taken as a 32-bit pattern, so all bits set gives -1.
        QTest::newRow("hex all bits") << u"0xFFFFFFFF"_s << -1 << 1;
        QTest::newRow("int min") << u"-2147483648"_s << INT_MIN << 1;
        QTest::newRow("int max") << u"2147483647"_s << INT_MAX << 1;
        // Decimal text one above INT_MAX is rejected rather than wrapped, unlike the all-bits hex
        // row.
        QTest::newRow("beyond int") << u"2147483648"_s << 1234 << -1;
        QTest::newRow("hex beyond 32 bits") << u"0x100000000"_s << 1234 << -1;
        // 400 nines check that overflow is caught however long the number.
        QTest::newRow("many digits") << QString(400, u'9') << 1234 << -1;
        QTest::newRow("bare prefix") << u"0x"_s << 1234 << -1;
        QTest::newRow("word") << u"abc"_s << 1234 << -1;
        QTest::newRow("trailing garbage") << u"12abc"_s << 1234 << -1;
        // Hex digits are accepted only after a 0x or 0X prefix.
        QTest::newRow("hex digits without prefix") << u"1F"_s << 1234 << -1;
        QTest::newRow("empty") << QString() << 1234 << -1;
        QTest::newRow("sign only") << u"-"_s << 1234 << -1;
        QTest::newRow("fraction") << u"1.5"_s << 1234 << -1;
        // U+FF11 is a digit outside ASCII and is rejected.
        QTest::newRow("full-width digits") << u"\uFF11"_s << 1234 << -1;
    }

    // The store has no file path here, so values exist only in memory; readBool is expected to
    // parse like readInteger and give true for non-zero and false for zero.
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        IniStore store;
        store.writeString(u"Config"_s, u"Value"_s, text);
        QCOMPARE(store.readInteger(u"Config"_s, u"Value"_s, 1234), integer);
        // Both fallbacks are tried, so a readBool that always answered the same could not pass the
        // default rows.
        for (const bool fallback : {false, true})
            QCOMPARE(store.readBool(u"Config"_s, u"Value"_s, fallback), boolean < 0 ? fallback : boolean == 1);
    }

    // Reading a path that does not exist gives no sections, returns each default, and creates no
    // file.
    void missingKeysGiveDefaults()
    {
        IniStore store;
        store.setFilePath(path(u"does-not-exist.ini"_s));
        QVERIFY(store.sections().isEmpty());
        QCOMPARE(store.readInteger(u"Config"_s, u"BufferSize"_s, 2), 2);
        QCOMPARE(store.readBool(u"Config"_s, u"FindDeepin"_s, true), true);
        QCOMPARE(store.readString(u"Config"_s, u"SocketPort"_s, u"5000"_s), u"5000"_s);
        QVERIFY(!QFile::exists(path(u"does-not-exist.ini"_s)));
    }

    // Writes keep spelling and order of what is there and append the rest.
    void writeAndSave()
    {
        // The file starts with CRLF line ends and no mark; the expected output has the mark and LF
        // only.
        const QString file = path(u"write.ini"_s);
        QVERIFY(writeFile(file, "[Config]\r\nAlpha=1\r\nBeta=2\r\n[Other]\r\nX=1\r\n"));
        IniStore store;
        store.setFilePath(file);
        // Written as CONFIG and ALPHA, yet the expected output keeps the spelling Config and Alpha
        // already in the file.
        store.writeString(u"CONFIG"_s, u"ALPHA"_s, u"塞尔达"_s);
        store.writeInteger(u"config"_s, u"Gamma"_s, -5);
        store.writeBool(u"Other"_s, u"Flag"_s, true);
        store.writeBool(u"Other"_s, u"Off"_s, false);
        // A section not in the file is appended after the others; "a=b" is written bare because
        // the reader splits on the first '=' only.
        store.writeString(u"New"_s, u"k"_s, u"a=b"_s);
        QCOMPARE(store.filePath(), file);
        const Platform::Result<void> saved = store.save();
        QVERIFY2(saved, qPrintable(saved.error().text));
        // Expected layout: new keys after the existing ones of their section, booleans as 1 and 0,
        // and an empty line after each section.
        QCOMPARE(readFile(file), Bom + u"[Config]\nAlpha=塞尔达\nBeta=2\nGamma=-5\n\n"
                                       "[Other]\nX=1\nFlag=1\nOff=0\n\n[New]\nk=a=b\n\n"_s.toUtf8());

        // A fresh store reads the saved file back; the lookup of "K" also relies on keys ignoring
        // case.
        IniStore again;
        again.setFilePath(file);
        QCOMPARE(again.readString(u"Config"_s, u"Alpha"_s), u"塞尔达"_s);
        QCOMPARE(again.readString(u"New"_s, u"K"_s), u"a=b"_s);
    }

    // A value with a line break must not turn into keys of its own.
    void lineBreakInValue()
    {
        const QString file = path(u"linebreak.ini"_s);
        IniStore store;
        store.setFilePath(file);
        // Each CR and each LF becomes one blank on save, so "\r\n" turns into two blanks and no
        // [Evil] section or Saved key appears when the file is read again.
        store.writeString(u"Config"_s, u"Path"_s, u"a\n[Evil]\r\nSaved=1"_s);
        QVERIFY(store.save());
        IniStore again;
        again.setFilePath(file);
        QCOMPARE(again.sections(), QStringList{u"Config"_s});
        QCOMPARE(again.keys(u"Config"_s), QStringList{u"Path"_s});
        QCOMPARE(again.readString(u"Config"_s, u"Path"_s), u"a [Evil]  Saved=1"_s);
    }

    // Every value comes back as it was saved: blanks at its ends, and
    // quotes of its own, included. Values without either are written bare.
    void valuesComeBackAsSaved_data()
    {
        // The line column holds the exact bytes of the key line, so these rows pin down when a
        // value is quoted.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("folder ending in a blank") << u"b/game "_s << QByteArray("Path=\"b/game \"");
        QTest::newRow("leading blank") << u" b/game"_s << QByteArray("Path=\" b/game\"");
        QTest::newRow("tabs at both ends") << u"\tx\t"_s << QByteArray("Path=\"\tx\t\"");
        QTest::newRow("blank only") << u" "_s << QByteArray("Path=\" \"");
        // A value that already starts and ends with a quote is wrapped once more, so the reader's
        // removal of one pair gives it back.
        QTest::newRow("enclosed in quotes") << u"\"x\""_s << QByteArray("Path=\"\"x\"\"");
        QTest::newRow("two quotes") << u"\"\""_s << QByteArray("Path=\"\"\"\"");
        // Starts with a blank, so it is quoted: "Path=" followed by quote, blank, quote, quote;
        // the reader takes off the outer pair and gets blank and quote back.
        QTest::newRow("quote and blank") << u" \""_s << QByteArray("Path=\" \"\"");
        // A lone quote is written bare, as the reader keeps a lone quote.
        QTest::newRow("lone quote") << u"\""_s << QByteArray("Path=\"");
        QTest::newRow("quote at the start only") << u"\"x"_s << QByteArray("Path=\"x");
        QTest::newRow("blanks inside") << u"D:\\My Games"_s << QByteArray("Path=D:\\My Games");
        // U+3000 is no blank to the reader, so no quotes are needed.
        QTest::newRow("full-width space at the end") << u"x\u3000"_s << QByteArray("Path=x\xE3\x80\x80");
        QTest::newRow("empty") << QString() << QByteArray("Path=");
        // A line break is written as a blank, which then stays.
        QTest::newRow("line break at the end") << u"x\n"_s << QByteArray("Path=\"x \"");
    }

    void valuesComeBackAsSaved()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        const QString file = path(u"blanks.ini"_s);
        // Removed first so each row's output depends only on this row's value.
        QFile::remove(file);
        IniStore store;
        store.setFilePath(file);
        store.writeString(u"Config"_s, u"Path"_s, value);
        QVERIFY(store.save());
        QCOMPARE(readFile(file), Bom + "[Config]\n" + line + "\n\n");
        IniStore again;
        again.setFilePath(file);
        // The value read back equals the saved one with each line break turned into a blank.
        QCOMPARE(again.readString(u"Config"_s, u"Path"_s), QString(value).replace(u'\n', u' '));
    }

    // Loading another file forgets everything of the previous one.
    void reloadClears()
    {
        QVERIFY(writeFile(path(u"first.ini"_s), "[One]\nA=1\n"));
        QVERIFY(writeFile(path(u"second.ini"_s), "[Two]\nB=2\n"));
        IniStore store;
        store.setFilePath(path(u"first.ini"_s));
        // This write is never saved; setting the second path must drop it along with the first
        // file's sections.
        store.writeString(u"Extra"_s, u"k"_s, u"v"_s);
        store.setFilePath(path(u"second.ini"_s));
        QCOMPARE(store.sections(), QStringList{u"Two"_s});
    }

    // How other editors save the file: UTF-16 with its byte-order mark,
    // CR-only line ends, and a large file read whole.
    void encodingsAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QString text = u"[Config]\r\nMaohaoReplaceText=：\r\n[DATAStore_RzComboBoxPath]\r\n0=D:\\游戏\r\n"_s;
        // Encodes the shared text with its byte-order mark, which is two bytes long in UTF-16.
        const auto utf16 = [&](QStringConverter::Encoding encoding) {
            QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("UTF-16 LE with BOM") << utf16(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE with BOM") << utf16(QStringConverter::Utf16BE);
        // Slicing off the two mark bytes leaves UTF-16 that the store must recognise without a
        // mark.
        QTest::newRow("UTF-16 LE without BOM") << utf16(QStringConverter::Utf16LE).sliced(2);
        QTest::newRow("UTF-16 BE without BOM") << utf16(QStringConverter::Utf16BE).sliced(2);
        QTest::newRow("CR only") << Bom + QString(text).replace(u"\r\n"_s, u"\r"_s).toUtf8();
        // Adds one 5 MiB line of ';' with no '=', so [Last] lies past the first 4 MiB of the file.
        QTest::newRow("over 4 MiB") << Bom + text.toUtf8() + QByteArray(5 * 1024 * 1024, ';') + "\n[Last]\nK=v\n";
    }

    void encodingsAndLineEnds()
    {
        QFETCH(QByteArray, file);
        QVERIFY(writeFile(path(u"editor.ini"_s), file));
        IniStore store;
        store.setFilePath(path(u"editor.ini"_s));
        // Every row must read without failure before its keys are checked.
        QVERIFY(!store.readFailed());
        QCOMPARE(store.readString(u"Config"_s, u"MaohaoReplaceText"_s), u"："_s);
        QCOMPARE(store.readString(u"DATAStore_RzComboBoxPath"_s, u"0"_s), u"D:\\游戏"_s);

        // A key that nothing wrote keeps its value through the save.
        store.writeString(u"Config"_s, u"FunctionMode"_s, u"1"_s);
        QVERIFY(store.save());
        IniStore again;
        again.setFilePath(path(u"editor.ini"_s));
        QCOMPARE(again.readString(u"DATAStore_RzComboBoxPath"_s, u"0"_s), u"D:\\游戏"_s);
        QCOMPARE(again.readString(u"Config"_s, u"FunctionMode"_s), u"1"_s);
        // Only the large row contains [Last], so only it checks that the key after the long line
        // survives the save.
        if (file.size() > 4 * 1024 * 1024)
            QCOMPARE(again.readString(u"Last"_s, u"K"_s), u"v"_s);
    }

    // A file that is there but cannot be read is never replaced by defaults:
    // the save refuses, says why, and leaves it as it was.
    void unreadableFileIsKept_data()
    {
        // The reason column is the system text the store is expected to insert into its message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder at the path") << u"folder"_s << u"是一个文件夹"_s;
        QTest::newRow("over the size limit") << u"huge"_s << u"文件大于 64 MiB"_s;
        QTest::newRow("write-only file") << u"write-only"_s << u"权限被拒绝"_s;
        // NUL bytes without a byte-order mark, and not UTF-16: no text.
        QTest::newRow("nul bytes, odd length") << u"nul"_s << u"不是可识别的文本"_s;
        QTest::newRow("binary") << u"binary"_s << u"不是可识别的文本"_s;
    }

    void unreadableFileIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Root can read a file whatever its permission bits, so that row would not be unreadable.
        if (kind == u"write-only"_s && ::geteuid() == 0)
            QSKIP("running as root: permission bits do not stop reading");
        // A folder of its own, so the entry check below sees nothing but this case's file.
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.ini"_s);
        QByteArray content = Bom + "[Config]\nFBIVersion=2\n";
        // An odd byte count cannot be UTF-16, and without a mark the NUL bytes make it no
        // recognised text.
        if (kind == u"nul"_s)
            content = QByteArrayLiteral("[Config]\n3DSIP=1\0\0\nB=2\n");
        else if (kind == u"binary"_s)
            content = QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
        if (kind == u"folder"_s) {
            // A folder with something inside stands where the settings file should be.
            QVERIFY(QDir().mkpath(file + u"/inside"_s));
        } else {
            QVERIFY(writeFile(file, content));
            if (kind == u"huge"_s)
                QVERIFY(QFile::resize(file, IniStore::MaxFileSize + 1));
            else if (kind == u"write-only"_s)
                QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        }

        IniStore store;
        store.setFilePath(file);
        // The read fails and leaves the store empty, with no partial content.
        QVERIFY(store.readFailed());
        QVERIFY(store.sections().isEmpty());
        store.writeString(u"Config"_s, u"FBIVersion"_s, u"0"_s);
        // Even with a value written, save refuses, so the unreadable file is not overwritten by
        // this run's settings.
        const Platform::Result<void> saved = store.save();
        QVERIFY(!saved);
        // One sentence in Chinese that names the file once.
        QCOMPARE(saved.error().text, u"启动时无法读取设置文件“%1”（%2），为免覆盖其中的设置，本次运行的设置没有保存。"_s.arg(file, reason));

        if (kind == u"folder"_s) {
            QVERIFY(QFileInfo(file + u"/inside"_s).isDir());
        } else {
            // Read permission is restored first, so the write-only row can be read back.
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            // Only the first content.size() bytes are compared, since the huge row is longer than
            // its content.
            QCOMPARE(readFile(file).first(content.size()), content);
            QCOMPARE(QFileInfo(file).size(), kind == u"huge"_s ? IniStore::MaxFileSize + 1 : content.size());
        }
        // No temporary file is left beside the settings, and the folder row leaves no file at all.
        QCOMPARE(entries(dir.path(), QDir::Files), kind == u"folder"_s ? QStringList() : QStringList{u"settings.ini"_s});

        // Readable again: the next run reads and saves it as usual.
        if (kind != u"folder"_s) {
            // Once readable, setting the path again reloads it, clears the failed state and lets
            // the save go through.
            QVERIFY(writeFile(file, Bom + "[Config]\nFBIVersion=2\n"));
            store.setFilePath(file);
            QVERIFY(!store.readFailed());
            QVERIFY(store.save());
        }
    }

    // A save the system refuses names the file once and says why in
    // Chinese; the old file stays as it was.
    void failedSaveNamesTheFileOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << u"full"_s << u"设备中已没有剩余空间"_s;
        QTest::newRow("read-only file system") << u"read-only"_s << u"只读文件系统"_s;
        QTest::newRow("folder gone") << u"gone"_s << u"此文件或目录不存在"_s;
    }

    void failedSaveNamesTheFileOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // A small scratch mount is needed only for the full and read-only rows; the gone row works
        // in an ordinary folder, so it never skips.
        ScratchMount disk(256);
        if (kind != u"gone"_s && !disk.isMounted())
            QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
        QTemporaryDir spare;
        // The gone row uses a folder that is removed before the save.
        const QString folder = kind == u"gone"_s ? spare.filePath(u"vanishing"_s) : disk.path();
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + u"/settings.ini"_s;
        const QByteArray old = Bom + "[Config]\nA=old\n";
        QVERIFY(writeFile(file, old));
        IniStore store;
        store.setFilePath(file);
        // A 100000-character value, so the new file is far larger than the old one.
        store.writeString(u"Config"_s, u"A"_s, QString(100000, u'n'));
        if (kind == u"full"_s)
            QVERIFY(disk.fill());
        else if (kind == u"read-only"_s)
            QCOMPARE(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        else
            QVERIFY(QDir(folder).removeRecursively());

        const Platform::Result<void> saved = store.save();
        QVERIFY(!saved);
        // The message names the file once with the system reason, and the error's path field holds
        // the same file.
        QCOMPARE(saved.error().text, u"设置文件“%1”未能保存：%2"_s.arg(file, reason));
        QCOMPARE(saved.error().path, file);
        if (kind != u"gone"_s) {
            QCOMPARE(readFile(file), old);
            // mid(0) keeps the ".filler" entry for the full row; mid(1) leaves only settings.ini
            // for the read-only row.
            QCOMPARE(entries(folder, QDir::Files), (QStringList{u".filler"_s, u"settings.ini"_s}).mid(kind == u"full"_s ? 0 : 1));
        }
    }

    // What a save writes, the next start must read: a UTF-16 file that is
    // read fine but whose UTF-8 would pass the reader's limit is not saved.
    void saveNeverWritesWhatCannotBeRead()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.ini"_s);
        {
            // 44 MiB of UTF-16: 22 Mi Chinese characters, 66 MiB as UTF-8.
            const qsizetype wanted = 44 * 1024 * 1024;
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
            QByteArray bytes = encoder.encode(u"[Config]\r\n3DSIP=192.168.1.5\r\n[History]\r\n"_s);
            // U+6E38 takes 2 bytes in UTF-16 and 3 in UTF-8, so each value line grows by half when
            // written as UTF-8.
            const QByteArray value = encoder.encode(QString(1000, u'游') + u"\r\n");
            // Appending encoded text reserves just what it adds: without the
            // room made here, every line would copy the whole buffer again.
            bytes.reserve(wanted + value.size() + 64);
            // Keys are numbered from 0 and lines are added until 44 MiB is reached, which is under
            // the read limit.
            for (int key = 0; bytes.size() < wanted; ++key) {
                bytes += encoder.encode(QString::number(key) + u'=');
                bytes += value;
            }
            QVERIFY(writeFile(file, bytes));
        }
        // The size is taken after writing, to show below that the refused save did not touch the
        // file.
        const qint64 size = QFileInfo(file).size();
        IniStore store;
        store.setFilePath(file);
        // 44 MiB of UTF-16 reads fine; only the UTF-8 that a save would write is over 64 MiB.
        QVERIFY(!store.readFailed());
        QCOMPARE(store.readString(u"Config"_s, u"3DSIP"_s), u"192.168.1.5"_s);
        store.writeString(u"Config"_s, u"SocketPort"_s, u"5000"_s);
        const Platform::Result<void> saved = store.save();
        QVERIFY(!saved);
        // This refusal has its own message, naming the file once, distinct from a failed write.
        QCOMPARE(saved.error().text, u"设置文件“%1”将大于 64 MiB，下次启动时无法读取，因此本次运行的设置没有保存，原文件保持不变。"_s.arg(file));
        QCOMPARE(QFileInfo(file).size(), size);
        // The refused save leaves no temporary file behind.
        QCOMPARE(entries(dir.path(), QDir::Files), QStringList{u"settings.ini"_s});
    }

    // A file whose owner may not write it stays as it is, also for root
    // (who passes every permission check), with the reason a user gets.
    void readOnlyFileIsKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("0444") << 0444 << false;
        QTest::newRow("0400") << 0400 << false;
        // 0466 lets group and others write but not the owner, so the save must go by the owner
        // bits.
        QTest::newRow("owner may not write, others may") << 0466 << false;
        QTest::newRow("0444 behind a link") << 0444 << true;
    }

    void readOnlyFileIsKept()
    {
        QFETCH(int, mode);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString real = dir.filePath(u"settings.ini"_s);
        const QByteArray old = Bom + "[Config]\nA=old\n";
        QVERIFY(writeFile(real, old));
        const QByteArray realName = QFile::encodeName(real);
        // chmod is called directly, so the exact mode in the row is set.
        QCOMPARE(::chmod(realName.constData(), mode_t(mode)), 0);
        QString file = real;
        if (throughLink) {
            file = dir.filePath(u"link.ini"_s);
            // The link text is relative, so it resolves inside the same folder.
            QCOMPARE(::symlink("settings.ini", QFile::encodeName(file).constData()), 0);
        }

        IniStore store;
        store.setFilePath(file);
        QVERIFY(!store.readFailed());
        store.writeString(u"Config"_s, u"A"_s, u"new"_s);
        const Platform::Result<void> saved = store.save();
        QVERIFY(!saved);
        // The expected reason is permission denied, even for root, who could have written the
        // file.
        QCOMPARE(saved.error().text, u"设置文件“%1”未能保存：权限被拒绝"_s.arg(file));
        struct stat info {};
        QCOMPARE(::stat(realName.constData(), &info), 0);
        // All 07777 bits are compared, so the save may not change special bits either.
        QCOMPARE(int(info.st_mode & 07777), mode);
        QCOMPARE(readFile(real), old);
        // Behind a link, both the link and its target must still be there, and nothing else.
        const QStringList left = throughLink ? QStringList{u"link.ini"_s, u"settings.ini"_s} : QStringList{u"settings.ini"_s};
        QCOMPARE(entries(dir.path(), QDir::Files), left);
    }

    // A link at the settings path stays a link: the file it points to is
    // written (made where its folder exists), or nothing changes and the
    // save says why.
    void linkStaysLink_data()
    {
        QTest::addColumn<QStringList>("links"); // "name>target" beside the settings; %1 is the folder
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("written");   // where the settings land, or empty
        QTest::addColumn<QString>("reason");
        const QString none;
        // Rows: the links beside the settings path, whether their final target exists, where the
        // settings should land, and the expected reason when the save fails.
        QTest::newRow("dangling, relative")
            << QStringList{u"settings.ini>real/settings.ini"_s} << false << u"real/settings.ini"_s << none;
        QTest::newRow("dangling, absolute")
            << QStringList{u"settings.ini>%1/real/settings.ini"_s} << false << u"real/settings.ini"_s << none;
        QTest::newRow("dangling at the end of a chain")
            << QStringList{u"settings.ini>one.ini"_s, u"one.ini>real/two.ini"_s} << false << u"real/two.ini"_s << none;
        QTest::newRow("to an existing file")
            << QStringList{u"settings.ini>real/settings.ini"_s} << true << u"real/settings.ini"_s << none;
        // The link points into a folder that does not exist, so the save fails and nothing is
        // created.
        QTest::newRow("into a missing folder")
            << QStringList{u"settings.ini>gone/settings.ini"_s} << false << none << u"此文件或目录不存在"_s;
    }

    void linkStaysLink()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, targetExists);
        QFETCH(QString, written);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"real"_s));
        const QByteArray old = Bom + "[Config]\nA=old\n";
        if (targetExists) {
            QVERIFY(writeFile(dir.filePath(u"real/settings.ini"_s), old));
            // 0640 differs from what a new file would get, so the check below can tell a kept mode
            // from a fresh one.
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath(u"real/settings.ini"_s)).constData(), 0640), 0);
        }
        QHash<QString, QByteArray> linkTexts;
        for (const QString &link : std::as_const(links)) {
            const QString name = link.section(u'>', 0, 0);
            // %1 becomes the test folder for the absolute rows; the link text is kept to compare
            // against readlink afterwards.
            const QByteArray text = QFile::encodeName(link.section(u'>', 1).arg(dir.path()));
            QCOMPARE(::symlink(text.constData(), QFile::encodeName(dir.filePath(name)).constData()), 0);
            linkTexts.insert(name, text);
        }
        const QString file = dir.filePath(u"settings.ini"_s);

        IniStore store;
        store.setFilePath(file);
        QVERIFY(!store.readFailed());
        // A dangling link reads as an empty store, so readString gives an empty string.
        QCOMPARE(store.readString(u"Config"_s, u"A"_s), targetExists ? u"old"_s : QString());
        store.writeString(u"Config"_s, u"A"_s, u"new"_s);
        const Platform::Result<void> saved = store.save();
        if (reason.isEmpty()) {
            QVERIFY2(saved, qPrintable(saved.error().text));
            QCOMPARE(readFile(dir.filePath(written)), Bom + "[Config]\nA=new\n\n");
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(dir.filePath(written)).constData(), &info), 0);
            // An existing target keeps 0640; a new target gets 0666 less the umask, e.g. 0644 for
            // umask 022.
            QCOMPARE(int(info.st_mode & 0777), targetExists ? 0640 : int(0666 & ~currentUmask()));
            // The target's folder holds only the written file, so no temporary file is left there.
            QCOMPARE(entries(dir.filePath(u"real"_s)), QStringList{QFileInfo(written).fileName()});
        } else {
            QVERIFY(!saved);
            QCOMPARE(saved.error().text, u"设置文件“%1”未能保存：%2"_s.arg(file, reason));
            QCOMPARE(entries(dir.filePath(u"real"_s)), QStringList());
        }
        // Every link is still the same link, and nothing else was made.
        for (auto link = linkTexts.cbegin(); link != linkTexts.cend(); ++link) {
            QByteArray text(4096, Qt::Uninitialized);
            // readlink writes no terminating NUL, so only the first length bytes are compared.
            const ssize_t length = ::readlink(QFile::encodeName(dir.filePath(link.key())).constData(), text.data(), size_t(text.size()));
            QVERIFY2(length > 0, qPrintable(link.key()));
            QCOMPARE(text.first(length), link.value());
        }
        // The top folder may hold only the links and real; a regular settings.ini there would mean
        // the link was replaced.
        QStringList names = linkTexts.keys();
        names.append(u"real"_s);
        names.sort();
        QCOMPARE(entries(dir.path()), names);
    }

    // What saves killed part-way left (".<name>." and six letters or digits)
    // goes at the next save; anything else of a similar name stays.
    void leftoversOfKilledSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        // Only a regular file of this process's user named "." + settings.ini + "." + exactly six
        // letters or digits counts as a leftover.
        QTest::newRow("leftover") << u".settings.ini.Ab3xZ9"_s << u"file"_s << true;
        QTest::newRow("empty leftover") << u".settings.ini.000000"_s << u"empty"_s << true;
        QTest::newRow("five letters") << u".settings.ini.Ab3xZ"_s << u"file"_s << false;
        QTest::newRow("seven letters") << u".settings.ini.Ab3xZ90"_s << u"file"_s << false;
        QTest::newRow("not only letters and digits") << u".settings.ini.Ab-xZ9"_s << u"file"_s << false;
        QTest::newRow("no leading dot") << u"settings.ini.Ab3xZ9"_s << u"file"_s << false;
        QTest::newRow("another file's") << u".other.ini.Ab3xZ9"_s << u"file"_s << false;
        // A link, folder or pipe of the leftover shape is not a regular file and must stay.
        QTest::newRow("a link") << u".settings.ini.Link01"_s << u"link"_s << false;
        QTest::newRow("a folder") << u".settings.ini.Fold01"_s << u"folder"_s << false;
        QTest::newRow("a pipe") << u".settings.ini.Pipe01"_s << u"pipe"_s << false;
        // A file held under an exclusive flock counts as a save still in progress and must stay.
        QTest::newRow("locked by a save in progress") << u".settings.ini.Busy01"_s << u"locked"_s << false;
        QTest::newRow("another user's") << u".settings.ini.Else01"_s << u"foreign"_s << false;
    }

    void leftoversOfKilledSaves()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        // Giving a file to another user needs root, so the foreign row is skipped otherwise.
        if (kind == u"foreign"_s && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        // The link's target lives in a separate folder, so the entry check of dir does not count
        // it.
        QTemporaryDir elsewhere;
        const QString file = dir.filePath(u"settings.ini"_s);
        QVERIFY(writeFile(file, Bom + "[Config]\nA=old\n"));
        const QString entry = dir.filePath(name);
        const QByteArray entryName = QFile::encodeName(entry);
        const QString linked = elsewhere.filePath(u"kept.ini"_s);
        // -1 means no lock was taken; only the locked row opens the entry.
        int lockFd = -1;
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(entry));
        } else if (kind == u"pipe"_s) {
            QCOMPARE(::mkfifo(entryName.constData(), 0600), 0);
        } else if (kind == u"link"_s) {
            QVERIFY(writeFile(linked, "keep"));
            QCOMPARE(::symlink(QFile::encodeName(linked).constData(), entryName.constData()), 0);
        } else {
            QVERIFY(writeFile(entry, kind == u"empty"_s ? QByteArray() : QByteArray(4096, 'x')));
            if (kind == u"foreign"_s)
                QCOMPARE(::chown(entryName.constData(), 65534, 65534), 0);
            if (kind == u"locked"_s) {
                lockFd = ::open(entryName.constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(lockFd >= 0);
                // The lock is held across the save below and released only after it.
                QCOMPARE(::flock(lockFd, LOCK_EX), 0);
            }
        }

        IniStore store;
        store.setFilePath(file);
        store.writeString(u"Config"_s, u"A"_s, u"new"_s);
        const Platform::Result<void> saved = store.save();
        if (lockFd >= 0)
            ::close(lockFd);
        QVERIFY2(saved, qPrintable(saved.error().text));
        QCOMPARE(readFile(file), Bom + "[Config]\nA=new\n\n");
        QStringList left{u"settings.ini"_s};
        if (!removed)
            left.append(name);
        left.sort();
        // The save must succeed and leave settings.ini plus exactly the entries the row says to
        // keep.
        QCOMPARE(entries(dir.path()), left);
        if (kind == u"link"_s)
            QCOMPARE(readFile(linked), QByteArray("keep"));
    }

    // Settings saved on each file system the program may be kept on: a new
    // file is made, an old one replaced, and what is read back is what was
    // saved. FUSE FAT refuses chmod, which no save fails for.
    void savesOnEveryFileSystem_data()
    {
        QTest::addColumn<TestFileSystem>("fileSystem");
        // TestFolder::all() supplies the file systems and TestFolder::name() the row names.
        for (const TestFileSystem fileSystem : TestFolder::all())
            QTest::newRow(TestFolder::name(fileSystem)) << fileSystem;
    }

    void savesOnEveryFileSystem()
    {
        QFETCH(TestFileSystem, fileSystem);
        const TestFolder folder(fileSystem);
        // A file system that cannot be prepared here skips with the reason the folder reports.
        if (!folder.skipReason().isEmpty())
            QSKIP(qPrintable(folder.skipReason()));
        const QString file = folder.filePath(u"Sorvane.ini"_s);
        // The first pass makes the file and the second replaces it; the values test a trailing
        // blank and non-ASCII text.
        for (const QString &value : {u"b/game "_s, u"塞尔达"_s}) {
            IniStore store;
            store.setFilePath(file);
            QVERIFY(!store.readFailed());
            store.writeString(u"Config"_s, u"SelectFolderDialogInitFolderName"_s, value);
            const Platform::Result<void> saved = store.save();
            QVERIFY2(saved, qPrintable(saved.error().text));
            IniStore again;
            again.setFilePath(file);
            QCOMPARE(again.readString(u"Config"_s, u"SelectFolderDialogInitFolderName"_s), value);
            // After each pass only the settings file is in the folder.
            QCOMPARE(entries(folder.path(), QDir::Files), QStringList{u"Sorvane.ini"_s});
        }
    }

    // Two copies of the program saving one settings file over and over:
    // every save of each completes, and whatever is read is a whole file.
    // Neither takes the other's temporary file for a leftover.
    void concurrentSaves_data()
    {
        QTest::addColumn<TestFileSystem>("fileSystem");
        QTest::addColumn<int>("saves");
        for (const TestFileSystem fileSystem : TestFolder::all())
            QTest::newRow(TestFolder::name(fileSystem)) << fileSystem
                                                        << (fileSystem == TestFileSystem::Temporary ? 1500 : 150);
    }

    void concurrentSaves()
    {
        QFETCH(TestFileSystem, fileSystem);
        QFETCH(int, saves);
        const TestFolder folder(fileSystem);
        if (!folder.skipReason().isEmpty())
            QSKIP(qPrintable(folder.skipReason()));
        const QString file = folder.filePath(u"Sorvane.ini"_s);
        const int keyCount = 20;
        // Both start without a file, so neither reads one that FUSE FAT
        // is replacing (it may read zeros then, and refuse to save).
        const QByteArray versionB = versionFile(path(u"versionB.ini"_s), 'B', keyCount);
        const QByteArray versionA = versionFile(path(u"versionA.ini"_s), 'A', keyCount);
        QVERIFY(!versionA.isEmpty() && !versionB.isEmpty());

        int ready[2];
        // The pipe is a start gate: each child blocks reading it until every write end is closed
        // and the read returns 0 at end of file.
        QCOMPARE(::pipe(ready), 0);
        QList<pid_t> children;
        for (const char version : {'A', 'B'}) {
            // Each child fills its own store with its letter and saves it repeatedly into the same
            // file.
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(ready[1]);
                IniStore store;
                store.setFilePath(file);
                for (int key = 0; key < keyCount; ++key)
                    store.writeString(u"Config"_s, QString::number(key), QString(60, QLatin1Char(version)));
                char go = 0;
                // Both start together once the parent closes its end.
                if (::read(ready[0], &go, 1) != 0)
                    ::_exit(101);
                int failed = 0;
                for (int i = 0; i < saves; ++i) {
                    const Platform::Result<void> saved = store.save();
                    // Only the first failed save is printed, to keep the output short.
                    if (!saved && failed++ == 0)
                        qWarning("%s", qPrintable(saved.error().text));
                }
                ::_exit(std::min(failed, 100));
            }
            children.append(child);
        }
        ::close(ready[0]);
        ::close(ready[1]);
        int reads = 0;
        QByteArray torn;
        QList<int> failedSaves;
        for (const pid_t child : std::as_const(children)) {
            int status = 0;
            // The parent polls without blocking, so it can read the file while the child still
            // runs.
            while (::waitpid(child, &status, WNOHANG) == 0) {
                // FUSE FAT and exFAT replace a file in steps that a reader
                // can fall between; the saves must hold there all the same.
                if (fileSystem != TestFileSystem::Temporary) {
                    ::usleep(10000);
                    continue;
                }
                const QByteArray now = readFile(file);
                // Whole means byte for byte one of the two reference files.
                const bool whole = now == versionA || now == versionB;
                // Nothing is there only before the first save.
                if (!whole && (reads > 0 || now != "<missing>") && torn.isEmpty())
                    torn = now;
                reads += whole ? 1 : 0;
            }
            // A child that did not exit normally is recorded as -1.
            failedSaves.append(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        qDebug("%d whole files read while the saves ran", reads);
        // Neither copy may have had a single failed save.
        QCOMPARE(failedSaves, (QList<int>{0, 0}));
        QVERIFY2(torn.isEmpty(), torn.left(80).constData());
        // Neither copy may leave a temporary file behind.
        QCOMPARE(entries(folder.path(), QDir::Files), QStringList{u"Sorvane.ini"_s});
    }

    void keepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0644") << 0644;
        // 0604 is unlikely to come from any umask, so keeping it shows the save copied the old
        // mode.
        QTest::newRow("0604") << 0604;
    }

    void keepsPermissions()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.ini"_s);
        QVERIFY(writeFile(file, "[Config]\nA=1\n"));
        const QByteArray name = QFile::encodeName(file);
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        IniStore store;
        store.setFilePath(file);
        store.writeString(u"Config"_s, u"A"_s, u"2"_s);
        QVERIFY(store.save());
        struct stat info {};
        QCOMPARE(::stat(name.constData(), &info), 0);
        // The special bits are compared too, and no temporary file is left.
        QCOMPARE(int(info.st_mode & 07777), mode);
        QCOMPARE(entries(dir.path(), QDir::Files), QStringList{u"settings.ini"_s});
    }

    // A write that fails half way (file size limit: works for root as
    // well) leaves the old file as it was and no stray file beside it.
    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.ini"_s);
        const QByteArray old = Bom + "[Config]\nA=old\n";
        QVERIFY(writeFile(file, old));

        // Forking keeps the file size limit to the child process.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // A 4096-byte limit, while the 100000-character value makes the new file far larger.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            IniStore store;
            store.setFilePath(file);
            store.writeString(u"Config"_s, u"A"_s, QString(100000, u'n'));
            const Platform::Result<void> saved = store.save();
            ::_exit(saved ? 1 : saved.error().text.isEmpty() ? 2 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readFile(file), old);
        // The old file is unchanged and no partly written file remains beside it.
        QCOMPARE(entries(dir.path(), QDir::Files), QStringList{u"settings.ini"_s});
    }

    // A process killed at any moment of a save leaves the complete old or
    // the complete new file.
    void killedWhileSaving()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"settings.ini"_s);
        const int keyCount = 3000;
        // B is saved first and A second, so the file starts each round holding version A.
        const QByteArray versionB = versionFile(file, 'B', keyCount);
        const QByteArray versionA = versionFile(file, 'A', keyCount);
        QVERIFY(!versionA.isEmpty() && !versionB.isEmpty());

        int seenA = 0;
        int seenB = 0;
        // Forty rounds, each killing the child at a random moment of its save loop.
        for (int round = 0; round < 40; ++round) {
            int ready[2];
            QCOMPARE(::pipe(ready), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(ready[0]);
                IniStore store;
                store.setFilePath(file);
                for (int i = 0;; ++i) {
                    // Even passes save B and odd ones save A, so a complete file is always one of
                    // the two versions.
                    const QString value = QString(60, i % 2 == 0 ? u'B' : u'A');
                    for (int key = 0; key < keyCount; ++key)
                        store.writeString(u"Config"_s, QString::number(key), value);
                    static_cast<void>(store.save());
                    // The parent is told once the first save is done, so the kill falls within the
                    // running save loop.
                    if (i == 0 && ::write(ready[1], "r", 1) != 1)
                        ::_exit(3);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
            ::close(ready[0]);
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(20000)));
            QCOMPARE(::kill(child, SIGKILL), 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);

            const QByteArray now = readFile(file);
            // Whatever moment the kill hit, the file must equal one whole version.
            QVERIFY2(now == versionA || now == versionB,
                     qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(now.size())));
            (now == versionA ? seenA : seenB)++;
        }
        // How many leftovers each kill left is only reported, not checked.
        qDebug("complete files seen: %d old-style, %d new-style; entries left in the folder: %lld",
               seenA, seenB, qlonglong(entries(dir.path(), QDir::Files).size()));
        // The next save clears away what the killed ones left.
        QCOMPARE(versionFile(file, 'A', keyCount), versionA);
        // Only the settings file remains after the next save.
        QCOMPARE(entries(dir.path()), QStringList{u"settings.ini"_s});
    }
};

// QTEST_GUILESS_MAIN runs the suite without a GUI application; the moc include is needed because
// Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestIniStore)
#include "tst_inistore.moc"
