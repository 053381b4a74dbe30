/*
 * Tests how the installer turns file names and typed URLs into a list packet for FBI and pushes it
 * over a socket. It covers percent-encoding, building the newline-ended list text, framing it with
 * a length header and a zero terminator under a size limit, and the push result and log lines. In
 * each push test the fake peer's handler, passed to start, accepts and reads while pushURLList
 * runs. finish is then called before the bytes the handler captured are compared.
 */
#include <QTest>

#include "install/FakeFBI.h"
#include "install/LogTexts.h"
#include "install/URLList.h"
#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;
using namespace Install;
using namespace LogTexts;

namespace {

// Address the link connects to; the fake peer is told apart only by its port.
const QByteArray Loopback = "127.0.0.1"_ba;

} // namespace

// QtTest runs these slots in declaration order, and each *_data slot supplies the rows for the
// test of the same name.
class TestURLList : public QObject
{
    Q_OBJECT

private slots:
    // A Simplified Chinese system code page is in force for every test, yet all expected encodings
    // below are UTF-8.
    void initTestCase() { Platform::setSystemCodePage(Platform::CodePageSimplifiedChinese); }
    // Restores code page 0 once the last test has run.
    void cleanupTestCase() { Platform::setSystemCodePage(0); }

    void encoders_data()
    {
        QTest::addColumn<bool>("wholeURL");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("name kept") << false << u"AbZ09-.cia"_s << u"AbZ09-.cia"_s;
        QTest::newRow("name space") << false << u"a b"_s << u"a%20b"_s;
        // Name encoding keeps only letters, digits, '-' and '.', so '_', '~', '/' and ':' are all
        // escaped.
        QTest::newRow("name marks") << false << u"_~(/:"_s << u"%5F%7E%28%2F%3A"_s;
        QTest::newRow("name full-width") << false << u"\uFF01"_s << u"%EF%BC%81"_s;
        QTest::newRow("name chinese") << false << u"中文"_s << u"%E4%B8%AD%E6%96%87"_s;
        QTest::newRow("name astral") << false << u"\U0001F600"_s << u"%F0%9F%98%80"_s;
        // A lone high surrogate is encoded as U+FFFD, whose UTF-8 bytes are EF BF BD.
        QTest::newRow("name lone surrogate") << false << QString(QChar(0xD83D)) << u"%EF%BF%BD"_s;
        // Whole-URL encoding leaves ':' and '/' alone, so the scheme, port and path separators
        // survive.
        QTest::newRow("url kept") << true << u"http://a.b:80/c-d.cia"_s << u"http://a.b:80/c-d.cia"_s;
        QTest::newRow("url space chinese") << true << u"http://x/新 游戏.cia"_s
                                           << u"http://x/%E6%96%B0%20%E6%B8%B8%E6%88%8F.cia"_s;
        // '%' is itself escaped to %25, so already-encoded input is encoded a second time rather
        // than passed through.
        QTest::newRow("url encoded again") << true << u"a%20b"_s << u"a%2520b"_s;
        QTest::newRow("url query marks") << true << u"?&=#_~"_s << u"%3F%26%3D%23%5F%7E"_s;
        QTest::newRow("url empty") << true << QString() << QString();
    }

    void encoders()
    {
        QFETCH(bool, wholeURL);
        QFETCH(QString, input);
        QFETCH(QString, encoded);
        // wholeURL selects EncodeURL; otherwise the name encoder is used.
        QCOMPARE(wholeURL ? EncodeURL(input) : EncodeFileNameForURL(input), encoded);
    }

