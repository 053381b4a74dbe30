/*
 * Tests ReleaseList, which loads a release-list XML file and answers lookups by title ID in two
 * ways: find() and findByQuery(). Most cases check that both ways return the same ReleaseEntry, on
 * a fixed tricky list, on random small lists and on a large generated one. Other cases load a good
 * file and then a file that must be rejected (malformed XML, bad or unknown encodings, characters
 * cut off at the end). After that, the list must report itself not loaded and find nothing.
 * Helpers build one-release lists and hand-encode text as little-endian UTF-16 or UTF-32.
 */
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "mainwindow/ReleaseList.h"
#include "tst_releaselist_data.h"

using namespace Qt::Literals::StringLiterals;

// Needed so ReleaseEntry can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ReleaseEntry)

// Shown by QCOMPARE when two entries differ.
char *toString(const ReleaseEntry &e)
{
    // Fields are joined in this order with '|', so an entry with only name N and id 0007 prints as
    // "|N||||0007".
    const QStringList texts = {e.serial, e.name, e.releaseName, e.publisher, e.region, e.id};
    return QTest::toString(texts.join(u'|'));
}

namespace {

// Only name and id are set, so rows built with this helper expect the serial, release name,
// publisher and region to be empty.
ReleaseEntry entry(const QString &name, const QString &id = QString())
{
    ReleaseEntry e;
    e.name = name;
    e.id = id;
    return e;
}

// A list of one release for Title ID 0004000000030000 with this name text.
QByteArray withName(const QByteArray &name)
{
    // The name bytes go in raw and unescaped, so callers can pass markup, entities or invalid
    // bytes straight into the element.
    return "<releases><release><titleid>0004000000030000</titleid><name>" + name + "</name></release></releases>";
}

// Little-endian UTF-16 (with its byte-order mark unless told) and UTF-32.
QByteArray utf16(const QString &text, bool mark = true)
{
    QByteArray bytes = mark ? QByteArray("\xFF\xFE") : QByteArray();
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

QByteArray utf32(const QString &text)
{
    // The explicit length of 4 keeps the two NUL bytes of the mark, which a plain C string would
    // drop.
    QByteArray bytes("\xFF\xFE\0\0", 4);
    for (const char32_t c : text.toUcs4())
        bytes.append(char(c & 0xFF)).append(char((c >> 8) & 0xFF)).append(char((c >> 16) & 0xFF)).append('\0');
    return bytes;
}

// The path of the new file, or an empty path when it could not be written.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    return TestSupport::writeFile(path, content) ? path : QString();
}

} // namespace

class TestReleaseList : public QObject
{
    Q_OBJECT

private slots:
    // Expected padding: fewer than four digits are zero-filled on the left, four or more are kept
    // as they are, and an empty id stays empty.
    void padReleaseNumber_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("padded");
        QTest::newRow("one digit") << u"7"_s << u"0007"_s;
        QTest::newRow("three digits") << u"123"_s << u"0123"_s;
        QTest::newRow("four digits") << u"1234"_s << u"1234"_s;
        QTest::newRow("five digits unchanged") << u"12345"_s << u"12345"_s;
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void padReleaseNumber()
    {
        QFETCH(QString, id);
        QFETCH(QString, padded);
        QCOMPARE(ReleaseList::padReleaseNumber(id), padded);
    }

