/*
 * Feeds byte arrays to XmlCheck::isWellFormed and compares its verdict with the expected one. The
 * documents table covers what may surround the root, the XML declaration, comments, instructions,
 * CDATA, character and entity references, allowed bytes, UTF-8 sequences, DOCTYPE forms and
 * repeated attribute names. largeShapes grows nesting, names, values, comments and references to
 * 200000 repeats that must still pass. checkAtEveryOffset slides small good and bad pieces through
 * every position of the check's 16-byte blocks. Each data function only fills rows, and the slot
 * of the same name fetches them.
 */
#include <QTest>

#include "mainwindow/XmlCheck.h"

namespace {

// A tag <t .../> with `count` attributes a0, a1, ... and, when `again` is
// not negative, attribute `again` once more at the end.
QByteArray manyAttributes(int count, int again)
{
    // For count 2 and again 0 this builds <t a0='' a1='' a0=''/>.
    QByteArray tag = "<t";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=''";
    // A negative again adds nothing, so every name in the tag then differs.
    if (again >= 0)
        tag += " a" + QByteArray::number(again) + "=''";
    return tag + "/>";
}

} // namespace

class TestXmlCheck : public QObject
{
    Q_OBJECT

private slots:
    void documents_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("empty element") << QByteArray("<r/>") << true;
        QTest::newRow("empty document") << QByteArray() << false;
        // A byte-order mark alone still leaves no root element.
        QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("two roots") << QByteArray("<r/><r/>") << false;
        QTest::newRow("unclosed root") << QByteArray("<r>") << false;
        QTest::newRow("end tag first") << QByteArray("</r>") << false;
        QTest::newRow("white space and markup around the root")
            << QByteArray("\r\n<?pi x?><!-- c --><!DOCTYPE r><r/> <!-- d --><?e?>\n") << true;
        QTest::newRow("second DOCTYPE") << QByteArray("<!DOCTYPE r><!DOCTYPE r><r/>") << false;
        QTest::newRow("CDATA outside the root") << QByteArray("<![CDATA[x]]><r/>") << false;
        QTest::newRow("declaration") << QByteArray("<?xml version='1.1' encoding='GBK' standalone='no'?><r/>")
                                     << true;
        // Version 1.1 passes in the row above, while 2.0 fails.
        QTest::newRow("declaration version 2.0") << QByteArray("<?xml version='2.0'?><r/>") << false;
        // The declaration may stand only at the very start, while an instruction whose name merely
        // begins with xml is an ordinary one.
        QTest::newRow("declaration after a comment") << QByteArray("<!----><?xml version='1.0'?><r/>") << false;
        QTest::newRow("instruction named xml inside") << QByteArray("<r><?xml version='1.0'?></r>") << false;
        QTest::newRow("instruction named xml-stylesheet") << QByteArray("<?xml-stylesheet a?><r/>") << true;
        QTest::newRow("unclosed comment") << QByteArray("<r><!-- x</r>") << false;
        // The two hyphens before > make -- inside the comment, which is not allowed.
        QTest::newRow("comment ending --->") << QByteArray("<r><!-- x ---></r>") << false;
        QTest::newRow("unclosed instruction") << QByteArray("<r><?p x</r>") << false;
        // The section ends at the first ]]>, so the brackets before it are its content.
        QTest::newRow("CDATA of brackets") << QByteArray("<r><![CDATA[]]]]]]]></r>") << true;
        // &#9; is a tab, and U+10FFFF and U+E000 are allowed characters, unlike U+FFFF in the next
        // row.
        QTest::newRow("character references") << QByteArray("<r>&#9;&#x10FFFF;&#xE000;</r>") << true;
        QTest::newRow("reference to U+FFFF") << QByteArray("<r>&#xFFFF;</r>") << false;
        QTest::newRow("empty reference") << QByteArray("<r>&#;</r>") << false;
        QTest::newRow("bare ampersand") << QByteArray("<r>a & b</r>") << false;
        QTest::newRow("references in an attribute") << QByteArray("<r a='&amp;&#60;'/>") << true;
        // Tab, line feed and carriage return are allowed in text and attribute values, unlike the
        // control byte in the next row.
        QTest::newRow("tab, line feed, carriage return") << QByteArray("<r a='\t'>\t\n\r</r>") << true;
        QTest::newRow("control byte in an attribute") << QByteArray("<r a='\x1F'/>") << false;
        QTest::newRow("four-byte character") << QByteArray("<r>\xF0\x9F\x98\x80</r>") << true;
        // A multi-byte sequence must be complete, whether at the end of input or inside a name.
        QTest::newRow("cut character at the end") << QByteArray("<r/>\xE4\xB8") << false;
        QTest::newRow("cut character in a name") << QByteArray("<r\xE4\xB8/>") << false;
        QTest::newRow("DOCTYPE with a public id") << QByteArray("<!DOCTYPE r PUBLIC \"-//A//B\" \"r.dtd\"><r/>")
                                                  << true;
        // A brace is not among the characters a public id may hold.
        QTest::newRow("DOCTYPE public id with a brace")
            << QByteArray("<!DOCTYPE r PUBLIC \"a{b\" \"r.dtd\"><r/>") << false;
        QTest::newRow("unclosed internal subset") << QByteArray("<!DOCTYPE r [<!ELEMENT r ANY>") << false;

