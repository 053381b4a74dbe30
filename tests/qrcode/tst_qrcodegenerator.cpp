/*
 * Checks TQRCodeGenerator and the free function GenerateModules. The generator's setters for data,
 * encoding and quiet zone rebuild a module grid, which Rows, Columns and IsBlack expose with the
 * margin included. GenerateModules returns the bare grid indexed [column][row]. The checks cover
 * defaults, ignored quiet-zone values, queries off the grid, text too long for any symbol, and
 * first use from several threads at once.
 */
#include <QTest>

#include "qrcode/QRCodeGenerator.h"

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Also scans one cell past every edge, so a dark answer outside the grid counts too.
bool anyDark(const TQRCodeGenerator &generator)
{
    for (int row = -1; row <= generator.Rows(); ++row) {
        for (int column = -1; column <= generator.Columns(); ++column) {
            if (generator.IsBlack(row, column))
                return true;
        }
    }
    return false;
}

} // namespace

class TestQRCodeGenerator : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, while the shared per-version tables are still unbuilt:
    // threads that build them at the same time all get the same symbols.
    void concurrentFirstUse()
    {
        // Text v is v * 70 copies of one letter, 70 to 2800 characters, so the symbols span a
        // range of sizes.
        QList<QString> texts;
        for (int v = 1; v <= 40; ++v)
            texts.append(QString(v * 70, QChar(u'a' + v % 26)));
        std::vector<QList<T2DBooleanArray>> results(6);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t) {
            // Each thread appends only to its own element of results, and the vector is sized
            // before any thread starts, so no element moves.
            threads.emplace_back([&texts, &result = results[t], t] {
                // Each thread walks the versions from a different start.
                for (qsizetype i = 0; i < texts.size(); ++i)
                    result.append(GenerateModules(texts[(i + qsizetype(t) * 7) % texts.size()], qrAuto));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (size_t t = 0; t < results.size(); ++t) {
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const qsizetype textIndex = (i + qsizetype(t) * 7) % texts.size();
                // Every result must match a fresh call made after all threads have joined.
                QCOMPARE(results[t][i], GenerateModules(texts[textIndex], qrAuto));
                QVERIFY(!results[t][i].isEmpty());
            }
        }
    }

    void newGenerator()
    {
        TQRCodeGenerator generator;
        QCOMPARE(generator.Data(), QString());
        QCOMPARE(generator.Encoding(), qrAuto);
        QCOMPARE(generator.QuietZone(), 4);
        QCOMPARE(generator.Rows(), 0);
        QCOMPARE(generator.Columns(), 0);
        QVERIFY(!generator.IsBlack(0, 0));

        // The empty text and qrAuto are already current: nothing is built.
        generator.SetData(QString());
        generator.SetEncoding(qrAuto);
        QCOMPARE(generator.Rows(), 0);
        // The first accepted change builds the empty text's symbol.
        generator.SetQuietZone(2);
        // The empty text gives version 1: 21 modules plus 2 * 2 of margin.
        QCOMPARE(generator.Rows(), 21 + 4);
    }

    // With the default margin of 4, version 1 is 21 + 8 = 29 modules. IsBlack takes row then
    // column with the margin included, so the symbol's corner is at (4, 4).
    void quietZone()
    {
        TQRCodeGenerator generator;
        generator.SetData(u"0123456789"_s);
        QCOMPARE(generator.Rows(), 29);
        QCOMPARE(generator.Columns(), 29);
        QVERIFY(generator.IsBlack(4, 4)); // outer corner of the top-left finder
        QVERIFY(!generator.IsBlack(3, 4));
        QVERIFY(!generator.IsBlack(4, 3));
        QVERIFY(generator.IsBlack(4 + 13, 4 + 8)); // the dark module: row 13, column 8

        generator.SetQuietZone(0);
        QCOMPARE(generator.Rows(), 21);
        QVERIFY(generator.IsBlack(0, 0));
        QVERIFY(generator.IsBlack(13, 8));
    }

    // Values outside 0..100 leave the earlier setting, here the default 4.
    void quietZoneLimits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("quietZone");
        QTest::newRow("101 ignored") << 101 << 4;
        QTest::newRow("-1 ignored") << -1 << 4;
        QTest::newRow("100 accepted") << 100 << 100;
        QTest::newRow("0 accepted") << 0 << 0;
    }

    void quietZoneLimits()
    {
        QFETCH(int, value);
        QFETCH(int, quietZone);
        TQRCodeGenerator generator;
        generator.SetData(u"0123456789"_s);
        generator.SetQuietZone(value);
        QCOMPARE(generator.QuietZone(), quietZone);
        QCOMPARE(generator.Rows(), 21 + 2 * quietZone);
        QVERIFY(generator.IsBlack(quietZone, quietZone));
        // This cell is one row below the symbol's last row. It is light in the bottom margin, or
        // off the grid when the margin is 0.
        QVERIFY(!generator.IsBlack(quietZone + 21, quietZone + 20));
    }

    // Every position outside the grid, up to INT_MIN and INT_MAX, must read as light, with or
    // without a margin to subtract.
    void outsideTheGrid()
    {
        TQRCodeGenerator generator;
        generator.SetQuietZone(0);
        generator.SetData(u"0123456789"_s);
        QVERIFY(generator.IsBlack(0, 20)); // top-right finder corner
        QVERIFY(generator.IsBlack(20, 0)); // bottom-left finder corner
        QVERIFY(!generator.IsBlack(-1, 0));
        QVERIFY(!generator.IsBlack(0, -1));
        QVERIFY(!generator.IsBlack(21, 0));
        QVERIFY(!generator.IsBlack(0, 21));
        QVERIFY(!generator.IsBlack(INT_MIN, INT_MAX));
        generator.SetQuietZone(100);
        QVERIFY(!generator.IsBlack(INT_MIN, INT_MIN));
        QVERIFY(!generator.IsBlack(INT_MAX, INT_MAX));
        QVERIFY(generator.IsBlack(100, 100));
    }

    // 2953 bytes give version 40: 177 + 8. One byte more leaves the generator with no symbol, only
    // the margin, so the grid is 2 * 4 = 8 and all light.
    void capacity()
    {
        TQRCodeGenerator generator;
        generator.SetData(QString(2953, u'q'));
        QCOMPARE(generator.Rows(), 177 + 8);

        generator.SetData(QString(2954, u'q'));
        QCOMPARE(generator.Rows(), 8);
        QCOMPARE(generator.Columns(), 8);
        QVERIFY(!anyDark(generator));

        // The quiet zone alone still follows its setting.
        generator.SetQuietZone(10);
        QCOMPARE(generator.Rows(), 20);
        QVERIFY(!anyDark(generator));

        generator.SetData(u"back to a short text"_s);
        // 20 characters give version 2: 25 + 2 * 10.
        QCOMPARE(generator.Rows(), 25 + 20);
    }

    void encodingRebuilds()
    {
        TQRCodeGenerator generator;
        generator.SetQuietZone(0);
        generator.SetData(QString(20, u'a') + u"1"_s);
        QCOMPARE(generator.Rows(), 25); // 21 bytes: version 2
        generator.SetEncoding(qrNumeric); // only the digit is left
        QCOMPARE(generator.Encoding(), qrNumeric);
        QCOMPARE(generator.Rows(), 21);
    }

    // Grid size and dark modules are checked on the bare [column][row] array, and a text too long
    // for its mode gives an empty array. The generator's grid must equal the same text's array
    // shifted by the default margin of 4.
    void generateModules()
    {
        const T2DBooleanArray modules = GenerateModules(u"0123456789"_s, qrAuto);
        QCOMPARE(modules.size(), 21);
        QCOMPARE(modules[0].size(), 21);
        QVERIFY(modules[8][13]); // [column][row]: the dark module
        QVERIFY(modules[20][0]);
        QVERIFY(!modules[7][0]);
        QVERIFY(GenerateModules(QString(7090, u'1'), qrNumeric).isEmpty());

        TQRCodeGenerator generator;
        generator.SetData(u"Compare Me"_s);
        const T2DBooleanArray same = GenerateModules(u"Compare Me"_s, qrAuto);
        for (int column = 0; column < same.size(); ++column) {
            for (int row = 0; row < same.size(); ++row)
                QCOMPARE(generator.IsBlack(row + 4, column + 4), bool(same[column][row]));
        }
    }
};

QTEST_GUILESS_MAIN(TestQRCodeGenerator)
#include "tst_qrcodegenerator.moc"
