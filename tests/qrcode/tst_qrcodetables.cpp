/*
 * Unit tests that check the QR code tables and the Reed–Solomon code against known values and
 * against each other: version choice by bit count, the version records, agreement of the block
 * tables with the matrix layout, the mode and alphanumeric tables, GF(256) arithmetic, the
 * generator polynomial and the error-correction bytes. Three helpers support the Reed–Solomon
 * checks: one turns hex text into a byte vector, one runs the QR code encoder into an EC buffer of
 * a chosen size, and one evaluates a byte string as a polynomial. With these, a codeword can be
 * tested for vanishing at the generator's roots. Each `_data` function feeds rows to the test of
 * the same name, following the Qt Test convention.
 */
#include <QTest>

#include "qrcode/QRCodeEncoder.h"
#include "qrcode/QRCodeMatrix.h"
#include "qrcode/QRCodeTables.h"
#include "qrcode/ReedSolomon.h"

#include <vector>

namespace {

std::vector<quint8> bytes(const QByteArray &hex)
{
    // Decodes the hex text into bytes; for example "0102" gives {1, 2}.
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<quint8>(raw.cbegin(), raw.cend());
}

QByteArray ecBytes(const std::vector<quint8> &data, int count)
{
    // Encode receives this zero-filled buffer, and the tests pass the expected EC length as count.
    std::vector<quint8> ec(size_t(count), 0);
    TReedSolomonEncoder::QRCodeEncoder().Encode(data, ec);
    return QByteArray(reinterpret_cast<const char *>(ec.data()), qsizetype(ec.size()));
}

// Value of the polynomial c[0] x^(n-1) + ... + c[n-1] at x.
int evaluate(const QByteArray &coefficients, int x)
{
    const TGenericGF &field = TGenericGF::CreateQRCodeField256();
    int result = 0;
    // Horner's rule, with field multiplication and XOR as addition: for {a, b, c} the loop gives
    // (a·x ^ b)·x ^ c, so the first byte is the highest-degree coefficient.
    for (const char c : coefficients)
        result = field.Multiply(result, x) ^ quint8(c);
    return result;
}

} // namespace

