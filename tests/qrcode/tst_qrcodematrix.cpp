/*
 * Checks placement and masking. TMatrixUtil lays out the fixed patterns, format and version
 * information, and data for given codewords and mask. TMaskUtil scores a filled matrix with four
 * penalty rules, and the total decides the mask TEncoder::EncodeContent picks. Each score is
 * checked on small hand-made lines, against a literal module-by-module reference on seeded random
 * matrices, and as part of the total. Mask selection is checked by scoring all eight masks against
 * the encoder's pick. TByteMatrix::Get takes the column, then the row.
 */
#include <QTest>

#include "qrcode/QRCodeEncoder.h"
#include "qrcode/QRCodeMatrix.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The symbol of a text at level L, built with the given mask.
TByteMatrix symbolWithMask(const QString &text, int mask, int *version = nullptr)
{
    // Option 0 lets the encoder pick the mode. The optional is used without a check, so every text
    // passed here must fit.
    const std::optional<TEncodedData> encoded = TEncoder::EncodeData(text, 0, TErrorCorrectionLevel::L());
    const int width = 17 + 4 * encoded->Version;
    TByteMatrix matrix(width, width);
    const QByteArray &cw = encoded->FinalCodewords;
    TMatrixUtil::BuildMatrix(std::span<const quint8>(reinterpret_cast<const quint8 *>(cw.constData()), size_t(cw.size())),
                             TErrorCorrectionLevel::L(), encoded->Version, mask, matrix);
    if (version)
        *version = encoded->Version;
    return matrix;
}

// A one-row matrix from a pattern of '1' and '0'.
TByteMatrix row(const char *cells)
{
    // Width is the string length, and any character other than '1' becomes a light cell.
    const int width = int(qstrlen(cells));
    TByteMatrix matrix(width, 1);
    for (int x = 0; x < width; ++x)
        matrix.SetBoolean(x, 0, cells[x] == '1');
    return matrix;
}

// True when the 5x5 square centred on (cx, cy) is a dark outer ring, a light inner ring and a dark
// centre.
bool isAlignmentPattern(const TByteMatrix &m, int cx, int cy)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const bool ring = qAbs(dx) == 2 || qAbs(dy) == 2;
            const bool centre = dx == 0 && dy == 0;
            if (m.Get(cx + dx, cy + dy) != ((ring || centre) ? 1 : 0))
                return false;
        }
    }
    return true;
}

// Any cell whose value is below 0 counts as unfilled.
bool hasEmptyCell(const TByteMatrix &m)
{
    for (int y = 0; y < m.Height(); ++y) {
        for (int x = 0; x < m.Width(); ++x) {
            if (m.Get(x, y) < 0)
                return true;
        }
    }
    return false;
}

// The four rules read literally, module by module, as a reference for the
// line-wise scoring.
int cell(const TByteMatrix &m, int x, int y, bool alongColumns)
{
    // Swaps the coordinates, so one loop reads along rows (x along the line) or along columns.
    return alongColumns ? m.Get(y, x) : m.Get(x, y);
}

