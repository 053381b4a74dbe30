/*
 * Draws symbols and reads them back with zbar through decodeModules, then compares the decoded
 * UTF-8 with the expected text. Symbols come from three paths: TQRCodeGenerator,
 * TMatrixUtil::BuildMatrix with a forced mask, and TEncoder::EncodeContent. The rows cover each
 * encoding option and mode, every mask, and every version at every error-correction level.
 */
#include <QTest>

#include "ZbarReader.h"
#include "qrcode/QRCodeEncoder.h"
#include "qrcode/QRCodeGenerator.h"

using namespace Qt::Literals::StringLiterals;

// Lets TQRCodeEncoding values sit in QTest data columns.
Q_DECLARE_METATYPE(TQRCodeEncoding)

namespace {

// A light margin of four modules around bare matrices, the same width the generator's Rows() is
// checked against below.
constexpr int QuietZone = 4;
constexpr int Scale = 3;

// Appends whole copies of unit and then cuts the text to exactly length characters; e.g.
// "abcdefghij" with length 154 gives 15 copies plus "abcd".
QString repeated(const QString &unit, int length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// A URL list as the install windows build it: one line per file.
QString urlList(int lines)
{
    // Each line carries its own index and ends in a newline, so no two lines are equal.
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += u"http://192.168.1.100:8080/Pok%C3%A9mon%20Ultra%20Moon%20%28EUR%29%20"_s
            + QString::number(i) + u".cia\n"_s;
    }
    return text;
}

// Side of a symbol in modules: version 1 gives 21, version 2 gives 25, version 40 gives 177.
int dimension(int version)
{
    return 17 + 4 * version;
}

// Wraps a bare matrix in a QuietZone margin: the predicate shifts row and column back by the
// margin, and any cell outside the matrix reads as light. Only cells equal to 1 count as dark.
QList<QByteArray> decodeMatrix(const TByteMatrix &matrix)
{
    return decodeModules(
        matrix.Width() + 2 * QuietZone,
        [&](int row, int column) {
            const int x = column - QuietZone;
            const int y = row - QuietZone;
            // TByteMatrix::Get takes the column first, so the predicate's (row, column) becomes
            // Get(x, y).
            return x >= 0 && y >= 0 && x < matrix.Width() && y < matrix.Height() && matrix.Get(x, y) == 1;
        },
        Scale);
}

} // namespace