        // An attribute name twice in one tag is found however many
        // attributes the tag has (a few are compared one by one, more
        // through a hash set), and the same names in the next tag are no
        // repeat.
        for (const int count : {1, 8, 9, 100, 100000}) {
            QTest::addRow("%d attributes, all different", count) << "<r>" + manyAttributes(count, -1) + "</r>" << true;
            QTest::addRow("%d attributes, first again", count) << "<r>" + manyAttributes(count, 0) + "</r>" << false;
            // count - 1 repeats the last name; for count 1 that is a0, which is also the first.
            QTest::addRow("%d attributes, last again", count)
                << "<r>" + manyAttributes(count, count - 1) + "</r>" << false;
            QTest::addRow("%d attributes, then the same tag", count)
                << "<r>" + manyAttributes(count, -1).repeated(2) + "</r>" << true;
            // The second tag is <t a0='' a1='' a1=''/>: its names overlap the first tag's, but
            // only its own repeat of a1 counts.
            QTest::addRow("%d attributes, then a tag with a repeat", count)
                << "<r>" + manyAttributes(count, -1) + manyAttributes(2, 1) + "</r>" << false;
        }
        // Names are compared case by case and with any prefix kept, so a and A, or p:a and a, are
        // different names.
        QTest::newRow("names differing in case") << QByteArray("<r a='1' A='2'/>") << true;
        QTest::newRow("prefixed and plain") << QByteArray("<r p:a='1' a='2'/>") << true;
        // Blanks around = still leave two attributes named a, so the repeat is found.
        QTest::newRow("blanks around =") << QByteArray("<r a = '1' b\n=\n\"2\" a\t=\t'3'/>") << false;
        QTest::newRow("names beyond ASCII") << QByteArray("<r \xE4\xB8\x89='1' \xE4\xB8\x89='2'/>") << false;
        QTest::newRow("value without a name") << QByteArray("<r '1'/>") << false;
    }

    void documents()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, wellFormed);
        QCOMPARE(XmlCheck::isWellFormed(xml), wellFormed);
    }

    // Shapes that stay well-formed however large they grow.
    void largeShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        constexpr int n = 200000;
        // 200000 open tags then 200000 close tags; the check must not fail at that depth.
        QTest::newRow("deep nesting") << QByteArray("<a>").repeated(n) + QByteArray("</a>").repeated(n);
        const QByteArray name(n, 'n');
        QTest::newRow("long names") << "<" + name + " " + name + "='v'></" + name + ">";
        QTest::newRow("long value") << "<r a='" + QByteArray(n, 'v') + "'/>";
        // Each hyphen is followed by a space, so -- never forms until the closing -->.
        QTest::newRow("long comment") << "<r><!--" + QByteArray("- ").repeated(n) + "--></r>";
        QTest::newRow("many references") << "<r>" + QByteArray("&amp;&#x4E2D;").repeated(n) + "</r>";
        QTest::newRow("long text beyond ASCII") << "<r>" + QByteArray("\xE4\xB8\x89").repeated(n) + "</r>";
    }

    void largeShapes()
    {
        QFETCH(QByteArray, xml);
        QVERIFY(XmlCheck::isWellFormed(xml));
    }

    // The check reads 16 bytes at a time: each fault is found, and each
    // well-formed piece passes, wherever it falls in such a block.
    void checkAtEveryOffset_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("reference") << QByteArray("&amp;") << true;
        QTest::newRow("three-byte character") << QByteArray("\xE4\xB8\x89") << true;
        QTest::newRow("comment") << QByteArray("<!-- > -->") << true;
        // ]]> and > are allowed inside attribute values, unlike ]]> in text.
        QTest::newRow("attributes") << QByteArray("<x a='&lt;]]>' b=\">\"/>") << true;
        QTest::newRow("line break") << QByteArray("\r\n") << true;
        QTest::newRow("control byte") << QByteArray("\x01") << false;
        QTest::newRow("undefined entity") << QByteArray("&nbsp;") << false;
        QTest::newRow("cut character") << QByteArray("\xE4\xB8") << false;
        QTest::newRow("]]> in text") << QByteArray("]]>") << false;
        QTest::newRow("< in an attribute") << QByteArray("<x a='<'/>") << false;
        QTest::newRow("duplicate attribute") << QByteArray("<x a='1' a='2'/>") << false;
        // </r> closes the root early, so the <r> after it starts a second root.
        QTest::newRow("second root") << QByteArray("</r><r>") << false;
    }

    void checkAtEveryOffset()
    {
        QFETCH(QByteArray, piece);
        QFETCH(bool, wellFormed);
        // Pad runs from 0 to 39 behind the 3-byte <r>, so the piece starts at every offset in more
        // than two 16-byte blocks; pad 13 puts it at byte 16, the start of a block. The filler
        // always totals 40 bytes.
        for (int pad = 0; pad < 40; ++pad) {
            const QByteArray xml = "<r>" + QByteArray(pad, 'a') + piece + QByteArray(40 - pad, 'b') + "</r>";
            // On failure the message shows the whole document that got the wrong verdict.
            QVERIFY2(XmlCheck::isWellFormed(xml) == wellFormed, xml.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestXmlCheck)
#include "tst_xmlcheck.moc"