// Rule 1: each run of 5 or more equal cells scores 3 plus 1 per cell beyond 5, so a run of 7
// scores 5. Rule 2: each 2x2 square of one colour scores 3, overlaps included. Rule 3: each
// 1011101 with four light cells directly after or before it scores 40. Rule 4: 10 per whole 5%
// step away from half dark.
int referencePenalty(const TByteMatrix &m, int rule)
{
    int penalty = 0;
    for (const bool alongColumns : {false, true}) {
        const int lineCount = alongColumns ? m.Width() : m.Height();
        const int length = alongColumns ? m.Height() : m.Width();
        for (int line = 0; line < lineCount; ++line) {
            if (rule == 1) {
                int run = 1;
                // i runs up to length, so one extra pass scores the run that ends at the edge of
                // the line.
                for (int i = 1; i <= length; ++i) {
                    if (i < length && cell(m, i, line, alongColumns) == cell(m, i - 1, line, alongColumns)) {
                        ++run;
                    } else {
                        if (run >= 5)
                            penalty += 3 + run - 5;
                        run = 1;
                    }
                }
            } else if (rule == 3) {
                static const int pattern[7] = {1, 0, 1, 1, 1, 0, 1};
                auto light = [&](int from, int to) {
                    for (int i = from; i < to; ++i) {
                        if (cell(m, i, line, alongColumns) != 0)
                            return false;
                    }
                    return true;
                };
                for (int x = 0; x + 6 < length; ++x) {
                    bool match = true;
                    for (int k = 0; k < 7; ++k)
                        match = match && cell(m, x + k, line, alongColumns) == pattern[k];
                    // Either side is enough, so a pattern light on both sides scores 40 only once.
                    // The four light cells must lie inside the line, so the matrix edge never
                    // counts as light.
                    if (match && ((x + 10 < length && light(x + 7, x + 11)) || (x >= 4 && light(x - 4, x))))
                        penalty += 40;
                }
            }
        }
    }
    if (rule == 2) {
        for (int y = 0; y + 1 < m.Height(); ++y) {
            for (int x = 0; x + 1 < m.Width(); ++x) {
                const int c = m.Get(x, y);
                if (c == m.Get(x + 1, y) && c == m.Get(x, y + 1) && c == m.Get(x + 1, y + 1))
                    penalty += 3;
            }
        }
    } else if (rule == 4) {
        int dark = 0;
        for (int y = 0; y < m.Height(); ++y) {
            for (int x = 0; x < m.Width(); ++x)
                dark += m.Get(x, y);
        }
        const int total = m.Width() * m.Height();
        // |2*dark - total| * 10 / total counts whole 5% steps. Of 100 cells: 30 dark gives 40 * 10
        // / 100 = 4, so 40; 45 dark gives 1, so 10; 46 dark gives 8 * 10 / 100 = 0.
        penalty = qAbs(2 * dark - total) * 10 / total * 10;
    }
    return penalty;
}

} // namespace

class TestQRCodeMatrix : public QObject
{
    Q_OBJECT

private slots:
    void versionOneLayout()
    {
        const TByteMatrix m = symbolWithMask(u"01234567"_s, 0);
        QCOMPARE(m.Width(), 21);
        QVERIFY(!hasEmptyCell(m));
        QCOMPARE(m.Get(8, 13), 1); // the dark module
        // Between the finders, the timing cells on row 6 and column 6 alternate, dark at even
        // indices.
        for (int i = 8; i <= 12; ++i) {
            QCOMPARE(m.Get(i, 6), i % 2 == 0 ? 1 : 0);
            QCOMPARE(m.Get(6, i), i % 2 == 0 ? 1 : 0);
        }
        // Finder corners and their separators.
        QCOMPARE(m.Get(0, 0), 1);
        QCOMPARE(m.Get(20, 0), 1);
        QCOMPARE(m.Get(0, 20), 1);
        QCOMPARE(m.Get(7, 7), 0);
        QCOMPARE(m.Get(13, 7), 0);
        QCOMPARE(m.Get(7, 13), 0);
    }

