/*
 * Tests TitleInfo::ByteReader: the byte order of integer reads, and that a refused read, skip or
 * seek returns false. A refused call must also leave both the position and the output untouched.
 * It also covers empty reads and the very end of the data.
 */
#include <QTest>

#include "titleinfo/ByteReader.h"

using TitleInfo::ByteReader;

// Step picks which call the data-driven test makes.
class TestByteReader : public QObject
{
    Q_OBJECT

    enum Step { Bytes, U32Le, U32Be, U64Le, Skip, Seek };

private slots:
    void endianness()
    {
        // Eight bytes read little-endian and four read big-endian use up all twelve. Seeking back
        // to 8 rereads the last four little-endian.
        const QByteArray bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x11\x22\x33\x44", 12);
        ByteReader reader(bytes);
        quint64 le64 = 0;
        quint32 be32 = 0;
        QVERIFY(reader.readU64Le(le64));
        QVERIFY(reader.readU32Be(be32));
        QCOMPARE(le64, quint64(0x0807060504030201));
        QCOMPARE(be32, quint32(0x11223344));
        QCOMPARE(reader.remaining(), 0);
        QVERIFY(reader.seek(8));
        quint32 le32 = 0;
        QVERIFY(reader.readU32Le(le32));
        QCOMPARE(le32, quint32(0x44332211));
    }

    // A read that does not fit returns false and moves nothing, so a parse
    // that ignored it would still be caught by the next check.
    void refusedReadsChangeNothing_data()
    {
        // The count column matters only for Bytes, Skip and Seek. The integer reads fail on size
        // alone, since they need 4 or 8 bytes and only 3 are left.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("bytes past the end") << int(Bytes) << 4;
        QTest::newRow("negative byte count") << int(Bytes) << -1;
        QTest::newRow("u32 over the end") << int(U32Le) << 0;
        QTest::newRow("u32 big-endian over the end") << int(U32Be) << 0;
        QTest::newRow("u64 over the end") << int(U64Le) << 0;
        QTest::newRow("skip past the end") << int(Skip) << 4;
        QTest::newRow("negative skip") << int(Skip) << -3;
        QTest::newRow("seek past the end") << int(Seek) << 7;
        QTest::newRow("seek before the start") << int(Seek) << -1;
    }

    void refusedReadsChangeNothing()
    {
        QFETCH(int, step);
        QFETCH(int, count);
        // The view of the literal stops at its NUL, so the reader holds six bytes and seek(7) lies
        // past the end.
        ByteReader reader(QByteArrayView("abcdef"));
        QVERIFY(reader.skip(3)); // three bytes left
        QByteArrayView view("untouched");
        quint32 u32 = 7;
        quint64 u64 = 7;
        bool ok = true;
        switch (Step(step)) {
        case Bytes:
            ok = reader.readBytes(count, view);
            break;
        case U32Le:
            ok = reader.readU32Le(u32);
            break;
        case U32Be:
            ok = reader.readU32Be(u32);
            break;
        case U64Le:
            ok = reader.readU64Le(u64);
            break;
        case Skip:
            ok = reader.skip(count);
            break;
        case Seek:
            ok = reader.seek(count);
            break;
        }
        QVERIFY(!ok);
        QCOMPARE(view, QByteArrayView("untouched"));
        QCOMPARE(u32, quint32(7));
        QCOMPARE(u64, quint64(7));
        QCOMPARE(reader.position(), 3);
        // What is there can still be read.
        QVERIFY(reader.readBytes(3, view));
        QCOMPARE(view, QByteArrayView("def"));
    }

    void exactFitAndEmptyReads()
    {
        const QByteArray bytes("wxyz", 4);
        ByteReader reader(bytes);
        QByteArrayView view;
        QVERIFY(reader.readBytes(0, view));
        QVERIFY(view.isEmpty());
        QVERIFY(reader.readBytes(4, view));
        QCOMPARE(view, QByteArrayView("wxyz"));
        QVERIFY(reader.seek(4)); // the end itself is a valid position
        QVERIFY(reader.skip(0));
        QVERIFY(!reader.skip(1));

        // A reader over nothing: every read fails, but position 0 is both start and end.
        ByteReader empty{QByteArrayView()};
        quint32 value = 0;
        QVERIFY(!empty.readU32Le(value));
        QVERIFY(empty.seek(0));
    }
};

QTEST_APPLESS_MAIN(TestByteReader)
#include "tst_bytereader.moc"
