/*
 * Tests the CIA reader's icon functions. It checks the RGB565 colour conversion, where
 * DecodeTiledIcon puts each word, and SaveBitmap24ToStream's BMP headers. It matches ReferenceIcon
 * byte for byte over all 65536 colours and inspects the built-in default icon. QImage decodes the
 * BMP streams so pixels are checked as a viewer would see them.
 */
#include <QImage>
#include <QRect>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include "titleinfo/ReferenceIcon.h"
#include "titleinfo/Tarnik_CIAInfo.h"

class TestCIAIcon : public QObject
{
    Q_OBJECT

private:
    // Read little-endian header fields at a byte offset of the BMP stream.
    static quint32 field32(const QByteArray &bmp, qsizetype at) { return qFromLittleEndian<quint32>(bmp.constData() + at); }
    static quint16 field16(const QByteArray &bmp, qsizetype at) { return qFromLittleEndian<quint16>(bmp.constData() + at); }

private slots:
    void colours_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // Channels are widened by shifting, not stretched: 5-bit red and blue are multiplied by 8
        // and 6-bit green by 4, so white becomes 248, 252, 248.
        QTest::newRow("red") << 0xF800 << 248 << 0 << 0;
        QTest::newRow("green") << 0x07E0 << 0 << 252 << 0;
        QTest::newRow("blue") << 0x001F << 0 << 0 << 248;
        QTest::newRow("white is not 255") << 0xFFFF << 248 << 252 << 248;
        // 0x0821 sets the lowest bit of each channel, giving 1*8, 1*4 and 1*8.
        QTest::newRow("lowest bits") << 0x0821 << 8 << 4 << 8;
        QTest::newRow("black") << 0x0000 << 0 << 0 << 0;
    }

    void colours()
    {
        QFETCH(int, word);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const TRGBTriple triple = RGB565ToRGBTriple(quint16(word));
        QCOMPARE(int(triple.red), red);
        QCOMPARE(int(triple.green), green);
        QCOMPARE(int(triple.blue), blue);
    }

    void placement_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("offset");
        // Words fill 8x8 tiles left to right and top to bottom. Inside a tile, x takes bits 0, 2
        // and 4 of the index, and y takes bits 1, 3 and 5. Rows are stored bottom-up, so pixel
        // (column, row) lands at ((size-1-row)*size+column)*3. Example: word 2 is (0, 1), giving
        // 22*24*3 = 1584. Word 575 is pixel (7, 7) of tile 8, which is (23, 23), giving 69.
        QTest::newRow("24: first word, top-left") << 24 << 0 << 1656;
        QTest::newRow("24: second word") << 24 << 1 << 1659;
        QTest::newRow("24: third word, second row") << 24 << 2 << 1584;
        QTest::newRow("24: first of the second tile") << 24 << 64 << 1680;
        QTest::newRow("24: last word, bottom-right") << 24 << 575 << 69;
        QTest::newRow("48: first word") << 48 << 0 << 6768;
        QTest::newRow("48: last of the first tile") << 48 << 63 << 5781;
        QTest::newRow("48: first of the second tile row") << 48 << 6 * 64 << 5616;
    }

    void placement()
    {
        QFETCH(int, size);
        QFETCH(int, word);
        QFETCH(int, offset);
        std::vector<quint16> source(std::size_t(size * size), 0);
        source[std::size_t(word)] = 0xFFFF;
        QByteArray pixels;
        DecodeTiledIcon(source, pixels, size);
        QCOMPARE(pixels.size(), size * size * 3);
        // Only the single white pixel is non-zero.
        QCOMPARE(pixels.count('\0'), size * size * 3 - 3);
        QCOMPARE(quint8(pixels[offset]), quint8(248));
        QCOMPARE(quint8(pixels[offset + 1]), quint8(252));
        QCOMPARE(quint8(pixels[offset + 2]), quint8(248));
    }

    void everyPixelWrittenOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("24") << 24;
        QTest::newRow("48") << 48;
    }

    void everyPixelWrittenOnce()
    {
        QFETCH(int, size);
        // Distinct words give distinct triples: all of them must show up.
        std::vector<quint16> source(std::size_t(size * size));
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = quint16(i + 1);
        QByteArray pixels;
        DecodeTiledIcon(source, pixels, size);
        QSet<QByteArray> triples;
        for (qsizetype at = 0; at < pixels.size(); at += 3)
            triples.insert(pixels.sliced(at, 3));
        QCOMPARE(triples.size(), size * size);
    }

    void shortSourceAndTinySize()
    {
        QByteArray pixels("untouched");
        DecodeTiledIcon(std::vector<quint16>(9, 0xFFFF), pixels, 3);
        QCOMPARE(pixels, QByteArray("untouched"));
        // Too few words: the rest stays black and nothing is overrun.
        DecodeTiledIcon(std::vector<quint16>(10, 0xFFFF), pixels, 24);
        QCOMPARE(pixels.size(), 1728);
        // Ten words cover ten pixels, 30 bytes. The rest of the 24*24*3 = 1728 bytes stay zero.
        QCOMPARE(pixels.count('\0'), 1728 - 30);
        // A size that is no multiple of 8 stays inside its buffer.
        DecodeTiledIcon(std::vector<quint16>(144, 0xFFFF), pixels, 12);
        QCOMPARE(pixels.size(), 432);
    }

    void everyColourMatchesTheReference_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("24") << 24;
        QTest::newRow("48") << 48;
    }

    void everyColourMatchesTheReference()
    {
        QFETCH(int, size);
        // Each of the 65536 words once, spread over as many icons as it takes.
        const int perIcon = size * size;
        // 40503 is odd, so multiplying by it modulo 65536 gives each index a different word.
        // 576-word icons take 114 rounds and 2304-word ones 29; the last round runs past 0xFFFF
        // and repeats words.
        for (int first = 0; first < 0x10000; first += perIcon) {
            std::vector<quint16> words(static_cast<std::size_t>(perIcon));
            for (int i = 0; i < perIcon; ++i)
                words[std::size_t(i)] = quint16(quint32(first + i) * 40503u); // odd: every word once
            QByteArray pixels;
            DecodeTiledIcon(words, pixels, size);
            QByteArray bmp;
            SaveBitmap24ToStream(bmp, pixels, size, size);
            QCOMPARE(bmp, ReferenceIcon::bmpFile(words, size));
        }
    }

    void bitmapFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("imageSize");
        // 54 header bytes plus rows of 72 or 144 bytes. Both are multiples of 4, so no row padding
        // is needed.
        QTest::newRow("24") << 24 << 1782 << 1728;
        QTest::newRow("48") << 48 << 6966 << 6912;
    }

    void bitmapFile()
    {
        QFETCH(int, size);
        QFETCH(int, fileSize);
        QFETCH(int, imageSize);
        std::vector<quint16> source(std::size_t(size * size), 0);
        source[0] = 0xF800; // top-left red
        source[1] = 0x001F; // its right neighbour blue
        QByteArray pixels;
        DecodeTiledIcon(source, pixels, size);
        // The stream starts filled, so the check shows it is replaced rather than appended to.
        QByteArray bmp("old content");
        SaveBitmap24ToStream(bmp, pixels, size, size);
        QCOMPARE(bmp.size(), fileSize);
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(field32(bmp, 2), quint32(fileSize));
        QCOMPARE(field32(bmp, 6), quint32(0));
        QCOMPARE(field32(bmp, 10), quint32(54));
        QCOMPARE(field32(bmp, 14), quint32(40));
        QCOMPARE(field32(bmp, 18), quint32(size));
        QCOMPARE(field32(bmp, 22), quint32(size));
        QCOMPARE(field16(bmp, 26), quint16(1));
        QCOMPARE(field16(bmp, 28), quint16(24));
        QCOMPARE(field32(bmp, 30), quint32(0));
        QCOMPARE(field32(bmp, 34), quint32(imageSize));
        // Compression, both resolutions and both colour counts are 0.
        for (int at = 38; at < 54; at += 4)
            QCOMPARE(field32(bmp, at), quint32(0));

        const QImage image = QImage::fromData(bmp, "BMP");
        QCOMPARE(image.size(), QSize(size, size));
        // Word 0 shows at the top-left only if the bottom-up row order is right.
        QCOMPARE(image.pixel(0, 0), qRgb(248, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 248));
        QCOMPARE(image.pixel(0, 1), qRgb(0, 0, 0));
    }

    void defaultIcon()
    {
        QByteArray stream("something");
        LoadDefaultIcon(stream);
        QCOMPARE(stream, DefaultIconBitmap());
        // 6968 bytes, with an image size field of 6914, two more than the 48*48*3 pixel bytes.
        // 2834 pixels per metre is about 72 dpi.
        QCOMPARE(stream.size(), 6968);
        QVERIFY(stream.startsWith("BM"));
        QCOMPARE(field32(stream, 2), quint32(6968));
        QCOMPARE(field32(stream, 10), quint32(54));
        QCOMPARE(field32(stream, 18), quint32(48));
        QCOMPARE(field32(stream, 22), quint32(48));
        QCOMPARE(field16(stream, 28), quint16(24));
        QCOMPARE(field32(stream, 30), quint32(0));
        QCOMPARE(field32(stream, 34), quint32(6914));
        QCOMPARE(field32(stream, 38), quint32(2834));
        QCOMPARE(field32(stream, 42), quint32(2834));

        // A blue question mark on black: full-strength pixels in the middle
        // column, darker ones of the same hue at its edges, black corners.
        const QImage image = QImage::fromData(stream, "BMP");
        QCOMPARE(image.size(), QSize(48, 48));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(47, 47), qRgb(0, 0, 0));
        int full = 0;
        int edge = 0;
        QRect drawn;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(qRed(p), 0);
                // Green stays within one step of 162/255 of blue, so every drawn pixel is a shade
                // of (0, 162, 255).
                QVERIFY(qAbs(qGreen(p) * 255 - qBlue(p) * 162) <= 255); // same hue
                if (p == qRgb(0, 162, 255))
                    ++full;
                else if (qBlue(p) > 0)
                    ++edge;
                if (qBlue(p) > 0)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(full > 100);
        QVERIFY(edge > 30);
        // Centred: the margins differ by two pixels at most.
        QVERIFY(qAbs(drawn.left() - (47 - drawn.right())) <= 2);
        QVERIFY(qAbs(drawn.top() - (47 - drawn.bottom())) <= 2);
        QVERIFY(drawn.height() > 30);
        QCOMPARE(image.pixel(24, 38), qRgb(0, 162, 255)); // the dot
        QCOMPARE(image.pixel(24, 34), qRgb(0, 0, 0));     // the gap above it
    }
};

QTEST_APPLESS_MAIN(TestCIAIcon)
#include "tst_ciaicon.moc"
