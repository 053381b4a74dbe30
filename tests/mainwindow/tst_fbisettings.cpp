/*
 * Checks FBISettings' helpers for a file transfer to a 3DS console. These cover address and port
 * parsing, finding the console in an ARP listing by its MAC prefix, choosing the computer's
 * address for the console's network, and the preflight check that shows warning and question boxes
 * before a transfer. Message boxes are intercepted through Platform::setMessageHook, which records
 * each request and answers it from the row's list. cleanup clears that hook after every test
 * function. The k strings are the exact texts the preflight check is expected to show and are
 * compared verbatim.
 */
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "mainwindow/FBISettings.h"
#include "platform/Dialogs.h"
#include "platform/NetworkInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRemoteFormat = u"3DS IP地址格式错误，请重新输入！"_s;
const QString kComputerFormat = u"电脑IP地址格式错误，请重新输入！"_s;
// This network-mismatch text is a question. The hook expects Ok and Cancel buttons for it and for
// the row's confirm text, and Ok alone for every other box.
const QString kSubnet = u"3DS IP地址和电脑IP地址不在同一网段，如果是虚拟机桥接，请确认IP后继续；如果是正常电脑与3DS游戏"
                        u"机相连，请保持两个IP在同一网段，否则连接不会成功。继续传输操作吗？"_s;
const QString kSocketPort = u"Socket端口格式错误，请重新输入！"_s;
const QString kHttpPort = u"HTTP端口格式错误，请重新输入！"_s;
const QString kConfirm = u"即将与3DS连接并传输文件，继续吗？"_s;

// Listing lines as the platform renders them.
QString line(const QString &address, const QString &mac)
{
    // Two spaces, the address padded to 22 columns, then the MAC, so each MAC starts at column 24.
    return u"  "_s + address.leftJustified(22) + mac + u'\n';
}

} // namespace

