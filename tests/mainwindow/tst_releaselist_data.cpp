/*
 * Builds XML release lists for tests: a generated list of any size whose entries follow one fixed
 * pattern, and a hand-written list of awkward cases. The generated Title IDs come from
 * generatedTitleId, so a test can compute the Title ID it expects for release i without parsing
 * the list.
 */
#include "tst_releaselist_data.h"

QString generatedTitleId(int index)
{
    // Pads the index in hexadecimal to eight upper-case digits after the fixed high half, so index
    // 255 gives 00040000000000FF.
    return QStringLiteral("00040000") + QString::number(index, 16).rightJustified(8, u'0').toUpper();
}

QByteArray generatedReleaseList(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<releases>\n";
    // Each release sits on its own line. Only id, name, serial, file name, release name and Title
    // ID vary with i. A count of zero or less yields an empty releases element.
    for (int i = 1; i <= count; ++i) {
        const QByteArray id = QByteArray::number(i);
        xml += "<release><id>" + id + "</id><name>Game " + id + "</name><publisher>Publisher</publisher>"
               "<region>EUR</region><languages>en,fr,de</languages><group>Group</group>"
               "<imagesize>1024</imagesize><serial>CTR-P-" + id + "</serial><titleid>"
               + generatedTitleId(i).toUtf8() + "</titleid><imgcrc>ABCDEF01</imgcrc><filename>game-"
               + id + "</filename><releasename>Game." + id + "-GRP</releasename>"
               "<trimmedsize>1000</trimmedsize><firmware>1</firmware><type>1</type><card>1</card></release>\n";
    }
    return xml + "</releases>\n";
}

// Releases that a plain scan of the document would answer differently
// from the query: duplicates, nesting, text split by comments, CDATA,
// quotes, several titleid children, whitespace.
QByteArray trickyReleaseList()
{
    // A raw string keeps the quotes, comments, CDATA and character references exactly as written.
    // Releases 7 and 8 share one Title ID, and the last release places its id after a name that
    // holds only a comment.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<releases>
  <release><id>7</id><titleid>0004000000030000</titleid><serial>CTR-P-AAAA</serial><name>First</name>
    <releasename>First.Release-GRP</releasename><publisher>Pub</publisher><region>EUR</region></release>
  <release><id>8</id><titleid>0004000000030000</titleid><name>Duplicate</name></release>
  <group><release><id>9</id><titleid>00040000000A0000</titleid><name>Nested</name></release></group>
  <release><id>12345</id><titleid>0004000000040000</titleid></release>
  <release><id></id><titleid> 0004000000050000 </titleid><name>Spaced</name></release>
  <release><id>1</id><titleid>0004000000060000</titleid><titleid>0004000000070000</titleid><name>TwoIds</name></release>
  <release><titleid>00040000<!-- split -->00080000</titleid><name>Split</name></release>
  <release><titleid><![CDATA[0004000000090000]]></titleid><name>  Trimmed name
  </name></release>
  <release><titleid><b>0004</b>0000000B0000</titleid><name>Mixed <i>markup</i></name></release>
  <release><titleid>a"b</titleid><name>Quote</name></release>
  <release><titleid>a'b"c</titleid><name>BothQuotes</name></release>
  <release><titleid></titleid><name>EmptyId</name></release>
  <release><titleid>   </titleid><name>BlankId</name></release>
  <release><name>NoTitleId</name></release>
  <release><titleid>&#x4E2D;&amp;</titleid><name>Escaped</name></release>
  <releasex><titleid>000400000000C000</titleid><name>WrongName</name></releasex>
  <release><titleid>000400000000D000</titleid><name><!-- nothing --></name><id>42</id></release>
</releases>
)";
}

