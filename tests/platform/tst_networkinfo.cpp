/*
 * Tests the Platform helpers that turn a neighbour table in text form into a listing of address
 * and MAC lines, and the helper that lists the host's IPv4 addresses. Two helpers build test
 * tables: entry lays out one row in fixed columns under kHeader, and squeezed reduces a listing to
 * single-spaced lines. The data-driven test pairs raw tables with the lines they should produce
 * and also checks each line's exact form. Other tests cover reading from a file path and the live
 * system table, and check that loopback addresses come last.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "platform/NetworkInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHeader =
    u"IP address       HW type     Flags       HW address            Mask     Device\n"_s;

QString entry(const QString &address, const QString &flags, const QString &mac, const QString &device = u"wlan0"_s)
{
    return address.leftJustified(17) + u"0x1         "_s + flags.leftJustified(12) + mac.leftJustified(22)
           + u"*        "_s + device + u'\n';
}

// The listing's lines with their blanks squeezed, so the content and order
// are compared without pinning the column widths.
QStringList squeezed(const QString &listing)
{
    QStringList lines;
    // SkipEmptyParts drops the empty piece after the final newline, so a listing that ends in a
    // newline gives no blank entry.
    for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.simplified());
    return lines;
}

} // namespace

class TestNetworkInfo : public QObject
{
    Q_OBJECT

private slots:
    // Expected lines keep the table's order and the MAC's letter case, with colons turned into
    // hyphens.
    void renderArpListing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("complete entries in table order")
            << kHeader + entry(u"192.168.1.30"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s)
                   + entry(u"192.168.1.1"_s, u"0x2"_s, u"AA:BB:CC:00:11:22"_s, u"eth0"_s)
            << QStringList{u"192.168.1.30 e8-4e-ce-12-34-56"_s, u"192.168.1.1 AA-BB-CC-00-11-22"_s};
        // Flags 0x6 must pass as well as 0x2, so the filter cannot be a plain equality test
        // against 0x2.
        QTest::newRow("permanent entry kept")
            << kHeader + entry(u"10.0.0.7"_s, u"0x6"_s, u"00:09:bf:01:02:03"_s)
            << QStringList{u"10.0.0.7 00-09-bf-01-02-03"_s};
        // Only the row with flags 0x2 and a nonzero MAC survives; flags 0x0 drop a row even when
        // it has a real MAC.
        QTest::newRow("incomplete entries left out")
            << kHeader + entry(u"192.168.1.40"_s, u"0x0"_s, u"00:00:00:00:00:00"_s)
                   // a neighbour that stopped answering keeps its old address
                   + entry(u"192.168.1.41"_s, u"0x0"_s, u"e8:4e:ce:12:34:57"_s)
                   + entry(u"192.168.1.42"_s, u"0x2"_s, u"00:00:00:00:00:00"_s)
                   + entry(u"192.168.1.43"_s, u"0x2"_s, u"e8:4e:ce:12:34:58"_s)
            << QStringList{u"192.168.1.43 e8-4e-ce-12-34-58"_s};
        // Each bad row must drop out on its own while parsing continues, so the blank and
        // whitespace-only lines and the valid row at the end still give one line; a 20-byte
        // hardware address counts as malformed too.
        QTest::newRow("malformed lines skipped")
            << kHeader + u"192.168.1.50 0x1 0x2\n"_s                            // too few fields
                   + entry(u"999.1.1.1"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s)     // not an address
                   + entry(u"192.168.1"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s)     // three parts
                   + entry(u"192.168.1.51"_s, u"2"_s, u"e8:4e:ce:12:34:56"_s)    // flags not hex
                   + entry(u"192.168.1.52"_s, u"0x2"_s, u"e8:4e:ce:12:34"_s)     // five bytes
                   + entry(u"192.168.1.53"_s, u"0x2"_s, u"e8:4e:ce:12:34:zz"_s)  // not hex
                   + entry(u"192.168.1.54"_s, u"0x2"_s, u"e8:4e:ce:1:34:56:7"_s) // odd bytes
                   + entry(u"192.168.1.55"_s, u"0x2"_s,
                           u"80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:01:02:03"_s, u"ib0"_s)
                   + u"\n   \n"_s
                   + entry(u"192.168.1.56"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s)
            << QStringList{u"192.168.1.56 e8-4e-ce-12-34-56"_s};
        // CRLF endings and tab-separated fields must parse like space-padded columns.
        QTest::newRow("carriage returns and tabs")
            << u"IP address HW type Flags HW address Mask Device\r\n"
               u"192.168.0.9\t0x1\t0x2\t58:bd:a3:aa:bb:cc\t*\twlan0\r\n"_s
            << QStringList{u"192.168.0.9 58-bd-a3-aa-bb-cc"_s};
        // Zero-padded octets make the address invalid, even though each octet is in range.
        QTest::newRow("address with leading zeros refused")
            << kHeader + entry(u"192.168.001.030"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s) << QStringList{};
        QTest::newRow("header only") << kHeader << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("binary noise") << u"\u0000\u0001 0x2 \uFFFF e8:4e:ce:12:34:56\n"_s << QStringList{};
    }

    void renderArpListing()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, lines);
        // Comparing squeezed lines checks content and order, and the pattern below pins the
        // spacing; an empty listing passes the loop trivially.
        const QString listing = Platform::renderArpListing(table);
        QCOMPARE(squeezed(listing), lines);
        // The listing's own form: leading blanks, address, blanks, MAC.
        static const QRegularExpression form(u"^  \\d+\\.\\d+\\.\\d+\\.\\d+ +([0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}$"_s);
        for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
    }

    void arpListingReadsAFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"arp"_s);
        QVERIFY(TestSupport::writeFile(path, (kHeader + entry(u"192.168.1.30"_s, u"0x2"_s, u"e8:4e:ce:12:34:56"_s)).toLatin1()));
        QCOMPARE(squeezed(Platform::arpListing(path)), QStringList{u"192.168.1.30 e8-4e-ce-12-34-56"_s});

        // A missing file and a directory path both give an empty string instead of a failure.
        QCOMPARE(Platform::arpListing(dir.filePath(u"missing"_s)), QString());
        QCOMPARE(Platform::arpListing(dir.path()), QString());
    }

    void kernelTableReadable()
    {
        // The live table's contents are unknown, so only the shape of each line is checked:
        // exactly two fields.
        if (!QFile::exists(Platform::kernelArpTablePath()))
            QSKIP("no neighbour table on this system");
        // Whatever the table holds, each rendered line has the listing form.
        const QString listing = Platform::arpListing();
        for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts))
            QCOMPARE(line.simplified().split(u' ').size(), 2);
    }

    void localAddressesLoopbackLast()
    {
        const QStringList addresses = Platform::localIPv4Addresses();
        QVERIFY(addresses.contains(u"127.0.0.1"_s));
        QVERIFY2(addresses.constLast().startsWith(u"127."_s), qPrintable(addresses.join(u',')));
        static const QRegularExpression dotted(u"^\\d{1,3}(\\.\\d{1,3}){3}$"_s);
        bool seenLoopback = false;
        for (const QString &address : addresses) {
            QVERIFY2(dotted.match(address).hasMatch(), qPrintable(address));
            const bool loopback = address.startsWith(u"127."_s);
            QVERIFY2(loopback || !seenLoopback, qPrintable(addresses.join(u',')));
            seenLoopback = seenLoopback || loopback;
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, and the moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestNetworkInfo)
#include "tst_networkinfo.moc"