    void formatInformation()
    {
        QCOMPARE(TMatrixUtil::BuildFormatInfoBits(TErrorCorrectionLevel::L(), 0), 0x77C4);
        QCOMPARE(TMatrixUtil::BuildFormatInfoBits(TErrorCorrectionLevel::L(), 7), 0x6976);
        QCOMPARE(TMatrixUtil::BuildFormatInfoBits(TErrorCorrectionLevel::H(), 0), 0x1689);
        static constexpr int around[15][2] = {
            {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
            {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8},
        };
        // Bit i of the 15 format bits sits at around[i] beside the top-left finder, skipping row
        // and column 6. The second copy puts bits 0-7 along row 8 at x = 20 - i and bits 8-14 down
        // column 8 at y = 6 + i, which is 14 to 20.
        for (int mask = 0; mask < 8; ++mask) {
            const TByteMatrix m = symbolWithMask(u"01234567"_s, mask);
            const int bits = TMatrixUtil::BuildFormatInfoBits(TErrorCorrectionLevel::L(), mask);
            for (int i = 0; i < 15; ++i) {
                const int bit = (bits >> i) & 1;
                QCOMPARE(m.Get(around[i][0], around[i][1]), bit);
                if (i < 8)
                    QCOMPARE(m.Get(20 - i, 8), bit);
                else
                    QCOMPARE(m.Get(8, 21 - 15 + i), bit);
            }
        }
    }

    // Version 2 has one alignment pattern, centred at (18, 18). Version 7 (45 modules) places them
    // on the grid 6, 22, 38, except the three centres that would overlap finders.
    void alignmentPatterns()
    {
        int version = 0;
        const TByteMatrix v2 = symbolWithMask(QString(20, u'a'), 0, &version);
        QCOMPARE(version, 2);
        QVERIFY(isAlignmentPattern(v2, 18, 18));

        const TByteMatrix v7 = symbolWithMask(QString(140, u'a'), 0, &version);
        QCOMPARE(version, 7);
        QVERIFY(!hasEmptyCell(v7));
        for (const int cy : {6, 22, 38}) {
            for (const int cx : {6, 22, 38}) {
                const bool finderCorner = (cx == 6 && cy == 6) || (cx == 38 && cy == 6) || (cx == 6 && cy == 38);
                QCOMPARE(isAlignmentPattern(v7, cx, cy), !finderCorner);
            }
        }
    }

    void versionInformation()
    {
        QCOMPARE(TMatrixUtil::BuildVersionInfoBits(7), 0x07C94);
        QCOMPARE(TMatrixUtil::BuildVersionInfoBits(40), 0x28C69);
        int version = 0;
        const TByteMatrix v7 = symbolWithMask(QString(140, u'a'), 3, &version);
        const int bits = 0x07C94;
        // Bit k goes to column k / 3, row 34 + k % 3 in the bottom-left block, and transposed in
        // the top-right; e.g. k = 5 lands at (1, 36) and (36, 1).
        for (int k = 0; k < 18; ++k) {
            const int bit = (bits >> k) & 1;
            QCOMPARE(v7.Get(k / 3, 34 + k % 3), bit);
            QCOMPARE(v7.Get(34 + k % 3, k / 3), bit);
        }
        // Below version 7 those cells carry data.
        QCOMPARE(TMatrixUtil::DataModuleCount(6), 172 * 8 + 7);
    }

    void dataMasks_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("inverted");
        // x is the column and y the row. Mask 0 inverts when x + y is even: (1, 3) sums to 4 and
        // is inverted, (1, 2) sums to 3 and is not.
        QTest::newRow("0 even sum") << 0 << 1 << 3 << true;
        QTest::newRow("0 odd sum") << 0 << 1 << 2 << false;
        QTest::newRow("1 even row") << 1 << 5 << 2 << true;
        QTest::newRow("2 column of three") << 2 << 3 << 1 << true;
        QTest::newRow("2 other column") << 2 << 4 << 1 << false;
        QTest::newRow("3 sum of three") << 3 << 1 << 2 << true;
        QTest::newRow("4 blocks") << 4 << 3 << 0 << false;
        QTest::newRow("4 blocks origin") << 4 << 2 << 1 << true;
        QTest::newRow("5 product") << 5 << 6 << 1 << true;
        QTest::newRow("5 odd product") << 5 << 1 << 1 << false;
        QTest::newRow("6") << 6 << 2 << 2 << false; // 4 % 2 + 4 % 3 = 1
        QTest::newRow("6 zero") << 6 << 0 << 5 << true;
        QTest::newRow("7") << 7 << 3 << 1 << true; // (1 + 3) % 2 + 3 % 3 = 0
        QTest::newRow("7 not") << 7 << 1 << 2 << false; // (2 + 1) % 2 + 2 % 3 = 3
    }