    void fileListPacket()
    {
        const QByteArray text = fileURLListText(u"192.168.0.5"_s, 8080, {u"a.cia"_s});
        QCOMPARE(text, "http://192.168.0.5:8080/a.cia\n"_ba);
        QCOMPARE(URLListPacket(text).value(), "\x00\x00\x00\x1E"_ba + text + QByteArray(1, '\0'));

        // Duplicate names are not merged; each gives its own line.
        const QByteArray twice = fileURLListText(u"10.0.0.2"_s, 80, {u"同 名.cia"_s, u"同 名.cia"_s});
        QCOMPARE(twice, "http://10.0.0.2:80/%E5%90%8C%20%E5%90%8D.cia\n"
                        "http://10.0.0.2:80/%E5%90%8C%20%E5%90%8D.cia\n"_ba);
    }

    void typedListText()
    {
        // Entries are written as given with a newline after each, so an empty entry becomes an
        // empty line and an empty list gives empty text.
        QCOMPARE(typedURLListText({u"a"_s, QString(), u"b"_s}), "a\n\nb\n"_ba);
        QCOMPARE(typedURLListText({}), QByteArray());
    }

    void lengthLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << 0 << true;
        QTest::newRow("one below") << 131071 << true;
        // 131072 (128 KiB) is itself rejected, so the text must be strictly shorter.
        QTest::newRow("limit") << 131072 << false;
        QTest::newRow("above") << 200000 << false;
    }

    void lengthLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, fits);
        const QByteArray text(size, 'x');
        const std::optional<QByteArray> packet = URLListPacket(text);
        QCOMPARE(packet.has_value(), fits);
        if (fits) {
            // 4 header bytes plus the zero terminator. For 131071 the header is "0001ffff" read as
            // hex, that is 00 01 FF FF.
            QCOMPARE(packet->size(), size + 5);
            QCOMPARE(packet->left(4), QByteArray::fromHex(QByteArray::number(size, 16).rightJustified(8, '0')));
            QCOMPARE(packet->back(), '\0');
        }
    }

    void pushOptions()
    {
        // Both list kinds default to a 2000 ms close delay; the push tests cut it to 300.
        QCOMPARE(URLPushOptions::forFileList().closeDelayMs, 2000);
        QCOMPARE(URLPushOptions::forTypedList().closeDelayMs, 2000);
    }

    // The packet counts as sent once the console's TCP has acknowledged it,
    // whatever FBI answers and however long its user takes: its 0 is no
    // acknowledgement. A reset before the console has it logs nothing. The
    // connection stays open for the pause and then ends cleanly.
    void push_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("peerKind");
        QTest::addColumn<bool>("sent");
        QTest::newRow("file list, answered at once") << false << u"answers"_s << true;
        QTest::newRow("typed list, answered at once") << true << u"answers"_s << true;
        QTest::newRow("file list, the user thinks") << false << u"thinks"_s << true;
        QTest::newRow("typed list, the user thinks") << true << u"thinks"_s << true;
        // "declines" takes the same path as "thinks" without the pause, and FBI's zero answer
        // still leaves the result Sent.
        QTest::newRow("typed list, the user says No") << true << u"declines"_s << true;
        QTest::newRow("reset before the console has it") << true << u"resets"_s << false;
    }

    void push()
    {
        QFETCH(bool, typed);
        QFETCH(QString, peerKind);
        QFETCH(bool, sent);
        const bool resets = peerKind == u"resets"_s;
        // Larger than the console's window when it resets, so some of it is
        // never acknowledged.
        const QByteArray text = typed ? typedURLListText(QStringList(resets ? 2000 : 1, u"http://h/新.cia"_s))
                                      : fileURLListText(u"127.0.0.1"_s, 8080, {u"a.cia"_s, u"b c.cia"_s});
        const QByteArray expected = URLListPacket(text).value();
        FakeFBI peer;
        // A 4096-byte receive buffer, far below the size of the 2000-line text.
        if (resets)
            peer.setReceiveBuffer(4096);
        QByteArray packet;
        bool clean = false;
        // think() is called only for "thinks", between reading the list and sending the zero.
        ConsoleUser user(600);
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            if (peerKind == u"answers"_s) {
                packet = fbi.answerURLPacket(fd);
                // Whatever arrives until close is appended, so the whole received stream can be
                // compared with the expected packet.
                packet += fbi.readToEnd(fd, &clean);
            } else if (resets) {
                // Reads only the 4-byte header, so the rest backs up in the small buffer.
                packet = fbi.readExactly(fd, 4); // the rest stays unread
            } else {
                // FBI reads the list, never the closing zero, then asks.
                packet = fbi.readURLList(fd);
                if (peerKind == u"thinks"_s)
                    user.think();
                fbi.sendBytes(fd, QByteArray(1, '\0'));
                // clean must come back true, matching the clean end after the pause.
                packet += fbi.readToEnd(fd, &clean);
            }
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QStringList log;
        int pumpsWhileOpen = 0;
        link.setLogSink([&](const QString &line) { log.append(line); });
        // Counts pump calls made while the link is still open, to show below that it was held
        // through the close delay.
        link.setEventPump([&] { pumpsWhileOpen += link.isOpen() ? 1 : 0; });
        URLPushOptions options = typed ? URLPushOptions::forTypedList() : URLPushOptions::forFileList();
        options.closeDelayMs = 300;
        options.deliveryTimeoutMs = 5000;
        QCOMPARE(pushURLList(link, Loopback, peer.port(), text, options),
                 sent ? URLPushResult::Sent : URLPushResult::SendFailed);
        // packet and clean are written by the handler, so they are read only after finish.
        peer.finish();
        QVERIFY(!link.isOpen());
        if (!resets) {
            QVERIFY(clean);
            QCOMPARE(packet, expected);
        }
        // A typed list logs URLSent and a file list logs Waiting. On failure the log stops after
        // Connected with no error line.
        const QString sentLine = typed ? URLSent : Waiting;
        const QStringList expectedLog =
            sent ? QStringList{Connecting, Connected, sentLine} : QStringList{Connecting, Connected};
        QCOMPARE(log, expectedLog);
        if (!resets)
            QVERIFY(pumpsWhileOpen > 2); // held open through the pause
    }

    void pushRefused()
    {
        FBISocketLink link;
        QStringList log;
        int pumps = 0;
        link.setLogSink([&](const QString &line) { log.append(line); });
        link.setEventPump([&] { ++pumps; });
        URLPushOptions options = URLPushOptions::forFileList();
        options.closeDelayMs = 300;
        // Connecting to a port with no listener must give ConnectFailed.
        QCOMPARE(pushURLList(link, Loopback, FakeFBI::closedPort(), "x\n"_ba, options),
                 URLPushResult::ConnectFailed);
        QCOMPARE(log, (QStringList{Connecting, ConnectFailed}));
        QVERIFY(!link.isOpen());
        // Two pumps at most show that no close delay follows a failed connect.
        QVERIFY(pumps <= 2); // closed at once: no pause
    }

    void pushTooLong_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QStringList>("log");
        // Only the file list logs TooLong; the typed list returns TooLong without a log line.
        QTest::newRow("file list") << false << QStringList{TooLong};
        QTest::newRow("typed list") << true << QStringList{};
    }

    void pushTooLong()
    {
        QFETCH(bool, typed);
        QFETCH(QStringList, log);
        FakeFBI peer;
        FBISocketLink link;
        QStringList written;
        link.setLogSink([&](const QString &line) { written.append(line); });
        const URLPushOptions options = typed ? URLPushOptions::forTypedList() : URLPushOptions::forFileList();
        // Text of exactly URLListTextLimit bytes, the first size that URLListPacket rejects.
        QCOMPARE(pushURLList(link, Loopback, peer.port(), QByteArray(URLListTextLimit, 'x'), options),
                 URLPushResult::TooLong);
        QCOMPARE(written, log);
        QVERIFY(peer.noFurtherConnection(0)); // no connection was even tried
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestURLList)
#include "tst_urllist.moc"