    // Each row pairs a probe title ID with the entry both lookups must return. An empty
    // ReleaseEntry means no release matches.
    void lookup_data()
    {
        QTest::addColumn<QString>("titleId");
        QTest::addColumn<ReleaseEntry>("expected");

        ReleaseEntry first;
        first.serial = u"CTR-P-AAAA"_s;
        first.name = u"First"_s;
        first.releaseName = u"First.Release-GRP"_s;
        first.publisher = u"Pub"_s;
        first.region = u"EUR"_s;
        first.id = u"0007"_s;
        // The expected id "0007" is the padded form of a shorter release number.
        QTest::newRow("all six texts, id padded, first of two") << u"0004000000030000"_s << first;
        QTest::newRow("nested release not found") << u"00040000000A0000"_s << ReleaseEntry();
        QTest::newRow("missing children are empty") << u"0004000000040000"_s << entry(QString(), u"12345"_s);
        // Surrounding spaces are part of the compared text, so only the spaced probe matches and
        // the trimmed one in the next row does not.
        QTest::newRow("titleid compared with its spaces") << u" 0004000000050000 "_s << entry(u"Spaced"_s);
        QTest::newRow("trimmed id does not match") << u"0004000000050000"_s << ReleaseEntry();
        QTest::newRow("second titleid child") << u"0004000000070000"_s << entry(u"TwoIds"_s, u"0001"_s);
        QTest::newRow("text split by a comment") << u"0004000000080000"_s << entry(u"Split"_s);
        QTest::newRow("CDATA id, name trimmed") << u"0004000000090000"_s << entry(u"Trimmed name"_s);
        QTest::newRow("markup inside id and name") << u"00040000000B0000"_s << entry(u"Mixed markup"_s);
        QTest::newRow("letter case counts") << u"00040000000b0000"_s << ReleaseEntry();
        QTest::newRow("double quote in the id") << u"a\"b"_s << entry(u"Quote"_s);
        QTest::newRow("both quotes in the id") << u"a'b\"c"_s << entry(u"BothQuotes"_s);
        // Quotes and query syntax in a probe must match only a titleid with exactly that text,
        // never widen the match to other releases.
        QTest::newRow("quote cannot widen the query") << u"x\" or \"1\"=\"1"_s << ReleaseEntry();
        QTest::newRow("query text as id") << u"0004000000030000\"] | //release[\""_s << ReleaseEntry();
        QTest::newRow("empty id matches an empty titleid") << QString() << entry(u"EmptyId"_s);
        QTest::newRow("blank titleid reads as empty") << u"   "_s << ReleaseEntry();
        QTest::newRow("escapes resolved") << u"中&"_s << entry(u"Escaped"_s);
        QTest::newRow("other element names ignored") << u"000400000000C000"_s << ReleaseEntry();
        QTest::newRow("comment-only child is empty") << u"000400000000D000"_s << entry(QString(), u"0042"_s);
        // The NUL and the "x" after it count as part of the probe, so it must not match the plain
        // 0004000000030000 release.
        QTest::newRow("NUL in the id") << u"0004000000030000\0x"_s << ReleaseEntry();
    }

    // The index must give exactly the answers of the query.
    void lookup()
    {
        QFETCH(QString, titleId);
        QFETCH(ReleaseEntry, expected);
        QTemporaryDir dir;
        ReleaseList list;
        // The load has to succeed first, or both lookups would return empty entries and the
        // comparisons would prove nothing.
        QVERIFY(list.load(writeFile(dir, u"3dsreleases.xml"_s, trickyReleaseList())));
        QCOMPARE(list.findByQuery(titleId), expected);
        QCOMPARE(list.find(titleId), expected);
    }