    void dataMasks()
    {
        QFETCH(int, mask);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, inverted);
        QCOMPARE(TMaskUtil::GetDataMaskBit(mask, x, y), inverted);
    }

    void runPenalty_data()
    {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<int>("score");
        QTest::newRow("four") << QByteArray("1111010") << 0;
        QTest::newRow("five") << QByteArray("11111010") << 3;
        // Seven light cells score 3 + 2 = 5. In "two runs", five dark cells score 3 and six light
        // cells score 4, for 7 in all.
        QTest::newRow("seven light at the end") << QByteArray("10000000") << 5;
        QTest::newRow("two runs") << QByteArray("11111000000") << 7;
    }

    void runPenalty()
    {
        QFETCH(QByteArray, cells);
        QFETCH(int, score);
        QCOMPARE(TMaskUtil::ScoreRunPenalty(row(cells.constData())), score);
    }

    void blockPenalty()
    {
        TByteMatrix m(4, 4);
        m.SetBoolean(3, 3, true);
        // Light 3 x 3 block in the corner (four squares), light cells along
        // the other edges make four more; the dark corner breaks the last.
        QCOMPARE(TMaskUtil::ScoreBlockPenalty(m), 8 * 3);
    }

    void finderPatternPenalty_data()
    {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<int>("score");
        QTest::newRow("light on both sides counts once") << QByteArray("000010111010000") << 40;
        QTest::newRow("light after") << QByteArray("10111010000") << 40;
        QTest::newRow("light before") << QByteArray("00001011101") << 40;
        // Three light cells after and none before don't reach four, and cells past the edge don't
        // count as light.
        QTest::newRow("edge, three light after") << QByteArray("1011101000") << 0;
        QTest::newRow("edge alone") << QByteArray("1011101") << 0;
        QTest::newRow("dark inside the margin") << QByteArray("10001011101000100") << 0;
        QTest::newRow("two patterns") << QByteArray("10111010000101110100") << 80;
    }

    void finderPatternPenalty()
    {
        QFETCH(QByteArray, cells);
        QFETCH(int, score);
        const TByteMatrix horizontal = row(cells.constData());
        QCOMPARE(TMaskUtil::ScoreFinderPatternPenalty(horizontal), score);
        // The same cells as a one-column matrix, so scanning down columns must give the same score
        // as scanning along rows.
        TByteMatrix vertical(1, horizontal.Width());
        for (int i = 0; i < horizontal.Width(); ++i)
            vertical.SetInteger(0, i, horizontal.Get(i, 0));
        QCOMPARE(TMaskUtil::ScoreFinderPatternPenalty(vertical), score);
    }

    void darkBalancePenalty_data()
    {
        QTest::addColumn<int>("darkPercent");
        QTest::addColumn<int>("score");
        QTest::newRow("50") << 50 << 0;
        QTest::newRow("46") << 46 << 0;
        QTest::newRow("45") << 45 << 10;
        QTest::newRow("44") << 44 << 10;
        QTest::newRow("55") << 55 << 10;
        QTest::newRow("30") << 30 << 40;
        QTest::newRow("0") << 0 << 100;
    }

    void darkBalancePenalty()
    {
        QFETCH(int, darkPercent);
        QFETCH(int, score);
        TByteMatrix m(10, 10);
        // Cells fill row by row in a 10x10 grid, so the dark share equals darkPercent. All light
        // gives 100 * 10 / 100 * 10 = 100.
        for (int i = 0; i < darkPercent; ++i)
            m.SetBoolean(i % 10, i / 10, true);
        QCOMPARE(TMaskUtil::ScoreDarkBalancePenalty(m), score);
    }

    // The chosen mask is the one with the lowest total penalty, the lowest
    // number among equals, for symbols of several sizes.
    void maskSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("v1") << u"01234567"_s;
        QTest::newRow("v3") << QString(50, u'x');
        QTest::newRow("v10") << QString(250, u'w');
    }

    void maskSelection()
    {
        QFETCH(QString, text);
        int scores[8];
        for (int mask = 0; mask < 8; ++mask)
            scores[mask] = TMaskUtil::ScoreMaskPenalty(symbolWithMask(text, mask));
        // min_element returns the first of equal minima, so ties go to the lowest mask number. The
        // encoder's matrix must then equal, cell by cell, the symbol built with that mask.
        const int expected = int(std::min_element(scores, scores + 8) - scores);

        TQRCode record;
        TEncoder::EncodeContent(text, 0, TErrorCorrectionLevel::L(), record);
        QCOMPARE(record.MaskPattern, expected);
        const TByteMatrix chosen = symbolWithMask(text, expected);
        QVERIFY(std::equal(record.Matrix->Cells().begin(), record.Matrix->Cells().end(), chosen.Cells().begin()));
    }

    // Random modules, with long runs and planted finder-like patterns so that
    // every rule has something to score, on lines across word boundaries.
    void penaltiesMatchTheRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("darkPercent");
        QTest::newRow("v1") << 21 << 21 << 50;
        QTest::newRow("wide") << 130 << 9 << 35;
        QTest::newRow("tall") << 7 << 150 << 70;
        QTest::newRow("v40") << 177 << 177 << 50;
        QTest::newRow("v40 light") << 177 << 177 << 20;
        QTest::newRow("64 wide") << 64 << 65 << 50;
    }

    void penaltiesMatchTheRules()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, darkPercent);
        // The seed comes from the row's parameters, so each row is repeatable. next is a linear
        // congruential step that returns its upper 24 bits.
        quint32 seed = quint32(width * 131 + height * 7 + darkPercent);
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        TByteMatrix m(width, height);
        for (int y = 0; y < height; ++y) {
            bool colour = false;
            for (int x = 0; x < width; ++x) {
                // Runs of random length keep rules 1 and 2 busy.
                if (next() % 3 == 0)
                    colour = int(next() % 100) < darkPercent;
                m.SetBoolean(x, y, colour);
            }
        }
        // Pattern 1011101 after four light cells, planted 12 times across and, reversed, downward
        // from the same start. It is clipped at the edges, so some copies are cut short.
        static const char *planted = "00001011101";
        for (int k = 0; k < 12; ++k) {
            const int x = int(next() % quint32(width));
            const int y = int(next() % quint32(height));
            for (int i = 0; i < 11 && x + i < width; ++i)
                m.SetBoolean(x + i, y, planted[i] == '1');
            for (int i = 0; i < 11 && y + i < height; ++i)
                m.SetBoolean(x, y + i, planted[10 - i] == '1');
        }
        QCOMPARE(TMaskUtil::ScoreRunPenalty(m), referencePenalty(m, 1));
        QCOMPARE(TMaskUtil::ScoreBlockPenalty(m), referencePenalty(m, 2));
        QCOMPARE(TMaskUtil::ScoreFinderPatternPenalty(m), referencePenalty(m, 3));
        // At least one planted pattern must have survived so that rule 3 has something to score.
        QVERIFY(referencePenalty(m, 3) > 0);
        QCOMPARE(TMaskUtil::ScoreDarkBalancePenalty(m), referencePenalty(m, 4));
    }

    void penaltyIsTheSumOfTheRules()
    {
        const TByteMatrix m = symbolWithMask(QString(60, u'k'), 2);
        // The total penalty must be exactly the sum of the four rule scores, with no weighting.
        QCOMPARE(TMaskUtil::ScoreMaskPenalty(m),
                 TMaskUtil::ScoreRunPenalty(m) + TMaskUtil::ScoreBlockPenalty(m)
                     + TMaskUtil::ScoreFinderPatternPenalty(m) + TMaskUtil::ScoreDarkBalancePenalty(m));
    }
};

QTEST_GUILESS_MAIN(TestQRCodeMatrix)
#include "tst_qrcodematrix.moc"
