/*
 * Checks TEncoder's stages at level L. They are mode and option detection, data codewords with
 * count field, terminator and pads, capacity limits, block splitting, interleaving with
 * error-correction bytes, and TBitArray packing. Expected codewords are written as hex and
 * compared with only the leading data codewords, so a row may check just a prefix.
 */
#include <QTest>

#include "qrcode/QRCodeEncoder.h"
#include "qrcode/QRCodeGenerator.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Every encoding in this file uses level L.
std::optional<TEncodedData> encode(const QString &text, int option)
{
    return TEncoder::EncodeData(text, option, TErrorCorrectionLevel::L());
}

// Pad codewords EC 11 EC ... of the given count, as hex.
QByteArray pads(int count)
{
    QByteArray hex;
    for (int i = 0; i < count; ++i)
        hex += i % 2 == 0 ? "ec" : "11";
    return hex;
}

} // namespace

class TestQRCodeEncoder : public QObject
{
    Q_OBJECT

private slots:
    // Mode, option after detection, count field and data codewords (the
    // leading ones when the row gives fewer).
    void dataCodewords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("usedOption");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("codewords");

        const int numeric = int(TMode::qmNumeric);
        const int alphanumeric = int(TMode::qmAlphanumeric);
        const int byte = int(TMode::qmByte);
        QTest::newRow("01234567") << u"01234567"_s << 0 << numeric << 0 << 8
                                  << QByteArray("10200c566180" + pads(13));
        QTest::newRow("empty text") << QString() << 0 << byte << 4 << 3 << QByteArray("403efbbbf0" + pads(14));
        // A0 as 45 * 10 + 0 in 11 bits, B as 11 in 6 bits.
        QTest::newRow("A0B") << u"A0B"_s << 0 << alphanumeric << 0 << 3 << QByteArray("2019c22c00" + pads(14));
        QTest::newRow("lower-case letters") << u"hello"_s << 0 << byte << 3 << 5 << QByteArray("40568656c6c6f0");
        QTest::newRow("latin-1 e-acute") << u"hello\u00e9"_s << 0 << byte << 3 << 6 << QByteArray("40668656c6c6fe90");
        QTest::newRow("chinese character") << u"\u4e2d"_s << 0 << byte << 4 << 6 << QByteArray("406efbbbfe4b8ad0");
        QTest::newRow("utf-8 alone") << u"\u4e2d"_s << 5 << byte << 5 << 3 << QByteArray("403e4b8ad0");
        QTest::newRow("forced numeric drops letters") << u"12a3"_s << 1 << numeric << 1 << 3 << QByteArray("100c7b");
        QTest::newRow("forced alphanumeric drops lower case") << u"ab"_s << 2 << alphanumeric << 2 << 0
                                                              << QByteArray("200000" + pads(16));
        QTest::newRow("forced latin-1 drops wide") << u"\u4e2d"_s << 3 << byte << 3 << 0 << QByteArray("4000" + pads(17));
        QTest::newRow("mixed case is bytes") << u"Ab"_s << 0 << byte << 3 << 2 << QByteArray("40241620");
        QTest::newRow("digits and letters") << u"3DS"_s << 0 << alphanumeric << 0 << 3 << QByteArray("20");
        // 41 nines leave one bit of version 1: a one-bit terminator, no pad.
        QTest::newRow("one bit left") << QString(41, u'9') << 0 << numeric << 0 << 41 << QByteArray();
    }

    // Every row fits version 1 at L: 19 data codewords, and 26 once the error-correction codewords
    // are added. Only the first codewords.size()/2 data codewords are compared, so an empty
    // expected string checks the header fields alone.
    void dataCodewords()
    {
        QFETCH(QString, text);
        QFETCH(int, option);
        QFETCH(int, mode);
        QFETCH(int, usedOption);
        QFETCH(int, count);
        QFETCH(QByteArray, codewords);

        const std::optional<TEncodedData> encoded = encode(text, option);
        QVERIFY(encoded.has_value());
        QCOMPARE(int(encoded->Mode), mode);
        QCOMPARE(encoded->Option, usedOption);
        QCOMPARE(encoded->CharCount, count);
        QCOMPARE(encoded->Version, 1);
        QCOMPARE(encoded->DataCodewords.size(), 19);
        QCOMPARE(encoded->FinalCodewords.size(), 26);
        QCOMPARE(encoded->DataCodewords.left(codewords.size() / 2).toHex(), codewords);
    }

    void shortTerminator()
    {
        // 41 digits: 4 + 10 + 13 * 10 + 7 = 151 bits of 152; the last byte
        // is the final pair 99 (1100011) and a single terminator bit.
        const std::optional<TEncodedData> oneBit = encode(QString(41, u'9'), 0);
        QCOMPARE(quint8(oneBit->DataCodewords.back()), quint8(0xC6));
        // 40 digits: 148 bits, the full terminator fills the last byte.
        const std::optional<TEncodedData> fourBits = encode(QString(40, u'9'), 0);
        // 40 digits make 4 + 10 + 13 * 10 + 4 = 148 bits, the last 4 for the lone final digit.
        // Four terminator bits then make exactly 152, leaving no room for pads.
        QCOMPARE(quint8(fourBits->DataCodewords.back()), quint8(0x90));
    }

    // The count field widens from versions 10 and 27 on.
    void countWidths_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("leading");
        QTest::newRow("10 bits") << 8 << 1 << QByteArray("1020");
        QTest::newRow("12 bits at version 10") << 600 << 10 << QByteArray("1258"); // 0001 001001011000
        QTest::newRow("14 bits at version 27") << 3400 << 27 << QByteArray("1352"); // 0001 00110101001000
    }

    // The text is all '0', so the version depends on the count alone. The first two codewords hold
    // the 4-bit mode and the start of the count field.
    void countWidths()
    {
        QFETCH(int, digits);
        QFETCH(int, version);
        QFETCH(QByteArray, leading);
        const std::optional<TEncodedData> encoded = encode(QString(digits, u'0'), 0);
        QVERIFY(encoded.has_value());
        QCOMPARE(encoded->Version, version);
        QCOMPARE(encoded->DataCodewords.left(2).toHex(), leading);
    }

    void capacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("fits");
        QTest::newRow("7089 digits") << QString(7089, u'7') << 0 << true;
        QTest::newRow("7090 digits") << QString(7090, u'7') << 0 << false;
        QTest::newRow("4296 alphanumeric") << QString(4296, u'Q') << 0 << true;
        QTest::newRow("4297 alphanumeric") << QString(4297, u'Q') << 0 << false;
        QTest::newRow("2953 bytes") << QString(2953, u'q') << 0 << true;
        QTest::newRow("2954 bytes") << QString(2954, u'q') << 0 << false;
        QTest::newRow("2950 bytes with prefix") << QString(2950, u'q') << 4 << true;
        QTest::newRow("2951 bytes with prefix") << QString(2951, u'q') << 4 << false;
        QTest::newRow("2953 bytes of utf-8") << QString(2953, u'q') << 5 << true;
        QTest::newRow("1 million digits") << QString(1000000, u'1') << 0 << false;
        QTest::newRow("dropped characters do not count") << QString(8000, u'x') + QString(7089, u'1') << 1 << true;
    }

    // Rows sit on either side of the version 40 limits. The last length that fits must land in
    // version 40, and one more must return no value rather than a shortened symbol. With option 1,
    // dropped letters don't use capacity.
    void capacity()
    {
        QFETCH(QString, text);
        QFETCH(int, option);
        QFETCH(bool, fits);
        const std::optional<TEncodedData> encoded = encode(text, option);
        QCOMPARE(encoded.has_value(), fits);
        if (fits)
            QCOMPARE(encoded->Version, 40);
    }

    // The arguments are total codewords, data codewords, block count and block index. Version 5 L
    // is one block with 134 - 108 = 26 EC codewords. Version 10 L splits 274 = 68 + 68 + 69 + 69,
    // and each block gets (346 - 274) / 4 = 18 EC codewords.
    void blockSizes()
    {
        const TEncoder::TBlockSizes v5 = TEncoder::GetBlockSizes(134, 108, 1, 0);
        QCOMPARE(v5.DataCodewords, 108);
        QCOMPARE(v5.ECCodewords, 26);
        const int v10Data[] = {68, 68, 69, 69};
        for (int i = 0; i < 4; ++i) {
            const TEncoder::TBlockSizes v10 = TEncoder::GetBlockSizes(346, 274, 4, i);
            QCOMPARE(v10.DataCodewords, v10Data[i]);
            QCOMPARE(v10.ECCodewords, 18);
        }
    }

    // Version 10 at level L: data codewords p of blocks 0 to 3 in turn, the
    // longer blocks' last ones at the end, then the error-correction
    // codewords in the same order.
    void interleavingOfVersion10()
    {
        // Data codeword i holds i mod 256, so each output byte shows where it came from.
        TBitArray bits;
        for (int i = 0; i < 274; ++i)
            bits.AppendBits(quint32(i & 0xFF), 8);
        const QByteArray out = TEncoder::InterleaveBlocks(bits, 346, 274, 4);
        QCOMPARE(out.size(), 346);

        // Where each block starts in the data stream: blocks of 68, 68, 69 and 69 begin at 0, 68,
        // 136 and 205.
        const int starts[] = {0, 68, 136, 205};
        // The first 68 rounds take one codeword from each block in turn and fill out[0..271].
        for (int p = 0; p < 68; ++p) {
            for (int b = 0; b < 4; ++b)
                QCOMPARE(quint8(out[4 * p + b]), quint8((starts[b] + p) & 0xFF));
        }
        // The two longer blocks each add a 69th codeword: 136 + 68 = 204 from block 2, then 205 +
        // 68 = 273 from block 3.
        QCOMPARE(quint8(out[272]), quint8(204));
        QCOMPARE(quint8(out[273]), quint8(273 & 0xFF));

        QList<QByteArray> ec;
        for (int b = 0; b < 4; ++b) {
            std::vector<quint8> block;
            for (int i = 0; i < (b < 2 ? 68 : 69); ++i)
                block.push_back(quint8((starts[b] + i) & 0xFF));
            // The EC codewords are recomputed from the same per-block data, so this checks where
            // they are placed, not their values.
            ec.append(TEncoder::ComputeECBytes(block, 18));
        }
        // EC codewords follow the 274 data codewords, interleaved in the same block order.
        for (int p = 0; p < 18; ++p) {
            for (int b = 0; b < 4; ++b)
                QCOMPARE(out[274 + 4 * p + b], ec[b][p]);
        }
    }

    // One block means no interleaving: the final codewords are the data followed directly by its
    // 26 EC codewords.
    void versionFiveIsOneBlock()
    {
        // 100 bytes need version 5 (106 bytes at most): one block of 108.
        const std::optional<TEncodedData> encoded = encode(QString(100, u'z'), 0);
        QCOMPARE(encoded->Version, 5);
        const QByteArray data = encoded->DataCodewords;
        QCOMPARE(encoded->FinalCodewords.left(108), data);
        const std::vector<quint8> block(data.cbegin(), data.cend());
        QCOMPARE(encoded->FinalCodewords.mid(108), TEncoder::ComputeECBytes(block, 26));
    }

    // Bits pack most significant first: 101, 1, then 32 ones give 1011 1111 = 0xBF and three bytes
    // of 0xFF. The last four ones are padded with zeros to 0xF0. A zero-length append adds
    // nothing, so the size is 36 bits in 5 bytes.
    void bitArray()
    {
        TBitArray bits;
        bits.AppendBits(0x5, 3);
        bits.AppendBit(true);
        bits.AppendBits(0xFFFFFFFF, 32);
        bits.AppendBits(0x1, 0);
        QCOMPARE(bits.GetSize(), 36);
        QCOMPARE(bits.GetSizeInBytes(), 5);
        std::vector<quint8> out(5, 0);
        bits.ToBytes(0, out, 0, 5);
        QCOMPARE(out, (std::vector<quint8> {0xBF, 0xFF, 0xFF, 0xFF, 0xF0}));
    }
};

QTEST_GUILESS_MAIN(TestQRCodeEncoder)
#include "tst_qrcodeencoder.moc"