    // Random small lists built from the pieces that make a scan differ from
    // the query; index and query must agree on every one.
    void indexMatchesQueryOnRandomLists()
    {
        // Each piece's text differs from its raw characters: leading spaces, empty, blank, CDATA,
        // a comment splitting the text, nested markup, or an entity.
        const char *titleIds[] = {"A", "B", " A", "", "   ", "<![CDATA[A]]>", "A<!--x-->B", "<b>A</b>", "A&quot;"};
        // Index 0 places the release directly under the root. Index 1 nests it in another element,
        // and index 2 puts it inside a different element name.
        const char *wrappers[] = {"%1", "<group>%1</group>", "<releasex>%1</releasex>"};
        const QStringList probes = {u"A"_s, u"B"_s, u" A"_s, QString(), u"   "_s, u"AB"_s, u"A\""_s, u"C"_s};
        // The fixed seed makes the 200 rounds the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(20170224);
        QTemporaryDir dir;
        for (int round = 0; round < 200; ++round) {
            QString xml = u"<releases>"_s;
            // The upper bound is exclusive, so each list holds 1 to 7 releases, and each release
            // below gets 0 to 2 titleid children.
            const int releases = int(random.bounded(1, 8));
            for (int r = 0; r < releases; ++r) {
                QString release = u"<release><name>n%1</name>"_s.arg(r);
                const int ids = int(random.bounded(0, 3));
                for (int i = 0; i < ids; ++i)
                    release += u"<titleid>"_s + QString::fromUtf8(titleIds[random.bounded(int(std::size(titleIds)))])
                               + u"</titleid>"_s;
                release += u"<id>%1</id></release>"_s.arg(r);
                // One time in five, wrapper 1 or 2 is chosen; otherwise the release is inserted
                // plain with "%1".
                xml += QString::fromUtf8(wrappers[random.bounded(5) == 0 ? 1 + random.bounded(2) : 0]).arg(release);
            }
            xml += u"</releases>"_s;
            ReleaseList list;
            // The generated XML is printed on failure, and the probe too in the loop below, so a
            // mismatch can be rebuilt by hand.
            QVERIFY2(list.load(writeFile(dir, u"r%1.xml"_s.arg(round), xml.toUtf8())), qPrintable(xml));
            for (const QString &probe : probes)
                QVERIFY2(list.find(probe) == list.findByQuery(probe), qPrintable(xml + u" ? "_s + probe));
        }
    }