class TestQRCodeDecode : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input text, the encoding option, the version the symbol must reach and
    // the text zbar must return. Forced modes drop characters they cannot hold, so expected can be
    // shorter; e.g. "Hello World" in alphanumeric leaves "H W".
    void decodesWhatWeDraw_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TQRCodeEncoding>("encoding");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("expected");

        const QString latin1 = u"Gr\u00fc\u00dfe aus K\u00f6ln: caf\u00e9, \u00c6r\u00f8, \u00bd \u00a9"_s;
        const QString chinese = u"\u4e2d\u6587\u6807\u9898 \u30bc\u30eb\u30c0 3DS"_s;
        QTest::newRow("empty text, option 4") << QString() << qrUTF8NoBOM << 1 << QString();
        QTest::newRow("numeric v1") << u"01234567"_s << qrAuto << 1 << u"01234567"_s;
        QTest::newRow("alphanumeric v1") << u"HELLO WORLD $%*+-./:"_s << qrAuto << 1 << u"HELLO WORLD $%*+-./:"_s;
        QTest::newRow("latin-1 bytes") << latin1 << qrAuto << 2 << latin1;
        QTest::newRow("utf-8 with prefix") << chinese << qrAuto << 2 << chinese;
        QTest::newRow("utf-8 alone") << chinese << qrUTF8BOM << 2 << chinese;
        QTest::newRow("forced numeric") << u"12a3 45"_s << qrNumeric << 1 << u"12345"_s;
        QTest::newRow("forced alphanumeric") << u"Hello World"_s << qrAlphanumeric << 1 << u"H W"_s;
        QTest::newRow("forced latin-1") << u"caf\u00e9 \u4e2d"_s << qrISO88591 << 1 << u"caf\u00e9 "_s;
        QTest::newRow("url list 1 line") << urlList(1) << qrAuto << 4 << urlList(1);
        QTest::newRow("url list 20 lines") << urlList(20) << qrAuto << 28 << urlList(20);
        QTest::newRow("bytes v7") << repeated(u"abcdefghij"_s, 154) << qrAuto << 7 << repeated(u"abcdefghij"_s, 154);
        QTest::newRow("bytes v10") << repeated(u"qrcode "_s, 271) << qrAuto << 10 << repeated(u"qrcode "_s, 271);
        QTest::newRow("bytes v27 full") << repeated(u"sorvane"_s, 1465) << qrAuto << 27 << repeated(u"sorvane"_s, 1465);
        QTest::newRow("numeric v40 full") << repeated(u"3141592653"_s, 7089) << qrAuto << 40 << repeated(u"3141592653"_s, 7089);
        QTest::newRow("alphanumeric v40 full") << repeated(u"FBI 2.4.3 "_s, 4296) << qrAuto << 40 << repeated(u"FBI 2.4.3 "_s, 4296);
        QTest::newRow("bytes v40 full") << repeated(u"the quick brown fox "_s, 2953) << qrAuto << 40 << repeated(u"the quick brown fox "_s, 2953);
        QTest::newRow("latin-1 v40 full") << repeated(latin1, 2953) << qrAuto << 40 << repeated(latin1, 2953);
    }

    // The generator's side must equal the version's dimension plus both margins (version 2: 25 + 8
    // = 33). Exactly one symbol must then be decoded, and its UTF-8 must match expected.
    void decodesWhatWeDraw()
    {
        QFETCH(QString, text);
        QFETCH(TQRCodeEncoding, encoding);
        QFETCH(int, version);
        QFETCH(QString, expected);

        TQRCodeGenerator generator;
        generator.SetEncoding(encoding);
        generator.SetData(text);
        QCOMPARE(generator.Rows(), dimension(version) + 2 * QuietZone);

        const QList<QByteArray> decoded = decodeModules(
            generator.Rows(), [&](int row, int column) { return generator.IsBlack(row, column); }, Scale);
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(QString::fromUtf8(decoded.first()), expected);
    }

    // Each mask with its format information, whichever the penalty picks.
    void everyMask_data()
    {
        QTest::addColumn<int>("mask");
        for (int mask = 0; mask < 8; ++mask)
            QTest::addRow("mask %d", mask) << mask;
    }

    // Skips mask selection: the same level-L codewords are placed once with each mask, so every
    // mask together with its format bits must decode to the original text.
    void everyMask()
    {
        QFETCH(int, mask);
        const QString text = u"http://10.0.0.2:8080/Mario%20Kart%207.cia\n"_s;
        const std::optional<TEncodedData> encoded = TEncoder::EncodeData(text, qrAuto, TErrorCorrectionLevel::L());
        QVERIFY(encoded.has_value());
        // BuildMatrix fills a matrix that the caller sizes from the encoded version.
        const int width = dimension(encoded->Version);
        TByteMatrix matrix(width, width);
        const QByteArray &cw = encoded->FinalCodewords;
        // QByteArray stores char, so the bytes are reinterpreted as unsigned for the span.
        TMatrixUtil::BuildMatrix(
            std::span<const quint8>(reinterpret_cast<const quint8 *>(cw.constData()), size_t(cw.size())),
            TErrorCorrectionLevel::L(), encoded->Version, mask, matrix);
        QCOMPARE(decodeMatrix(matrix), QList<QByteArray> {text.toUtf8()});
    }

    // Every version at every level, so that each row of the block table and
    // of the alignment table is read back by a real decoder.
    void everyVersionAndLevel_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("level");
        const char *names[] = {"L", "M", "Q", "H"};
        for (int v = 1; v <= 40; ++v) {
            for (int level = 0; level < 4; ++level)
                QTest::addRow("v%d %s", v, names[level]) << v << level;
        }
    }

    // Fills each version to capacity so the encoder cannot pick a smaller one. It then checks the
    // version chosen and the decoded text.
    void everyVersionAndLevel()
    {
        QFETCH(int, version);
        QFETCH(int, level);
        const TErrorCorrectionLevel levels[] = {TErrorCorrectionLevel::L(), TErrorCorrectionLevel::M(),
                                                TErrorCorrectionLevel::Q(), TErrorCorrectionLevel::H()};
        const TErrorCorrectionLevel ecLevel = levels[level];

        // As many bytes as the version holds: mode and count take 12 bits
        // below version 10 and 20 bits from there on.
        const int dataCodewords = TVersion::GetVersionForNumber(version)->GetDataCodewords(ecLevel);
        // Version 1 at L has 19 data codewords, which leaves 17 characters: 12 + 17 * 8 = 148 bits
        // of 152.
        const int length = dataCodewords - (version < 10 ? 2 : 3);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + (i * 7 + version) % 26);

        TQRCode record;
        // EncodeContent chooses the version and the mask itself and writes them into record.
        TEncoder::EncodeContent(text, qrISO88591, ecLevel, record);
        QVERIFY(record.Matrix.has_value());
        QCOMPARE(record.Version, version);
        QCOMPARE(decodeMatrix(*record.Matrix), QList<QByteArray> {text.toUtf8()});
    }
};

QTEST_GUILESS_MAIN(TestQRCodeDecode)
#include "tst_qrcodedecode.moc"
