/*
 * Qt Test suite that writes synthetic CIA archives with the CiaFixture builder into a temporary
 * directory and checks what TCIAInfo::LoadFromFile extracts from them: title, ticket and NCCH IDs,
 * product code, SMDH titles, age ratings, region text and the 24 and 48 pixel icon bitmaps. Each
 * test starts from a default Cia, changes the fields under test, writes it through writeCia, loads
 * it and compares the public fields. Data-driven tests pair a _data method that adds rows with a
 * body that fetches them. Several tests also hold a TitleInfo::ReadTrace while loading and check
 * how many byte ranges the reader touched.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/SystemCodePage.h"
#include "titleinfo/CiaFixture.h"
#include "titleinfo/CiaReadTrace.h"
#include "titleinfo/ReferenceIcon.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;
using CiaFixture::Cia;

// Test object run by QTEST_APPLESS_MAIN; each private slot is a test function, and each _data slot
// feeds rows to the slot of the same name without the suffix.
class TestCIAInfo : public QObject
{
    Q_OBJECT

private:
    // Shared scratch directory for every fixture file; it lives as long as the test object, so
    // files from earlier tests stay on disk.
    QTemporaryDir m_dir;
    // Counter for fixture file names; it only grows, so no write overwrites a file that an earlier
    // check may still use.
    int m_fileNumber = 0;

    // Writes the fixture under a fresh name such as title1.cia, then title2.cia, and returns the
    // path; a failed write calls qFatal and ends the whole run, because no later comparison would
    // mean anything.
    QString writeCia(const Cia &cia)
    {
        const QString path = m_dir.filePath(u"title%1.cia"_s.arg(++m_fileNumber));
        if (!cia.write(path))
            qFatal("cannot write the fixture");
        return path;
    }

private slots:
    // Runs before each test function and each data row, so a code page set by one productCode row
    // cannot leak into the next row or test.
    void init() { Platform::setSystemCodePage(Platform::CodePageWestern); }
    // Sets the code page back to 0 once all tests have run.
    void cleanupTestCase() { Platform::setSystemCodePage(0); }

    // Default fixture read end to end; ratings[3] is set to 0x40 so that slot 4 shows the pending
    // text next to the default ratings.
    void realShapedFile()
    {
        Cia cia;
        cia.smdh.ratings[3] = 0x40;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        // IsCIA, HasNoSMDH and SMDH_Ok are checked together, because each test below relies on
        // them changing together.
        QVERIFY(info.IsCIA);
        QVERIFY(!info.HasNoSMDH);
        QVERIFY(info.SMDH_Ok);
        // UniqueID is hex digits 9 to 14 of the 16-digit TitleID: 0004000000123400 gives 001234.
        QCOMPARE(info.TitleID, u"0004000000123400"_s);
        QCOMPARE(info.UniqueID, u"001234"_s);
        QCOMPARE(info.TicketID, u"0123456789ABCDEF"_s);
        QCOMPARE(info.PartitionID, u"0004000000123400"_s);
        QCOMPARE(info.ProgramID, u"0004000000123400"_s);
        QCOMPARE(info.ProductCode, u"CTR-P-ABCE"_s);
        // Title, publisher and rating arrays are read with one-based slots 1 to 16, while the
        // fixture's arrays are zero-based.
        for (int slot = 1; slot <= 16; ++slot) {
            QCOMPARE(info.ApplicationTitleShort[slot], u"Star Ranger %1"_s.arg(slot));
            QCOMPARE(info.ApplicationTitleLong[slot], u"Star Ranger 3D Quest, language %1"_s.arg(slot));
            QCOMPARE(info.ApplicationTitlePublisher[slot], u"Sorvane Test Games"_s);
        }
        QCOMPARE(info.AgeRatings[1], u"12"_s);
        QCOMPARE(info.AgeRatings[2], u"无限制"_s);
        QCOMPARE(info.AgeRatings[4], u"待定"_s);
        // Slot 3 is read as empty with the default ratings; see ageRatings for which values give
        // empty text.
        QCOMPARE(info.AgeRatings[3], QString());
        QCOMPARE(info.RegionLockout, u"Region Free"_s);
        // A 24-bit BMP has a 54-byte header plus width times height times 3 pixel bytes: 54 +
        // 24*24*3 = 1782 and 54 + 48*48*3 = 6966. Rows of 72 and 144 bytes are multiples of 4, so
        // there is no row padding.
        QCOMPARE(info.StreamIcon24.size(), 1782);
        QCOMPARE(info.StreamIcon48.size(), 6966);
        // Re-encodes the fixture's icon words with DecodeTiledIcon and SaveBitmap24ToStream and
        // compares the result, which checks that the reader passes the right words and size to
        // these helpers; iconsMatchTheReference checks the pixels against ReferenceIcon instead.
        for (const auto &[stream, words, size] : {std::tuple{info.StreamIcon24, cia.smdh.icon24, 24},
                                                   std::tuple{info.StreamIcon48, cia.smdh.icon48, 48}}) {
            QByteArray pixels;
            DecodeTiledIcon(words, pixels, size);
            QByteArray expected;
            SaveBitmap24ToStream(expected, pixels, size, size);
            QCOMPARE(stream, expected);
        }
    }

    void iconsMatchTheReference()
    {
        // Two files through one reader: the second reuses the first one's
        // space, and a copy taken of the first icon keeps its bytes.
        Cia first;
        // Each icon gets its own seed, so words left over from an earlier load would produce
        // different bytes and fail the comparison.
        first.smdh.icon24 = ReferenceIcon::scrambledWords(24 * 24, 1);
        first.smdh.icon48 = ReferenceIcon::scrambledWords(48 * 48, 2);
        Cia second;
        second.smdh.icon24 = ReferenceIcon::scrambledWords(24 * 24, 3);
        second.smdh.icon48 = ReferenceIcon::scrambledWords(48 * 48, 4);
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(first)));
        QCOMPARE(info.StreamIcon24, ReferenceIcon::bmpFile(first.smdh.icon24, 24));
        QCOMPARE(info.StreamIcon48, ReferenceIcon::bmpFile(first.smdh.icon48, 48));
        const QByteArray kept = info.StreamIcon48;
        QVERIFY(info.LoadFromFile(writeCia(second)));
        QCOMPARE(info.StreamIcon24, ReferenceIcon::bmpFile(second.smdh.icon24, 24));
        QCOMPARE(info.StreamIcon48, ReferenceIcon::bmpFile(second.smdh.icon48, 48));
        QCOMPARE(kept, ReferenceIcon::bmpFile(first.smdh.icon48, 48));
        // A file without SMDH in between, then icons again.
        Cia plain;
        plain.ncchMagic = false;
        QVERIFY(info.LoadFromFile(writeCia(plain)));
        // Loading a file without an SMDH leaves the default bitmap in StreamIcon48, and the next
        // load of first must still give the decoded icon, not the default.
        QCOMPARE(info.StreamIcon48, DefaultIconBitmap());
        QVERIFY(info.LoadFromFile(writeCia(first)));
        QCOMPARE(info.StreamIcon48, ReferenceIcon::bmpFile(first.smdh.icon48, 48));
        // The default bitmap is 6968 bytes, two more than a decoded 48 pixel icon, so its size
        // alone tells the two apart.
        QCOMPARE(DefaultIconBitmap().size(), 6968);
    }

    // Rows fix how TitleID is chosen from the ticket and TMD IDs: equal IDs are used as they are;
    // a zero or rejected ID yields to the other; two different accepted IDs, or two different
    // rejected ones, give empty IDs and no CIA. IDs starting 0004 are accepted in these rows;
    // those starting 0005 or 1234 are not.
    void titleIdChoice_data()
    {
        QTest::addColumn<quint64>("ticketTitleId");
        QTest::addColumn<quint64>("tmdTitleId");
        QTest::addColumn<QString>("titleId");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<bool>("isCia");
        QTest::newRow("both the same valid") << quint64(0x0004000000123400) << quint64(0x0004000000123400)
                                             << u"0004000000123400"_s << u"001234"_s << true;
        QTest::newRow("two different valid") << quint64(0x0004000000123400) << quint64(0x0004000000567800)
                                             << QString() << QString() << false;
        QTest::newRow("ticket zero, tmd valid") << quint64(0) << quint64(0x000400000ABCDE00)
                                                << u"000400000ABCDE00"_s << u"0ABCDE"_s << true;
        QTest::newRow("ticket valid, tmd not") << quint64(0x0004008C00055500) << quint64(0x0005000000055500)
                                               << u"0004008C00055500"_s << u"000555"_s << true;
        // Equal IDs are still reported even when rejected, with IsCIA false: 1234567890ABCDEF
        // gives the UniqueID 90ABCD.
        QTest::newRow("both the same invalid") << quint64(0x1234567890ABCDEF) << quint64(0x1234567890ABCDEF)
                                               << u"1234567890ABCDEF"_s << u"90ABCD"_s << false;
        QTest::newRow("two different invalid") << quint64(0x1234567890ABCDEF) << quint64(0)
                                               << QString() << QString() << false;
    }

    void titleIdChoice()
    {
        QFETCH(quint64, ticketTitleId);
        QFETCH(quint64, tmdTitleId);
        QFETCH(QString, titleId);
        QFETCH(QString, uniqueId);
        QFETCH(bool, isCia);
        Cia cia;
        cia.ticketTitleId = ticketTitleId;
        cia.tmdTitleId = tmdTitleId;
        TCIAInfo info;
        // In every row the return value of LoadFromFile matches IsCIA.
        QCOMPARE(info.LoadFromFile(writeCia(cia)), isCia);
        QCOMPARE(info.IsCIA, isCia);
        QCOMPARE(info.TitleID, titleId);
        QCOMPARE(info.UniqueID, uniqueId);
        // Reading goes on whatever the title ID says.
        QVERIFY(info.SMDH_Ok);
        // A 48 pixel icon of 6966 bytes shows that the SMDH was decoded even in the rows where
        // IsCIA is false.
        QCOMPARE(info.StreamIcon48.size(), 6966);
    }

    // Each signature type has its own signature length, which the reader must skip before the
    // ticket and TMD bodies; the mixed row checks that the two are skipped separately.
    void signatureTypes_data()
    {
        QTest::addColumn<quint32>("ticketType");
        QTest::addColumn<quint32>("tmdType");
        QTest::newRow("rsa4096 sha1") << CiaFixture::SignatureRsa4096Sha1 << CiaFixture::SignatureRsa4096Sha1;
        QTest::newRow("rsa2048 sha1") << CiaFixture::SignatureRsa2048Sha1 << CiaFixture::SignatureRsa2048Sha1;
        QTest::newRow("ecdsa sha1") << CiaFixture::SignatureEcdsaSha1 << CiaFixture::SignatureEcdsaSha1;
        QTest::newRow("rsa4096 sha256") << CiaFixture::SignatureRsa4096Sha256 << CiaFixture::SignatureRsa4096Sha256;
        QTest::newRow("rsa2048 sha256") << CiaFixture::SignatureRsa2048Sha256 << CiaFixture::SignatureRsa2048Sha256;
        QTest::newRow("ecdsa sha256") << CiaFixture::SignatureEcdsaSha256 << CiaFixture::SignatureEcdsaSha256;
        QTest::newRow("mixed") << CiaFixture::SignatureEcdsaSha256 << CiaFixture::SignatureRsa4096Sha1;
        // An unknown type skips nothing: the body follows the type directly.
        QTest::newRow("unknown types") << quint32(0x00020000) << quint32(0xFFFFFFFF);
    }

    void signatureTypes()
    {
        QFETCH(quint32, ticketType);
        QFETCH(quint32, tmdType);
        Cia cia;
        cia.ticketSignatureType = ticketType;
        cia.tmdSignatureType = tmdType;
        // An unusual ticket ID, so a body read from the wrong offset would show as a different
        // TicketID.
        cia.ticketId = 0x00000000DEADBEEF;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.TitleID, u"0004000000123400"_s);
        QCOMPARE(info.TicketID, u"00000000DEADBEEF"_s);
    }

    void ncchIdentifiers()
    {
        // Stored as 00 34 12 00 00 00 04 00 and 00 DE BC 0A 00 00 04 00.
        Cia cia;
        cia.partitionId = 0x0004000000123400;
        cia.programId = 0x000400000ABCDE00;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        // The little-endian bytes in the comment above are printed as big-endian hex, most
        // significant digit first.
        QCOMPARE(info.PartitionID, u"0004000000123400"_s);
        QCOMPARE(info.ProgramID, u"000400000ABCDE00"_s);
    }

    // The product code is a 16-byte field decoded with the system code page. Leading and trailing
    // NULs are dropped and an inner NUL is kept. Bytes D6 D0 give one Chinese character under the
    // Simplified Chinese page and two Latin characters under the Western page.
    void productCode_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("productCode");
        const int western = Platform::CodePageWestern;
        const int chinese = Platform::CodePageSimplifiedChinese;
        QTest::newRow("ten characters, six NULs") << western << QByteArray("CTR-P-ABCE") << u"CTR-P-ABCE"_s;
        QTest::newRow("all sixteen used") << western << QByteArray("CTR-P-ABCEABCDEF") << u"CTR-P-ABCEABCDEF"_s;
        QTest::newRow("leading NULs") << western << QByteArray("\0\0CTR-N-KAAJ", 12) << u"CTR-N-KAAJ"_s;
        QTest::newRow("inner NUL stays") << western << QByteArray("AB\0CD", 5) << u"AB\0CD"_s;
        // A field of only NULs reads as an empty string.
        QTest::newRow("all NUL") << western << QByteArray(16, '\0') << QString();
        QTest::newRow("gbk bytes, chinese") << chinese << QByteArray("\xD6\xD0-A") << u"中-A"_s;
        QTest::newRow("gbk bytes, western") << western << QByteArray("\xD6\xD0-A") << u"\u00D6\u00D0-A"_s;
    }

    void productCode()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, field);
        QFETCH(QString, productCode);
        // Each row sets its own code page; init puts Western back before the next row.
        Platform::setSystemCodePage(codePage);
        Cia cia;
        cia.productCode = field;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.ProductCode, productCode);
    }

    // Rows for one rating byte: with 0x80 set, the low 7 bits are the age, so 0x8C & 0x7F = 12 and
    // 0xFF gives 127, while 0x80 gives empty text. Without 0x80, 0x20 and 0x40 have their own
    // texts, and 0x00 and 0x60 give empty text.
    void ageRatings_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x20 no restriction") << 0x20 << u"无限制"_s;
        QTest::newRow("0x40 pending") << 0x40 << u"待定"_s;
        QTest::newRow("0x80 empty") << 0x80 << QString();
        QTest::newRow("0x81 one") << 0x81 << u"1"_s;
        QTest::newRow("0x8C twelve") << 0x8C << u"12"_s;
        QTest::newRow("0xA0 thirty-two") << 0xA0 << u"32"_s;
        QTest::newRow("0xFF") << 0xFF << u"127"_s;
        QTest::newRow("0x00 empty") << 0x00 << QString();
        QTest::newRow("0x60 empty") << 0x60 << QString();
    }

    void ageRatings()
    {
        QFETCH(int, rating);
        QFETCH(QString, text);
        Cia cia;
        // Clears every default rating, so only the three slots set below can be non-empty; slot 2
        // is checked empty as the control.
        cia.smdh.ratings.fill(0);
        cia.smdh.ratings[0] = quint8(rating);  // CERO
        cia.smdh.ratings[10] = quint8(rating); // CGSRR, slot 11
        cia.smdh.ratings[15] = quint8(rating); // slot 16 is read as well
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.AgeRatings[1], text);
        QCOMPARE(info.AgeRatings[11], text);
        QCOMPARE(info.AgeRatings[16], text);
        QCOMPARE(info.AgeRatings[2], QString());
    }

    // The four region bytes are a little-endian bit mask: "\x0C\0\0\0" reads as 0x0000000C. Single
    // region bits, and the combinations 0x0C and 0x50, map to one name; 0x7FFFFFFF means region
    // free; any other combination, and all 32 bits, give empty text.
    void regions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("region");
        QTest::newRow("region free") << QByteArray("\xFF\xFF\xFF\x7F") << u"Region Free"_s;
        QTest::newRow("japan") << QByteArray("\x01\0\0\0", 4) << u"Japan"_s;
        QTest::newRow("north america") << QByteArray("\x02\0\0\0", 4) << u"North America"_s;
        QTest::newRow("europe 04") << QByteArray("\x04\0\0\0", 4) << u"Europe"_s;
        QTest::newRow("europe 0C") << QByteArray("\x0C\0\0\0", 4) << u"Europe"_s;
        QTest::newRow("australia") << QByteArray("\x08\0\0\0", 4) << u"Australia"_s;
        QTest::newRow("china 10") << QByteArray("\x10\0\0\0", 4) << u"China"_s;
        QTest::newRow("china 50") << QByteArray("\x50\0\0\0", 4) << u"China"_s;
        QTest::newRow("korea") << QByteArray("\x20\0\0\0", 4) << u"Korea"_s;
        QTest::newRow("taiwan") << QByteArray("\x40\0\0\0", 4) << u"Taiwan"_s;
        QTest::newRow("japan and america") << QByteArray("\x06\0\0\0", 4) << QString();
        QTest::newRow("all bits") << QByteArray("\xFF\xFF\xFF\xFF") << QString();
        // The bit is in the last byte, so the value is 0x01000000 rather than 0x01 and maps to no
        // region.
        QTest::newRow("byte order matters") << QByteArray("\0\0\0\x01", 4) << QString();
    }

    void regions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, region);
        Cia cia;
        // Copies the raw bytes into the SMDH, so the byte order is exactly as the row gives it.
        std::copy_n(bytes.constData(), 4, reinterpret_cast<char *>(cia.smdh.regionBytes.data()));
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.RegionLockout, region);
    }

    // SMDH titles are UTF-16 fields. Leading NULs are dropped; inner NULs and blanks are kept; a
    // 64-unit text that fills the field with no terminator is read in full. U+0100 has a zero low
    // byte, so the reader must not stop at a zero byte.
    void titleTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("all NUL") << QString() << QString();
        QTest::newRow("inner NUL stays") << u"A\0B"_s << u"A\0B"_s;
        QTest::newRow("leading NULs go") << u"\0\0Quest"_s << u"Quest"_s;
        QTest::newRow("chinese") << u"星际游侠"_s << u"星际游侠"_s;
        QTest::newRow("units with a zero byte") << u"\u0100A\u4E00"_s << u"\u0100A\u4E00"_s;
        // A character outside the BMP takes two UTF-16 units and must come back as the same pair.
        QTest::newRow("surrogate pair") << u"\U0001F600 Smile"_s << u"\U0001F600 Smile"_s;
        QTest::newRow("fills the field") << QString(64, u'x') << QString(64, u'x');
        QTest::newRow("blanks stay") << u"  Quest  "_s << u"  Quest  "_s;
    }

    void titleTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        Cia cia;
        // Zero-based fixture slots 6, 12 and 15 are read back as one-based slots 7, 13 and 16.
        cia.smdh.shortTitles[6] = stored;
        cia.smdh.publishers[12] = stored;
        cia.smdh.longTitles[15] = stored;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.ApplicationTitleShort[7], read);
        QCOMPARE(info.ApplicationTitlePublisher[13], read);
        QCOMPARE(info.ApplicationTitleLong[16], read);
        // A neighbouring slot keeps its default text, so the stored text lands in one slot only.
        QCOMPARE(info.ApplicationTitleShort[8], u"Star Ranger 8"_s);
    }

    // Rows for where the SMDH is taken from. An ExeFS entry named icon, with any letter case and
    // NUL padding, is used when it is among the first ten entries and holds an SMDH; otherwise the
    // reader falls back to the meta section. An empty shortTitle means no SMDH is found.
    void smdhLocation_data()
    {
        QTest::addColumn<QByteArray>("iconName");
        QTest::addColumn<int>("iconEntryIndex");
        QTest::addColumn<bool>("exeFsSmdh");
        QTest::addColumn<bool>("metaSmdh");
        QTest::addColumn<QString>("shortTitle"); // empty: no SMDH found
        QTest::newRow("icon in the ExeFS") << QByteArray("icon") << 2 << true << true << u"from ExeFS"_s;
        QTest::newRow("ICON in the ExeFS") << QByteArray("ICON") << 2 << true << true << u"from ExeFS"_s;
        QTest::newRow("Icon, NUL padded both sides") << QByteArray("\0Icon\0", 6) << 2 << true << true << u"from ExeFS"_s;
        // Index 9, the tenth entry, is still searched; index 10, the eleventh, is not, so that row
        // falls back to meta.
        QTest::newRow("icon as the tenth entry") << QByteArray("icon") << 9 << true << true << u"from ExeFS"_s;
        QTest::newRow("icon as the eleventh entry") << QByteArray("icon") << 10 << true << true << u"from meta"_s;
        QTest::newRow("no icon entry, meta") << QByteArray("icons") << 2 << true << true << u"from meta"_s;
        QTest::newRow("icon entry without SMDH, meta") << QByteArray("icon") << 2 << false << true << u"from meta"_s;
        QTest::newRow("icon entry only") << QByteArray("icon") << 2 << true << false << u"from ExeFS"_s;
        QTest::newRow("no SMDH anywhere") << QByteArray("icon") << 2 << false << false << QString();
        QTest::newRow("no icon entry, no meta SMDH") << QByteArray("ic0n") << 2 << true << false << QString();
    }

    void smdhLocation()
    {
        QFETCH(QByteArray, iconName);
        QFETCH(int, iconEntryIndex);
        QFETCH(bool, exeFsSmdh);
        QFETCH(bool, metaSmdh);
        QFETCH(QString, shortTitle);
        Cia cia;
        // Adds small pad entries at 0x4000, 0x4010 and on until index iconEntryIndex exists.
        while (cia.exeFsEntries.size() <= iconEntryIndex)
            cia.exeFsEntries.append({QByteArray("pad"), 0x4000 + quint32(cia.exeFsEntries.size()) * 0x10, 0x10});
        // Renames entry 2 so that the entry at iconEntryIndex is the only icon candidate; when
        // iconEntryIndex is 2, the next line overwrites this name.
        cia.exeFsEntries[2].name = "banner2";
        cia.exeFsEntries[iconEntryIndex] = {iconName, 0x600, 0x36C0};
        // With -1, the icon entry stays in the table but holds no SMDH.
        cia.smdhEntry = exeFsSmdh ? iconEntryIndex : -1;
        cia.smdh.shortTitles[0] = u"from meta"_s;
        CiaFixture::Smdh exeFs = cia.smdh;
        exeFs.shortTitles[0] = u"from ExeFS"_s;
        // The two SMDH copies differ only in the first short title, so the title read back shows
        // which one the reader used.
        cia.exeFsSmdhOverride = exeFs;
        cia.metaSmdh = metaSmdh;
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        QCOMPARE(info.ApplicationTitleShort[1], shortTitle);
        QCOMPARE(info.SMDH_Ok, !shortTitle.isEmpty());
        QCOMPARE(info.HasNoSMDH, shortTitle.isEmpty());
        // With no SMDH, every SMDH field stays empty, StreamIcon24 too, and only StreamIcon48 gets
        // the default bitmap.
        if (shortTitle.isEmpty()) {
            QCOMPARE(info.StreamIcon48, DefaultIconBitmap());
            QVERIFY(info.StreamIcon24.isEmpty());
            QCOMPARE(info.ApplicationTitleLong[2], QString());
            QCOMPARE(info.AgeRatings[1], QString());
            QCOMPARE(info.RegionLockout, QString());
        } else {
            QCOMPARE(info.StreamIcon24.size(), 1782);
            QCOMPARE(info.StreamIcon48.size(), 6966);
        }
    }

    void noNcchMagic_data()
    {
        QTest::addColumn<quint64>("titleId");
        QTest::addColumn<bool>("isCia");
        QTest::newRow("valid title id") << quint64(0x0004000000123400) << true;
        QTest::newRow("invalid title id") << quint64(0x0001000000123400) << false;
    }

    void noNcchMagic()
    {
        QFETCH(quint64, titleId);
        QFETCH(bool, isCia);
        // Encrypted content: no NCCH magic. The meta SMDH is not consulted.
        Cia cia;
        cia.ncchMagic = false;
        cia.ticketTitleId = cia.tmdTitleId = titleId;
        TCIAInfo info;
        QCOMPARE(info.LoadFromFile(writeCia(cia)), isCia);
        // The SMDH fields, product code and NCCH IDs stay empty, while the ticket ID is still
        // read.
        QVERIFY(info.HasNoSMDH);
        QVERIFY(!info.SMDH_Ok);
        QCOMPARE(info.TicketID, u"0123456789ABCDEF"_s);
        QCOMPARE(info.ProductCode, QString());
        QCOMPARE(info.PartitionID, QString());
        QCOMPARE(info.ProgramID, QString());
        QCOMPARE(info.ApplicationTitleShort[1], QString());
        QVERIFY(info.StreamIcon24.isEmpty());
        // The default 48 pixel icon is set only when the file counts as a CIA; otherwise
        // StreamIcon48 stays empty.
        QCOMPARE(info.StreamIcon48, isCia ? DefaultIconBitmap() : QByteArray());
    }

    void truncated_data()
    {
        QTest::addColumn<quint64>("cut");
        QTest::addColumn<bool>("isCia");
        QTest::addColumn<bool>("smdhOk");
        // Real-shaped layout: ticket at 0x2A40, TMD at 0x2DC0, content at
        // 0x3900, ExeFS at 0x4300, icon data at 0x4B00, meta at 0x8500.
        QTest::newRow("empty file") << quint64(0) << false << false;
        // A cut before the ticket is read fails the load; a cut after the ticket keeps IsCIA,
        // because the ticket alone supplies the title ID.
        QTest::newRow("half an archive header") << quint64(0x10) << false << false;
        QTest::newRow("inside the ticket signature") << quint64(0x2A40 + 0x20) << false << false;
        QTest::newRow("ticket only, TMD missing") << quint64(0x2DC0) << true << false;
        QTest::newRow("inside the NCCH header") << quint64(0x3900 + 0x100) << true << false;
        QTest::newRow("NCCH header, no ExeFS") << quint64(0x3B00) << true << false;
        QTest::newRow("ExeFS header only") << quint64(0x4300 + 0x200) << true << false;
        // Only a cut inside the icon SMDH still counts as SMDH_Ok; every earlier cut leaves no
        // SMDH.
        QTest::newRow("inside the icon SMDH") << quint64(0x4B00 + 0x100) << true << true;
    }

    void truncated()
    {
        QFETCH(quint64, cut);
        QFETCH(bool, isCia);
        QFETCH(bool, smdhOk);
        Cia cia;
        // Checks that the fixture layout still matches the offsets in the row names, so each cut
        // falls where its row says.
        QCOMPARE(cia.layout().content, quint64(0x3900));
        QCOMPARE(cia.layout().meta, quint64(0x8500));
        cia.truncateAt = cut;
        TCIAInfo info;
        QCOMPARE(info.LoadFromFile(writeCia(cia)), isCia);
        QCOMPARE(info.SMDH_Ok, smdhOk);
        QCOMPARE(info.HasNoSMDH, !smdhOk);
        if (smdhOk) {
            // The bytes past the end read as zero: titles from what is
            // there, black icons.
            QCOMPARE(info.ApplicationTitleShort[1], u"Star Ranger 1"_s);
            // Slot 16's title lies past the cut, so it reads as empty.
            QCOMPARE(info.ApplicationTitleShort[16], QString());
            QCOMPARE(info.StreamIcon48.size(), 6966);
            // After the 54-byte BMP header, all 48*48*3 = 6912 pixel bytes are zero.
            QVERIFY(info.StreamIcon48.sliced(54).count('\0') == 6912);
        }
    }

    // Rows choose a content size that makes the content offset plus size, or its rounding up to
    // the alignment, pass 2^64; the last row uses the largest size without any planted block.
    void hostileOffsets_data()
    {
        QTest::addColumn<quint64>("contentSizeBeyondWrap"); // offset the sum wraps to
        QTest::addColumn<quint64>("trueContentSize");       // used when no wrap
        QTest::newRow("meta offset wraps to 0") << quint64(0) << quint64(0);
        QTest::newRow("meta offset wraps to 0x1000") << quint64(0x1000) << quint64(0);
        QTest::newRow("alignment wraps to 0") << quint64(-1) << quint64(0);
        QTest::newRow("content size 2^64-1") << quint64(0) << ~quint64(0);
    }

    void hostileOffsets()
    {
        QFETCH(quint64, contentSizeBeyondWrap);
        QFETCH(quint64, trueContentSize);
        Cia cia;
        // A larger header leaves room in the file for the block planted at a small offset.
        cia.headerSize = 0x5000; // room for the planted block below
        cia.exeFsEntries[2].name = "nothing"; // force the meta section path
        const quint64 contentOffset = cia.layout().content;
        // A wrapping reader would look for the meta SMDH at the small
        // offset the sum wraps to; plant one there.
        quint64 planted = 0;
        if (trueContentSize != 0) {
            cia.contentSize = trueContentSize;
        } else if (contentSizeBeyondWrap == quint64(-1)) {
            // The sum is 2^64-1, and rounding it up to the alignment reaches 2^64, which wraps to
            // 0.
            cia.contentSize = quint64(0) - contentOffset - 1; // sum 2^64-1, aligns to 2^64
        } else {
            // The unsigned difference is 2^64 + wrap target - content offset, so adding the
            // content offset gives exactly the wrap target, such as 0x1000.
            cia.contentSize = contentSizeBeyondWrap - contentOffset; // sum wraps
            planted = contentSizeBeyondWrap;
        }
        // The fixture itself confirms that the meta section lies beyond the end of the file.
        QVERIFY(!cia.layout().metaFits);
        // The SMDH goes 0x400 past the wrapped offset.
        cia.extraChunks.append({planted + 0x400, cia.smdh.bytes()});
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(cia)));
        // Every row must report no SMDH and the default icon, whatever was planted.
        QVERIFY(info.HasNoSMDH);
        QVERIFY(!info.SMDH_Ok);
        QCOMPARE(info.ApplicationTitleShort[1], QString());
        QCOMPARE(info.StreamIcon48, DefaultIconBitmap());
    }

    // Rows overwrite one header field at a time with a huge value; only a huge archive header size
    // fails the load.
    void hugeHeaderFields_data()
    {
        QTest::addColumn<quint32>("headerSize");
        QTest::addColumn<quint32>("exeFsUnits");
        QTest::addColumn<quint32>("iconOffset");
        QTest::addColumn<bool>("isCia");
        QTest::addColumn<bool>("smdhOk");
        QTest::newRow("header size 0xFFFFFFFF") << quint32(0xFFFFFFFF) << quint32(5) << quint32(0x600) << false << false;
        QTest::newRow("ExeFS offset 0xFFFFFFFF units") << quint32(0x2020) << quint32(0xFFFFFFFF) << quint32(0x600) << true << true;
        QTest::newRow("icon offset 0xFFFFFFFF") << quint32(0x2020) << quint32(5) << quint32(0xFFFFFFFF) << true << true;
    }

    void hugeHeaderFields()
    {
        QFETCH(quint32, headerSize);
        QFETCH(quint32, exeFsUnits);
        QFETCH(quint32, iconOffset);
        QFETCH(bool, isCia);
        QFETCH(bool, smdhOk);
        Cia cia;
        // With the header size set first, layout() gives the real content offset, while the chunk
        // at 0 writes the huge size in its place.
        cia.headerSize = 0x2020;
        QByteArray huge(4, '\0');
        qToLittleEndian(headerSize, huge.data());
        cia.extraChunks.append({0, huge});
        const quint64 ncch = cia.layout().content;
        qToLittleEndian(exeFsUnits, huge.data());
        // 0x1A0 into the NCCH header holds the ExeFS offset counted in units.
        cia.extraChunks.append({ncch + 0x1A0, huge});
        qToLittleEndian(iconOffset, huge.data());
        // The ExeFS header is at NCCH + 0xA00, five 0x200-byte units; each entry takes 16 bytes
        // and its offset is at +8, so this writes the offset of entry 2.
        cia.extraChunks.append({ncch + 0xA00 + 2 * 16 + 8, huge});
        TCIAInfo info;
        QCOMPARE(info.LoadFromFile(writeCia(cia)), isCia);
        // Both bad ExeFS offsets fall back to the meta section.
        QCOMPARE(info.SMDH_Ok, smdhOk);
    }

    // Each row names a path that is not a readable regular file: missing, a directory, a FIFO, a
    // device, an empty name, or a name with an embedded NUL.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("directory") << u"folder"_s;
        QTest::newRow("fifo") << u"fifo"_s;
        QTest::newRow("device node") << u"device"_s;
        QTest::newRow("empty name") << u"empty name"_s;
        QTest::newRow("name cut by a NUL") << u"nul"_s;
    }

    void notRegularFiles()
    {
        QFETCH(QString, kind);
        QString path = m_dir.filePath(u"odd-%1.cia"_s.arg(kind));
        if (kind == "empty name"_L1)
            path.clear();
        else if (kind == "nul"_L1)
            path = writeCia(Cia()) + u"\0.bak"_s; // names a real CIA file before the NUL
        else if (kind != "missing"_L1)
            QVERIFY(TestSupport::placeNonFile(kind, path)); // a device: a link to one

        TCIAInfo info;
        info.LoadFromFile(writeCia(Cia())); // leaves fields to be cleared
        // Created after the first load, so it sees only the failing call, which must read no
        // bytes.
        TitleInfo::ReadTrace trace;
        QVERIFY(!info.LoadFromFile(path));
        QVERIFY(trace.ranges().isEmpty());
        // A failed load must also clear the fields the earlier successful load filled.
        QCOMPARE(info.TitleID, QString());
        QCOMPARE(info.ApplicationTitleShort[1], QString());
        QVERIFY(info.StreamIcon48.isEmpty());
        QVERIFY(!info.SMDH_Ok);
    }

    // While another handle has the file open for writing, loading must fail without reading; after
    // that handle closes, the same file loads.
    void fileOpenForWritingElsewhere()
    {
        const QString path = writeCia(Cia());
        // The test needs a file system that grants leases, so it is skipped elsewhere.
        if (!TestSupport::leasesGranted(path))
            QSKIP("this file system grants no leases");
        const QByteArray before = Cia().bytes();
        {
            QFile writer(path);
            QVERIFY(writer.open(QIODevice::ReadWrite));
            TCIAInfo info;
            TitleInfo::ReadTrace trace;
            QVERIFY(!info.LoadFromFile(path));
            QVERIFY(trace.ranges().isEmpty());
            QCOMPARE(info.TitleID, QString());
        }
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(path)); // free again once the writer closed
        // The file still holds exactly the bytes the fixture produces, so neither the writer
        // handle nor the loads changed it.
        QCOMPARE(TestSupport::readFile(path), before);
    }

    void readOnlyFileKeepsItsPermissions()
    {
        const QString path = writeCia(Cia());
        const QByteArray encoded = QFile::encodeName(path);
        // Makes the file read-only for owner and group; 0 means chmod succeeded.
        QCOMPARE(::chmod(encoded.constData(), 0440), 0);
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(path));
        struct stat after {};
        QCOMPARE(::stat(encoded.constData(), &after), 0);
        // Masks off the file type bits and compares only the permission bits, which must still be
        // 0440 after loading.
        QCOMPARE(after.st_mode & 07777, mode_t(0440));
    }

    void readsOnlyHeadersOfAHugeFile()
    {
        // 4 GiB of content, its SMDH near the start; the file stays sparse.
        Cia cia;
        cia.contentSize = quint64(4) << 30;
        const QString path = writeCia(cia);
        // The file is larger than its 4 GiB content, so a reader that read all of it would go far
        // over the limits below.
        QVERIFY(QFileInfo(path).size() > qint64(cia.contentSize.value()));
        TCIAInfo info;
        TitleInfo::ReadTrace trace;
        QVERIFY(info.LoadFromFile(path));
        QVERIFY(info.SMDH_Ok);
        QCOMPARE(info.ApplicationTitleShort[1], u"Star Ranger 1"_s);
        // All the data must come from under 64 KiB read in at most eight ranges.
        QVERIFY2(trace.totalBytes() < 64 * 1024, QByteArray::number(trace.totalBytes()));
        QVERIFY(trace.ranges().size() <= 8);
    }

    void reuseClearsEverything()
    {
        TCIAInfo info;
        QVERIFY(info.LoadFromFile(writeCia(Cia())));
        Cia plain;
        plain.ncchMagic = false;
        // A file without NCCH magic after a full one: the product code, titles, region and small
        // icon must all be cleared, not kept.
        QVERIFY(info.LoadFromFile(writeCia(plain)));
        QCOMPARE(info.ProductCode, QString());
        QCOMPARE(info.ApplicationTitleShort[1], QString());
        QCOMPARE(info.RegionLockout, QString());
        QVERIFY(info.StreamIcon24.isEmpty());
        // Clear also resets IsCIA, the IDs and StreamIcon48, which held the default bitmap after
        // the last load.
        info.Clear();
        QVERIFY(!info.IsCIA);
        QCOMPARE(info.TitleID, QString());
        QCOMPARE(info.TicketID, QString());
        QVERIFY(info.StreamIcon48.isEmpty());
    }
};

// Needs no application object; the moc output included below supplies the meta-object code for the
// Q_OBJECT class defined in this file.
QTEST_APPLESS_MAIN(TestCIAInfo)
#include "tst_ciainfo.moc"