class TestQRCodeTables : public QObject
{
    Q_OBJECT

private slots:
    void chooseVersion_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("version");
        // 152 bits is 19 codewords and 23648 bits is 2956 codewords, the version 40 L data
        // capacity checked in versionRecords; one bit more needs the next version, or none past
        // 40.
        QTest::newRow("no bits") << 0 << 1;
        QTest::newRow("version 1 full") << 152 << 1;
        QTest::newRow("one bit more") << 153 << 2;
        QTest::newRow("version 40 full") << 23648 << 40;
        QTest::newRow("beyond version 40") << 23649 << 0;
    }

    void chooseVersion()
    {
        QFETCH(int, bits);
        QFETCH(int, version);
        const TVersion *chosen = TVersion::ChooseVersion(bits, TErrorCorrectionLevel::L());
        // A null result means no version fits, and it is mapped to 0 so the "beyond version 40"
        // row can compare.
        QCOMPARE(chosen ? chosen->VersionNumber() : 0, version);
    }

    void versionRecords()
    {
        // Only numbers 1 to 40 have records; both neighbours of that range give null.
        QVERIFY(!TVersion::GetVersionForNumber(0));
        QVERIFY(!TVersion::GetVersionForNumber(41));
        const TErrorCorrectionLevel l = TErrorCorrectionLevel::L();

        const TVersion &v1 = *TVersion::GetVersionForNumber(1);
        QCOMPARE(v1.GetDimensionForVersion(), 21);
        QCOMPARE(v1.GetECBlocksForLevel(l).GetNumBlocks(), 1);
        QCOMPARE(v1.GetECBlocksForLevel(l).GetTotalECCodewords(), 7);
        QVERIFY(v1.AlignmentPatternCenters().empty());

        const TVersion &v40 = *TVersion::GetVersionForNumber(40);
        QCOMPARE(v40.GetDimensionForVersion(), 177);
        QCOMPARE(v40.GetECBlocksForLevel(l).GetNumBlocks(), 25);
        QCOMPARE(v40.GetECBlocksForLevel(l).GetTotalECCodewords(), 750);
        // 3706 total codewords minus 750 EC codewords leaves 2956 data codewords.
        QCOMPARE(v40.GetDataCodewords(l), 2956);
        QCOMPARE(v40.GetTotalCodewords(), 3706);
        QCOMPARE(std::vector<int>(v40.AlignmentPatternCenters().begin(), v40.AlignmentPatternCenters().end()),
                 (std::vector<int> {6, 30, 58, 86, 114, 142, 170}));

        const TVersion &v5 = *TVersion::GetVersionForNumber(5);
        const TECBlocks &q = v5.GetECBlocksForLevel(TErrorCorrectionLevel::Q());
        // Version 5 at Q has two groups of two blocks, with 15 and 16 data codewords and 18 EC
        // codewords each: 2·33 + 2·34 = 134 codewords.
        QCOMPARE(q.ECCodewordsPerBlock, 18);
        QCOMPARE(q.Groups[0].Count, 2);
        QCOMPARE(q.Groups[0].DataCodewords, 15);
        QCOMPARE(q.Groups[1].Count, 2);
        QCOMPARE(q.Groups[1].DataCodewords, 16);
    }

    // The block table, the alignment table and the layout of the matrix must
    // agree: every level of a version fills exactly the modules left for
    // data (with 0, 3, 4 or 7 remainder bits), and the block split of the
    // encoder reproduces the table's groups.
    void tablesAgreeWithLayout()
    {
        // Indexed by version minus one.
        static constexpr int remainderBits[40] = {
            0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3,
            4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0,
        };
        const TErrorCorrectionLevel levels[] = {TErrorCorrectionLevel::L(), TErrorCorrectionLevel::M(),
                                                TErrorCorrectionLevel::Q(), TErrorCorrectionLevel::H()};
        for (int v = 1; v <= 40; ++v) {
            const TVersion &version = *TVersion::GetVersionForNumber(v);
            // The modules left for data must split into whole codewords, with the table's
            // remainder bits left over.
            const int modules = TMatrixUtil::DataModuleCount(v);
            QCOMPARE(modules / 8, version.GetTotalCodewords());
            QCOMPARE(modules % 8, remainderBits[v - 1]);
            for (const TErrorCorrectionLevel &level : levels) {
                const TECBlocks &blocks = version.GetECBlocksForLevel(level);
                int total = 0;
                int index = 0;
                for (const TECB &group : blocks.Groups) {
                    // Each group adds Count blocks of data plus EC codewords, and the sum over
                    // groups must equal the version's total.
                    total += group.Count * (group.DataCodewords + blocks.ECCodewordsPerBlock);
                    for (int i = 0; i < group.Count; ++i, ++index) {
                        // index runs through the blocks of all groups in table order, so
                        // GetBlockSizes must return the sizes of the group that holds that block.
                        const TEncoder::TBlockSizes sizes = TEncoder::GetBlockSizes(
                            version.GetTotalCodewords(), version.GetDataCodewords(level), blocks.GetNumBlocks(), index);
                        QCOMPARE(sizes.DataCodewords, group.DataCodewords);
                        QCOMPARE(sizes.ECCodewords, blocks.ECCodewordsPerBlock);
                    }
                }
                QCOMPARE(total, version.GetTotalCodewords());
            }
        }
    }

    void modeTables()
    {
        QCOMPARE(GetModeIndicatorBits(TMode::qmNumeric), 0x1);
        QCOMPARE(GetModeIndicatorBits(TMode::qmAlphanumeric), 0x2);
        QCOMPARE(GetModeIndicatorBits(TMode::qmByte), 0x4);
        QCOMPARE(GetAlphanumericValue(u'a'), -1);
        QCOMPARE(GetAlphanumericValue(char16_t(96)), -1);
        QCOMPARE(GetAlphanumericValue(u' '), 36);
        QCOMPARE(GetAlphanumericValue(u'Z'), 35);
        QCOMPARE(GetAlphanumericValue(u':'), 44);
        QCOMPARE(GetAlphanumericValue(u'\u00c0'), -1);
    }

    void fieldArithmetic()
    {
        const TGenericGF &field = TGenericGF::CreateQRCodeField256();
        // alpha^8 reduces to 0x1D under the QR field polynomial, and alpha^255 returns to 1
        // because the nonzero elements form a group of order 255.
        QCOMPARE(field.Exp(0), 1);
        QCOMPARE(field.Exp(1), 2);
        QCOMPARE(field.Exp(8), 0x1D);
        QCOMPARE(field.Exp(255), 1);
        // 2·0x80 is x^8, which reduces to the same 0x1D as Exp(8).
        QCOMPARE(field.Multiply(2, 0x80), 0x1D);
        QCOMPARE(field.Multiply(0, 0x80), 0);
        QCOMPARE(field.Inverse(1), 1);
        QCOMPARE(field.Inverse(2), 0x8E);
        // Zero has no inverse, and the code expects 0 rather than a failure; the loop then checks
        // a·a⁻¹ = 1 for every nonzero a.
        QCOMPARE(field.Inverse(0), 0);
        for (int a = 1; a < 256; ++a)
            QCOMPARE(field.Multiply(a, field.Inverse(a)), 1);
    }

    void generatorPolynomial()
    {
        // A degree-7 generator has 8 coefficients, with the leading 1 first.
        const std::span<const quint8> g = TReedSolomonEncoder::QRCodeEncoder().BuildGenerator(7);
        QCOMPARE(std::vector<quint8>(g.begin(), g.end()),
                 (std::vector<quint8> {1, 127, 122, 154, 164, 11, 68, 117}));
    }

    void errorCorrectionCodewords_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        // The hex text holds the data codewords, and the length of the expected text sets the EC
        // count: 16 data bytes and 10 EC bytes here, and 19 and 7 in the next row.
        QTest::newRow("16 data, 10 ec") << QByteArray("10200c566180ec11ec11ec11ec11ec11")
                                        << QByteArray("a524d4c1ed36c7872c55");
        QTest::newRow("01234567 at version 1")
            << QByteArray("10200c566180ec11ec11ec11ec11ec11ec11ec")
            << QByteArray("53559767100584");
    }

    void errorCorrectionCodewords()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        const QByteArray expectedBytes = QByteArray::fromHex(expected);
        // Compared as hex text, so a failure prints readable bytes.
        QCOMPARE(ecBytes(bytes(data), int(expectedBytes.size())).toHex(), expected);
    }

    // A codeword is divisible by the generator: it vanishes at each root
    // alpha^0 .. alpha^(n-1), for every block shape the versions use.
    void codewordsVanishAtGeneratorRoots_data()
    {
        QTest::addColumn<int>("dataCount");
        QTest::addColumn<int>("ecCount");
        // Each row gives the data and EC codewords of one block; for example 19 + 7 and 9 + 17
        // both fill the 26 codewords of version 1.
        QTest::newRow("v1 L") << 19 << 7;
        QTest::newRow("v5 L") << 108 << 26;
        QTest::newRow("v1 H") << 9 << 17;
        QTest::newRow("v40 L") << 119 << 30;
        QTest::newRow("v4 H") << 9 << 16;
    }

    void codewordsVanishAtGeneratorRoots()
    {
        QFETCH(int, dataCount);
        QFETCH(int, ecCount);
        std::vector<quint8> data;
        for (int i = 0; i < dataCount; ++i)
            data.push_back(quint8((i * 37 + 11) & 0xFF));
        // Data followed by EC bytes is the codeword polynomial with the data as the high-degree
        // coefficients, the order evaluate expects.
        const QByteArray codeword = QByteArray(reinterpret_cast<const char *>(data.data()), dataCount)
            + ecBytes(data, ecCount);
        const TGenericGF &field = TGenericGF::CreateQRCodeField256();
        for (int i = 0; i < ecCount; ++i)
            QCOMPARE(evaluate(codeword, field.Exp(i)), 0);
    }

    void encodeWithoutDataOrErrorCorrection()
    {
        // The prefilled 0xAA shows that empty data leaves the EC buffer untouched.
        std::vector<quint8> ec(4, 0xAA);
        TReedSolomonEncoder::QRCodeEncoder().Encode({}, ec);
        QCOMPARE(ec, std::vector<quint8>(4, 0xAA));
        const std::vector<quint8> data = bytes("0102");
        // An empty EC buffer with data present; the test only requires that the call returns.
        TReedSolomonEncoder::QRCodeEncoder().Encode(data, {});
    }
};

// Runs without a GUI application; the moc include is needed because Q_OBJECT is declared in this
// .cpp.
QTEST_GUILESS_MAIN(TestQRCodeTables)
#include "tst_qrcodetables.moc"