class TestFBISettings : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the hook after each test function keeps the preflight lambda, which captures locals
    // by reference, from outliving the row that installed it.
    void cleanup() { Platform::setMessageHook({}); }

    void addressForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("network");

        QTest::newRow("dotted") << u"192.168.1.20"_s << true << u"192.168.1."_s;
        // hasAddressForm accepts 1234 and 12.34 but rejects 123 and 1.2.3, and it finds an address
        // inside other text.
        QTest::newRow("four digits") << u"1234"_s << true << QString();
        QTest::newRow("two dotted pairs") << u"12.34"_s << true << u"12."_s;
        QTest::newRow("three parts") << u"192.168.1"_s << true << u"192.168."_s;
        QTest::newRow("long last part") << u"192.168.1.1000"_s << true << u"192.168.1."_s;
        QTest::newRow("inside other text") << u"ip=10.0.0.5;"_s << true << u"ip=10.0.0."_s;
        QTest::newRow("letters") << u"abc"_s << false << QString();
        QTest::newRow("three digits") << u"123"_s << false << QString();
        QTest::newRow("three short parts") << u"1.2.3"_s << false << u"1.2."_s;
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("trailing dot") << u"192.168.1.20."_s << true << u"192.168.1.20."_s;
    }

    void addressForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QFETCH(QString, network);
        QCOMPARE(FBISettings::hasAddressForm(text), passes);
        QCOMPARE(FBISettings::networkPart(text), network);
    }

    void prefixTable()
    {
        // The comparison upper-cases the MAC text, so an entry must be six
        // upper-case hexadecimal digits to ever match.
        QSet<QString> seen;
        // A set of size 48 shows 48 distinct values. The front and back checks pin the table's
        // order at both ends.
        for (const QStringView prefix : FBISettings::NintendoMACPrefixList) {
            QCOMPARE(prefix.size(), 6);
            QCOMPARE(prefix.toString(), prefix.toString().toUpper());
            bool ok = false;
            (void)prefix.toUInt(&ok, 16);
            QVERIFY2(ok, qPrintable(prefix.toString()));
            seen.insert(prefix.toString());
        }
        QCOMPARE(seen.size(), 48);
        QCOMPARE(FBISettings::NintendoMACPrefixList.front(), u"E84ECE"_s);
        QCOMPARE(FBISettings::NintendoMACPrefixList.back(), u"0009BF"_s);
    }

    void detect_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("address");

        const QString router = line(u"192.168.1.1"_s, u"a0-b1-c2-d3-e4-f5"_s);
        // Each listing pairs a router line carrying a non-console MAC with one console line. The
        // console is found whatever the letter case of its MAC and whichever line comes first.
        QTest::newRow("lower-case console MAC") << router + line(u"192.168.1.30"_s, u"e8-4e-ce-12-34-56"_s)
                                                << u"192.168.1.30"_s;
        QTest::newRow("upper-case console MAC") << line(u"10.0.0.9"_s, u"40-F4-07-AA-BB-CC"_s) + router
                                                << u"10.0.0.9"_s;
        QTest::newRow("last prefix of the table") << router + line(u"10.0.0.8"_s, u"00-09-bf-01-02-03"_s)
                                                  << u"10.0.0.8"_s;
        // With two console lines, the earlier one in the listing is returned.
        QTest::newRow("first console line wins")
            << router + line(u"192.168.1.31"_s, u"00-09-bf-00-00-01"_s) + line(u"192.168.1.30"_s, u"e8-4e-ce-12-34-56"_s)
            << u"192.168.1.31"_s;
        // e8-4e-cf differs from the E84ECE prefix in one digit, so no line matches and the result
        // is empty.
        QTest::newRow("no console") << router + line(u"192.168.1.2"_s, u"e8-4e-cf-12-34-56"_s) << QString();
        QTest::newRow("empty listing") << QString() << QString();
        // The interface header holds an address but no MAC. It is passed over, and the search
        // still reaches the console line.
        QTest::newRow("address without MAC skipped")
            << u"Interface: 192.168.1.3 --- 0xb\n  Internet Address      Physical Address      Type\n"_s + router
                   + line(u"192.168.1.30"_s, u"e8-4e-ce-12-34-56"_s)
            << u"192.168.1.30"_s;
        // A four-byte MAC is not accepted even though it starts with a console prefix, and the
        // two-byte one below fails too.
        QTest::newRow("short MAC skipped") << line(u"192.168.1.30"_s, u"e8-4e-ce-12"_s) << QString();
        QTest::newRow("truncated MAC")
            << u"192.168.1.30 e8-4e\n"_s << QString();
        // Only the first address and MAC pair on a line is examined, so the router pair hides the
        // console pair after it.
        QTest::newRow("only the first match of a line counts")
            << u"  192.168.1.1  a0-b1-c2-d3-e4-f5  192.168.1.30  e8-4e-ce-12-34-56\n"_s << QString();
        // Dashes are not required: E84ECE123456 still matches, and a single space between address
        // and MAC is enough.
        QTest::newRow("MAC without dashes") << u"192.168.1.30 E84ECE123456\n"_s << u"192.168.1.30"_s;
        // Windows-style line ends do not stop the second line from being read.
        QTest::newRow("carriage returns")
            << u"  192.168.1.1   a0-b1-c2-d3-e4-f5\r\n  192.168.1.30   e8-4e-ce-12-34-56\r\n"_s << u"192.168.1.30"_s;
    }

    void detect()
    {
        QFETCH(QString, listing);
        QFETCH(QString, address);
        QCOMPARE(FBISettings::Detect3DSIPByARP(listing), address);
    }

    void detectFromKernelTable()
    {
        // A console that stopped answering comes before the live one.
        const QByteArray table =
            "IP address       HW type     Flags       HW address            Mask     Device\n"
            "192.168.1.40     0x1         0x0         e8:4e:ce:00:00:01     *        wlan0\n"
            "192.168.1.41     0x1         0x0         00:00:00:00:00:00     *        wlan0\n"
            "192.168.1.1      0x1         0x2         a0:b1:c2:d3:e4:f5     *        wlan0\n"
            "192.168.1.30     0x1         0x2         cc:fb:65:12:34:56     *        wlan0\n";
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"arp"_s);
        QVERIFY(TestSupport::writeFile(path, table));
        // The table uses the kernel's column layout with colon-separated MACs, and arpListing
        // turns it into a listing. The expected .30 shows that the earlier .40 entry, with prefix
        // e8:4e:ce and flags 0x0, does not win.
        QCOMPARE(FBISettings::Detect3DSIPByARP(Platform::arpListing(path)), u"192.168.1.30"_s);
    }

    void chooseComputerIP_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("chosen");

        const QString two = u"10.0.0.2,192.168.1.3"_s;
        // local is a comma list. The entry sharing the remote's network, 192.168.1., is chosen.
        // Without a match the first entry is returned.
        QTest::newRow("same network") << two << u"192.168.1.20"_s << u"192.168.1.3"_s;
        QTest::newRow("no shared network takes the first") << two << u"172.16.0.9"_s << u"10.0.0.2"_s;
        QTest::newRow("substring, not prefix") << two << u"110.0.0.5"_s << u"10.0.0.2"_s;
        QTest::newRow("second entry wins when the first is elsewhere")
            << u"192.168.2.3,192.168.1.3,127.0.0.1"_s << u"192.168.1.20"_s << u"192.168.1.3"_s;
        // Entries are trimmed and empty ones dropped, so the leading commas do not produce an
        // empty first entry.
        QTest::newRow("entries trimmed, empty parts dropped")
            << u",, 10.0.0.2 ,192.168.1.3 "_s << u"192.168.1.20"_s << u"192.168.1.3"_s;
        QTest::newRow("first entry trimmed") << u" 10.0.0.2 "_s << QString() << u"10.0.0.2"_s;
        // An empty local list gives an empty result.
        QTest::newRow("no local address") << QString() << u"192.168.1.20"_s << QString();
        // abc.def has network part abc., which occurs in abc.x, yet it fails hasAddressForm and
        // does not count as a match. It is still returned as the first entry when nothing else
        // matches.
        QTest::newRow("entry without address form is only a fallback")
            << u"abc.def,10.0.0.2"_s << u"abc.x"_s << u"abc.def"_s;
        QTest::newRow("dotless entry shares nothing") << u"1234,10.0.0.2"_s << u"10.0.0.9"_s << u"10.0.0.2"_s;
    }

    void chooseComputerIP()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, chosen);
        QCOMPARE(FBISettings::chooseComputerIP(local, remote), chosen);
    }

    void localIPList()
    {
        // The machine's list is expected to end with a loopback address.
        const QString list = FBISettings::GetLocalIPList();
        QCOMPARE(list, Platform::localIPv4Addresses().join(u','));
        QVERIFY(list.section(u',', -1).startsWith(u"127."_s));
    }

    void readings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("socketPort");
        QTest::addColumn<int>("httpPort");
        QTest::addColumn<int>("bufferKiB");

        // Port readings parse the whole text and fall back to 5000 and 8080 on failure, with no
        // range check, so -5 and 70000 pass through. The buffer reading ignores the last
        // character: 64K gives 64 and 5001 gives 500. When that parse fails it falls back to 256,
        // since -5 leaves just - and K leaves nothing.
        QTest::newRow("64K") << u"64K"_s << 5000 << 8080 << 64;
        QTest::newRow("512K") << u"512K"_s << 5000 << 8080 << 512;
        QTest::newRow("number") << u"5001"_s << 5001 << 5001 << 500;
        QTest::newRow("as read above 16 bits") << u"70000"_s << 70000 << 70000 << 7000;
        QTest::newRow("empty") << QString() << 5000 << 8080 << 256;
        QTest::newRow("one character") << u"K"_s << 5000 << 8080 << 256;
        QTest::newRow("not a number") << u"abc"_s << 5000 << 8080 << 256;
        QTest::newRow("negative") << u"-5"_s << -5 << -5 << 256;
        QTest::newRow("beyond int") << u"99999999999"_s << 5000 << 8080 << 256;
    }

    void readings()
    {
        QFETCH(QString, text);
        QFETCH(int, socketPort);
        QFETCH(int, httpPort);
        QFETCH(int, bufferKiB);
        QCOMPARE(FBISettings::socketPortFromText(text), socketPort);
        QCOMPARE(FBISettings::httpPortFromText(text), httpPort);
        QCOMPARE(FBISettings::bufferSizeKiBFromText(text), bufferKiB);
    }

    void preflight_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<bool>("computerShown");
        QTest::addColumn<QString>("socketPort");
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QList<int>>("answers");  // to the boxes in order
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("proceed");

        const QString r = u"192.168.1.20"_s;
        const QString c = u"192.168.1.3"_s;
        const QString sp = u"5000"_s;
        const QString hp = u"8080"_s;
        const QList<int> ok{QMessageBox::Ok};
        const QList<int> okOk{QMessageBox::Ok, QMessageBox::Ok};
        const QList<int> cancel{QMessageBox::Cancel};

        // r and c share the network 192.168.1., so only rows that change one of them meet the
        // subnet question.
        QTest::newRow("socket family, confirmed") << r << QString() << false << sp << hp << kConfirm << ok
                                                  << QStringList{kConfirm} << true;
        // An empty confirm text means no confirmation box. With valid input nothing is asked and
        // the check proceeds.
        QTest::newRow("url family, same network, nothing to confirm") << r << c << true << sp << hp << QString()
                                                                      << QList<int>{} << QStringList{} << true;
        QTest::newRow("confirm cancelled") << r << c << true << sp << hp << kConfirm << cancel
                                           << QStringList{kConfirm} << false;
        // The check stops at the first failure. The remote address is tested first, so a bad one
        // is the only box shown.
        QTest::newRow("bad 3DS address") << u"1.2.3"_s << c << true << sp << hp << kConfirm << ok
                                         << QStringList{kRemoteFormat} << false;
        QTest::newRow("three-part 3DS address passes") << u"192.168.1"_s << QString() << false << sp << hp
                                                       << QString() << QList<int>{} << QStringList{} << true;
        // While computerShown is false, the computer address and the network comparison are
        // skipped, however bad the text.
        QTest::newRow("bad computer address") << r << u"abc"_s << true << sp << hp << kConfirm << ok
                                              << QStringList{kComputerFormat} << false;
        QTest::newRow("computer address not tested while hidden") << r << u"abc"_s << false << sp << hp << QString()
                                                                   << QList<int>{} << QStringList{} << true;
        // After OK to the subnet question, the confirm text is asked. Cancel to the subnet
        // question ends the check.
        QTest::newRow("other network, OK goes on") << r << u"192.168.10.3"_s << true << sp << hp << kConfirm << okOk
                                                   << QStringList{kSubnet, kConfirm} << true;
        QTest::newRow("other network, Cancel stops") << r << u"192.168.10.3"_s << true << sp << hp << kConfirm
                                                     << cancel << QStringList{kSubnet} << false;
        QTest::newRow("other network not asked while hidden") << r << u"10.0.0.3"_s << false << sp << hp
                                                              << QString() << QList<int>{} << QStringList{} << true;
        // Two dotless addresses pass the form test, and their equal empty network parts count as
        // the same network here.
        QTest::newRow("dotless addresses share a network") << u"1234"_s << u"5678"_s << true << sp << hp << QString()
                                                           << QList<int>{} << QStringList{} << true;
        // The subnet question comes before the port checks. OK to it leads on to the socket-port
        // error, which stops the check.
        QTest::newRow("subnet asked before the ports") << r << u"10.0.0.3"_s << true << u"0"_s << hp << kConfirm
                                                       << okOk << QStringList{kSubnet, kSocketPort} << false;
        // 0, empty, 50a, -5 and 70000 each fail as socket ports, while 65535 passes.
        QTest::newRow("socket port 0") << r << c << true << u"0"_s << hp << kConfirm << ok
                                       << QStringList{kSocketPort} << false;
        QTest::newRow("socket port empty") << r << c << true << QString() << hp << kConfirm << ok
                                           << QStringList{kSocketPort} << false;
        QTest::newRow("socket port text") << r << c << true << u"50a"_s << hp << kConfirm << ok
                                          << QStringList{kSocketPort} << false;
        QTest::newRow("socket port negative") << r << c << true << u"-5"_s << hp << kConfirm << ok
                                              << QStringList{kSocketPort} << false;
        QTest::newRow("socket port above 16 bits") << r << c << true << u"70000"_s << hp << kConfirm << ok
                                                   << QStringList{kSocketPort} << false;
        QTest::newRow("highest ports pass") << r << c << true << u"65535"_s << u"65535"_s << QString()
                                            << QList<int>{} << QStringList{} << true;
        // The socket port is reported first, so the bad HTTP port is never reached.
        QTest::newRow("socket port tested before HTTP port") << r << c << true << u"x"_s << u"y"_s << QString()
                                                             << ok << QStringList{kSocketPort} << false;
        // The HTTP port is checked even when the computer field is hidden.
        QTest::newRow("empty HTTP port in the socket family") << r << QString() << false << sp << QString()
                                                              << kConfirm << ok << QStringList{kHttpPort} << false;
        // Blanks around an address (a pasted one) are not part of it.
        QTest::newRow("blanks around both addresses") << u" 192.168.1.20\t"_s << u"192.168.1.3 "_s << true << sp
                                                      << hp << QString() << QList<int>{} << QStringList{} << true;
        QTest::newRow("blanks around another network") << u"192.168.1.20 "_s << u" 10.0.0.3"_s << true << sp << hp
                                                       << QString() << cancel << QStringList{kSubnet} << false;
        // An ideographic space is trimmed too, leaving an empty remote address that fails the form
        // test.
        QTest::newRow("blanks only") << u" \u3000"_s << c << true << sp << hp << QString() << ok
                                     << QStringList{kRemoteFormat} << false;
        QTest::newRow("HTTP port above 16 bits") << r << c << true << sp << u"65536"_s << kConfirm << ok
                                                 << QStringList{kHttpPort} << false;
    }

    void preflight()
    {
        QFETCH(QString, remote);
        QFETCH(QString, computer);
        QFETCH(bool, computerShown);
        QFETCH(QString, socketPort);
        QFETCH(QString, httpPort);
        QFETCH(QString, confirm);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, proceed);

        QStringList texts;
        // The hook records each box and checks its caption, its warning icon, and Ok plus Cancel
        // only for the two question texts. Each box gets the row's next answer, or Cancel once the
        // answers run out.
        Platform::setMessageHook([&](const Platform::MessageRequest &request) {
            texts.append(request.text);
            if (request.caption != u"温馨提示"_s || request.icon != QMessageBox::Warning)
                qWarning("unexpected box: %s / %d", qPrintable(request.caption), int(request.icon));
            const bool question = request.text == kSubnet || request.text == confirm;
            const QMessageBox::StandardButtons expected =
                question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::StandardButtons(QMessageBox::Ok);
            if (request.buttons != expected)
                qWarning("unexpected buttons for %s", qPrintable(request.text));
            // texts already holds this box, so its answer sits at index size - 1.
            return texts.size() <= answers.size() ? QMessageBox::StandardButton(answers.at(texts.size() - 1))
                                                  : QMessageBox::Cancel;
        });

        // Any warning, including those from the hook, fails the test, so a wrong caption, icon or
        // button set is caught.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        const FBISettings::PreflightResult result =
            FBISettings::PreflightCheck(nullptr, {remote, computer, computerShown, socketPort, httpPort, confirm});
        QCOMPARE(texts, asked);
        QCOMPARE(result.proceed, proceed);
        // The remote address is remembered whenever the check proceeds, and the computer address
        // only while its field is shown.
        QCOMPARE(result.rememberRemoteIP, proceed);
        QCOMPARE(result.rememberComputerIP, proceed && computerShown);
    }
};

QTEST_GUILESS_MAIN(TestFBISettings)
#include "tst_fbisettings.moc"