    void notLoaded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("mismatched tags") << QByteArray("<releases><release></releases>");
        QTest::newRow("unclosed") << QByteArray("<releases><release><titleid>1</titleid></release>");
        QTest::newRow("two top-level elements")
            << QByteArray("<releases/><release><titleid>0004000000030000</titleid></release>");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\"?>\n<!-- c -->");
        // The explicit length keeps the NUL bytes at the end of this PNG-like header.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);

        // Not well-formed in ways the parser lets pass: the list is not used.
        QTest::newRow("invalid UTF-8 byte and undefined entity") << withName("Sn\xFFke &nbsp;");
        QTest::newRow("invalid UTF-8 byte") << withName("Sn\xFFke");
        QTest::newRow("undefined entity") << withName("Snake &nbsp;");
        QTest::newRow("undefined entity in an attribute")
            << QByteArray("<releases><release note=\"&nbsp;\"><titleid>0004000000030000</titleid></release>"
                          "</releases>");
        QTest::newRow("entity the document declares")
            << "<!DOCTYPE releases [<!ENTITY e \"x\">]>" + withName("&e;");
        QTest::newRow("entity of an external DTD") << "<!DOCTYPE releases SYSTEM \"r.dtd\">" + withName("&nbsp;");
        QTest::newRow("raw control byte") << withName("a\x01" "b");
        QTest::newRow("raw NUL") << withName(QByteArray("a\0b", 3));
        QTest::newRow("control character reference") << withName("a&#x1;b");
        QTest::newRow("NUL reference") << withName("&#0;");
        QTest::newRow("surrogate reference") << withName("&#xD800;");
        QTest::newRow("U+FFFE reference") << withName("&#65534;");
        QTest::newRow("reference past U+10FFFF") << withName("&#x110000;");
        QTest::newRow("upper-case X in a reference") << withName("&#X41;");
        QTest::newRow("reference without semicolon") << withName("&#65 x");
        QTest::newRow("U+FFFF in UTF-8") << withName("\xEF\xBF\xBF");
        QTest::newRow("surrogate in UTF-8") << withName("\xED\xA0\x80");
        QTest::newRow("overlong UTF-8") << withName("\xC0\xAF");
        QTest::newRow("past U+10FFFF in UTF-8") << withName("\xF4\x90\x80\x80");
        QTest::newRow("cut UTF-8 sequence") << withName("\xE4\xB8");
        QTest::newRow("control byte in a comment") << withName("<!-- \x02 -->");
        QTest::newRow("two hyphens in a comment") << withName("<!-- a -- b -->");
        QTest::newRow("]]> in text") << withName("a]]>b");
        QTest::newRow("< in an attribute")
            << QByteArray("<releases a=\"<!--\"><release><titleid>0004000000030000</titleid></release>"
                          "<x b=\"-->\"/></releases>");
        QTest::newRow("text before the root") << "x" + withName("N");
        QTest::newRow("text after the root") << withName("N") + "x";
        QTest::newRow("reference after the root") << withName("N") + "&amp;";
        QTest::newRow("declaration not first") << " <?xml version=\"1.0\"?>" + withName("N");
        QTest::newRow("declaration without version") << "<?xml encoding=\"UTF-8\"?>" + withName("N");
        QTest::newRow("upper-case declaration") << "<?XML version=\"1.0\"?>" + withName("N");
        QTest::newRow("unclosed CDATA") << QByteArray("<releases><![CDATA[ </releases>");
        QTest::newRow("DOCTYPE after the root") << withName("N") + "<!DOCTYPE releases>";
        QTest::newRow("UTF-8 bytes naming UTF-16") << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + withName("N");
        // utf16() copies the lone high surrogate unchanged, so the bytes hold a code unit that
        // cannot be decoded.
        QTest::newRow("UTF-16 with a lone surrogate") << utf16(u"<r><name>a"_s + QChar(0xD800) + u"</name></r>"_s);
        QTest::newRow("GBK byte that does not decode")
            << "<?xml version=\"1.0\" encoding=\"GBK\"?>" + withName("\x81\x30");

        // A character cut short at the very end: the decoder holds it back
        // for more bytes, and the list must not be used without it.
        QTest::newRow("UTF-16 ending in an odd byte") << utf16(QString::fromUtf8(withName("N"))) + "\n";
        QTest::newRow("UTF-16 ending in a high surrogate") << utf16(QString::fromUtf8(withName("N")) + QChar(0xD83D));
        QTest::newRow("UTF-16 big-endian ending in a high surrogate")
            << QByteArray("\xFE\xFF\0<\0r\0/\0>\xD8\x3D", 12);
        QTest::newRow("UTF-32 ending in three bytes")
            << utf32(QString::fromUtf8(withName("N"))) + QByteArray("\n\0\0", 3);
        QTest::newRow("UTF-32 value past U+10FFFF")
            << utf32(u"<r>"_s) + QByteArray("\0\0\x11\0", 4) + utf32(u"</r>"_s).mid(4);
        QTest::newRow("GBK ending in a lead byte")
            << "<?xml version=\"1.0\" encoding=\"GBK\"?>" + withName("\xC8\xFD") + "\xB9";
        QTest::newRow("Shift_JIS ending in a lead byte")
            << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + withName("N") + "\x82";
        QTest::newRow("GB18030 ending in three of four bytes")
            << "<?xml version=\"1.0\" encoding=\"GB18030\"?>" + withName("N") + "\x81\x30\x81";
    }

    void notLoaded()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        ReleaseList list;
        // A good list is loaded first, so the failing load must also discard what was loaded
        // before, not just start out empty.
        QVERIFY(list.load(writeFile(dir, u"good.xml"_s, trickyReleaseList())));
        QVERIFY(!list.load(writeFile(dir, u"3dsreleases.xml"_s, content)));
        QVERIFY(!list.isLoaded());
        QCOMPARE(list.find(u"0004000000030000"_s), ReleaseEntry());
        QCOMPARE(list.findByQuery(u"0004000000030000"_s), ReleaseEntry());
    }

    // Well-formed lists of every kind the check must let through, with the
    // name the parser then reads.
    void wellFormed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("references") << withName("&lt;&gt;&amp;&apos;&quot;&#x4E2D;&#20013;&#x1F600;&#9;x")
                                    << u"<>&'\"中中\U0001F600\tx"_s;
        QTest::newRow("multi-byte UTF-8, C1 and DEL")
            << withName("\xE4\xB8\x89\xF0\x9F\x98\x80\xC2\x85\x7F\xEF\xBF\xBD") << u"三\U0001F600\u0085\u007F\uFFFD"_s;
        QTest::newRow("byte-order mark and full declaration")
            << "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n" + withName("N") << u"N"_s;
        QTest::newRow("declaration naming utf8") << "<?xml version=\"1.0\" encoding=\"utf8\"?>" + withName("N")
                                                 << u"N"_s;
        QTest::newRow("DOCTYPE with internal subset, comments, instructions")
            << "<?xml version=\"1.0\"?><!-- a - b --><!DOCTYPE releases SYSTEM \"r.dtd\" [\n"
               "  <!ELEMENT releases ANY> <!-- ']' > --> <?pi ]>?> <!ENTITY e \"]>\"> %p;\n]>"
               "<?xml-stylesheet href=\"s\"?>"
                   + withName("<![CDATA[a]]b<&]]]><!---->c") + "<!-- end --><?end?>\n"
            << u"a]]b<&]c"_s;
        QTest::newRow("attributes, empty elements, nested markup")
            << QByteArray("<releases><release kind=\"a>b &amp; c\" other='\"/'><titleid>0004000000030000</titleid>"
                          "<x/><name>N<b>o</b></name><y a=\"1\" /></release><release/></releases>")
            << u"No"_s;
        // The root is well formed but holds no release, so the lookup gives an empty name.
        QTest::newRow("single empty root") << QByteArray("<releases/>") << QString();
        QTest::newRow("Latin-1") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + withName("\xE9\x85\xE9") << u"é\u0085é"_s;
        // No byte-order mark is written, so only the UTF-16 declaration and the byte layout tell
        // the reader how to decode.
        QTest::newRow("UTF-16 without byte-order mark")
            << utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_s + QString::fromUtf8(withName("三")), false) << u"三"_s;
        QTest::newRow("UTF-32 with byte-order mark") << utf32(QString::fromUtf8(withName("\xF0\x9F\x98\x80")))
                                                     << u"\U0001F600"_s;
    }

    void wellFormed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QTemporaryDir dir;
        ReleaseList list;
        QVERIFY(list.load(writeFile(dir, u"3dsreleases.xml"_s, content)));
        QCOMPARE(list.find(u"0004000000030000"_s).name, name);
        QCOMPARE(list.findByQuery(u"0004000000030000"_s).name, name);
    }

    void missingFileOrFolder()
    {
        QTemporaryDir dir;
        ReleaseList list;
        // Both a missing file and a folder path must fail to load.
        QVERIFY(!list.load(dir.filePath(u"3dsreleases.xml"_s)));
        QVERIFY(!list.load(dir.path()));
        QVERIFY(!list.isLoaded());
        QCOMPARE(list.find(QString()), ReleaseEntry());
    }

    void utf16Document()
    {
        QTemporaryDir dir;
        const QString text = u"<r><release><titleid>0004000000030000</titleid><name>三国</name></release></r>"_s;
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        ReleaseList list;
        QVERIFY(list.load(writeFile(dir, u"u16.xml"_s, bytes)));
        QCOMPARE(list.find(u"0004000000030000"_s).name, u"三国"_s);
    }

    // The encoding the declaration names is honoured, as an XML reader does.
    void declaredEncoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("name");
        const QByteArray body = "<releases><release><titleid>0004000000030000</titleid><name>Pok\xE9mon</name>"
                                "</release></releases>";
        QTest::newRow("windows-1252") << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + body << true
                                      << u"Pokémon"_s;
        QTest::newRow("single quotes, upper case")
            << "<?xml version='1.0' encoding='WINDOWS-1252' standalone='yes'?>" + body << true << u"Pokémon"_s;
        QTest::newRow("latin1 stays with the parser") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body
                                                      << true << u"Pokémon"_s;
        QTest::newRow("GBK") << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><r><release>"
                                           "<titleid>0004000000030000</titleid><name>\xC8\xFD\xB9\xFA</name>"
                                           "</release></r>")
                             << true << u"三国"_s;
        // An encoding name no decoder knows makes the load fail, and both lookups then return an
        // empty name.
        QTest::newRow("unknown encoding") << "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>" + body << false
                                          << QString();
    }

    void declaredEncoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(QString, name);
        QTemporaryDir dir;
        ReleaseList list;
        QCOMPARE(list.load(writeFile(dir, u"3dsreleases.xml"_s, content)), loaded);
        QCOMPARE(list.find(u"0004000000030000"_s).name, name);
        QCOMPARE(list.findByQuery(u"0004000000030000"_s).name, name);
    }

    // A list longer than the pieces it is decoded in, with a character
    // across every boundary: each is decoded whole, in every encoding.
    void decodedAcrossPieces_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        for (const char *encoding : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "GBK", "GB18030", "Shift_JIS"})
            QTest::newRow(encoding) << QByteArray(encoding);
    }

    void decodedAcrossPieces()
    {
        QFETCH(QByteArray, encoding);
        // Names of changing length shift the characters across every
        // offset of a piece.
        const QString name = encoding.startsWith("UTF") ? u"三\U0001F600x"_s : u"三国x"_s;
        QString text = u"<?xml version=\"1.0\" encoding=\"%1\"?><r>"_s.arg(QString::fromLatin1(encoding));
        int releases = 0;
        // Releases are added until the text reaches 1,200,000 characters.
        while (text.size() < 1200 * 1000) {
            ++releases;
            text += u"<release><titleid>%1</titleid><name>%2</name></release>"_s.arg(generatedTitleId(releases),
                                                                                   name.repeated(releases % 7 + 1));
        }
        text += u"</r>"_s;
        // WriteBom asks the encoder to put a byte-order mark in front where the encoding has one.
        QStringEncoder encoder(encoding.constData(), QStringEncoder::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(text);
        QVERIFY(!encoder.hasError());
        QTemporaryDir dir;
        ReleaseList list;
        QVERIFY(list.load(writeFile(dir, u"3dsreleases.xml"_s, bytes)));
        for (int i = 1; i <= releases; ++i) {
            // QFAIL with the release number keeps the output short on failure instead of comparing
            // long name strings.
            if (list.find(generatedTitleId(i)).name != name.repeated(i % 7 + 1))
                QFAIL(qPrintable(u"release %1"_s.arg(i)));
        }
    }

    void generatedList()
    {
        constexpr int count = 20000;
        QTemporaryDir dir;
        ReleaseList list;
        QVERIFY(list.load(writeFile(dir, u"3dsreleases.xml"_s, generatedReleaseList(count))));
        // The probes cover both ends and the middle of the 20000 generated releases.
        for (int i : {1, 2, 9999, 10000, 19999, count}) {
            const QString titleId = generatedTitleId(i);
            const ReleaseEntry found = list.find(titleId);
            QCOMPARE(found.name, u"Game "_s + QString::number(i));
            // The generated id is expected in its padded form, the same way padReleaseNumber pads
            // it.
            QCOMPARE(found.id, ReleaseList::padReleaseNumber(QString::number(i)));
            QCOMPARE(found.releaseName, u"Game."_s + QString::number(i) + u"-GRP"_s);
            QCOMPARE(list.findByQuery(titleId), found);
        }
        // A title ID the test expects no generated release to carry must give an empty entry.
        QCOMPARE(list.find(u"0004000000FFFFFF"_s), ReleaseEntry());
    }
};

// The test runs without a GUI application object, since ReleaseList needs no widgets.
QTEST_GUILESS_MAIN(TestReleaseList)
#include "tst_releaselist.moc"
