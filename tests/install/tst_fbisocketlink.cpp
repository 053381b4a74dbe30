#include <QTest>

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"
#include "install/FBISocketLink.h"
#include "install/FakeFBI.h"
#include "install/LogTexts.h"

using namespace Qt::Literals::StringLiterals;
using Install::FBISocketLink;
using TestSupport::patternBytes;

namespace {

const QByteArray Loopback = "127.0.0.1"_ba;

} // namespace

class TestFBISocketLink : public QObject
{
    Q_OBJECT

private slots:
    void hostToNet64_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QByteArray>("memory");
        QTest::newRow("1") << quint64(1) << QByteArray::fromHex("0000000000000001");
        QTest::newRow("258") << quint64(258) << QByteArray::fromHex("0000000000000102");
        QTest::newRow("wide") << quint64(0x0102030405060708ULL) << QByteArray::fromHex("0102030405060708");
        QTest::newRow("above 4 GiB") << quint64(0x1'0000'0001ULL) << QByteArray::fromHex("0000000100000001");
    }

    void hostToNet64()
    {
        QFETCH(quint64, value);
        QFETCH(QByteArray, memory);
        const quint64 converted = Install::HostToNet64(value);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&converted), 8), memory);
    }

    void connectFailures_data()
    {
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<int>("error");
        QTest::newRow("refused") << Loopback << ECONNREFUSED;
        QTest::newRow("three numbers") << "127.0.1"_ba << EINVAL;
        QTest::newRow("out of range") << "300.0.0.1"_ba << EINVAL;
        QTest::newRow("empty") << QByteArray() << EINVAL;
        QTest::newRow("name") << "localhost"_ba << EINVAL;
    }

    void connectFailures()
    {
        QFETCH(QByteArray, ip);
        QFETCH(int, error);
        FBISocketLink link;
        QStringList log;
        QStringList messages;
        link.setLogSink([&](const QString &text) { log.append(text); });
        link.setMessageSink([&](const QString &text) { messages.append(text); });
        QVERIFY(!link.ConnectFBI(ip, FakeFBI::closedPort()));
        QCOMPARE(link.lastError().code, error);
        QCOMPARE(log, QStringList{LogTexts::Connecting});
        QVERIFY(messages.isEmpty()); // only a failed socket creation shows a box
        QVERIFY(!link.isOpen());
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1);
        QCOMPARE(link.SendData("x", 1), -1);
        link.CloseFBISocket(); // harmless when nothing is open
    }

    void socketCreationMessage()
    {
        QCOMPARE(Install::socketCreationFailedMessage(24), u"套接字建立失败;ErrorCode:24"_s);
    }

    void sendReceiveAndPeerClose()
    {
        FakeFBI peer;
        QByteArray received;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            received = fbi.readExactly(fd, 5);
            fbi.sendBytes(fd, "\x01\x02"_ba);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData("hello", 0), 0);
        QCOMPARE(link.SendData("hello", 5), 5);
        char buffer[8] = {};
        int got = 0;
        while (got < 2) {
            const int n = link.RecvData(buffer + got, 8 - got);
            QVERIFY(n > 0);
            got += n;
        }
        QCOMPARE(QByteArray(buffer, 2), "\x01\x02"_ba);
        QCOMPARE(link.RecvData(buffer, 8), 0); // FBI closed
        QCOMPARE(link.lastError().code, 0);
        QVERIFY(!link.lastError().text.isEmpty());
        peer.finish();
        QCOMPARE(received, "hello"_ba);
        link.CloseFBISocket();
        QCOMPARE(link.RecvData(buffer, 1), -1);
        link.CloseFBISocket();
    }

    // The peer sends a byte nobody reads and takes the data slowly, so the
    // tail is still queued here when the socket is closed: it must arrive,
    // followed by a clean end of stream, not a reset.
    void gracefulCloseDeliversEveryByte()
    {
        const QByteArray data = patternBytes(256 * 1024);
        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        QByteArray received;
        bool clean = false;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            fbi.sendBytes(fd, "?"_ba);
            received = fbi.readToEnd(fd, &clean, 200);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData(data.constData(), int(data.size())), int(data.size()));
        link.CloseFBISocket();
        QVERIFY(!link.isOpen());
        peer.finish();
        QCOMPARE(received.size(), data.size());
        QVERIFY(clean);
        QVERIFY(received == data);
    }

    // Bytes go from a file at an offset; a file shorter than asked ends the
    // send with the bytes it had. The delivery wait returns only once the
    // slow peer has taken every byte.
    void sendFileAndWaitDelivered()
    {
        const QByteArray data = patternBytes(300 * 1024);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(data), data.size());
        QVERIFY(file.flush());
        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        QByteArray received;
        bool clean = false;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            received = fbi.readToEnd(fd, &clean, 100);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        const Platform::Result<int> whole = link.SendFile(file.handle(), 1000, 200 * 1024);
        QVERIFY(whole);
        QCOMPARE(whole.value(), 200 * 1024);
        const Platform::Result<int> tail = link.SendFile(file.handle(), 250 * 1024, 100 * 1024);
        QVERIFY(tail); // the file ended: not the link's failure
        QCOMPARE(tail.value(), 50 * 1024);
        QVERIFY(link.waitDelivered());
        link.shutdownSend();
        QVERIFY(link.waitPeerClosed(5000));
        link.CloseFBISocket();
        peer.finish();
        QVERIFY(clean);
        QCOMPARE(received, data.mid(1000, 200 * 1024) + data.mid(250 * 1024));
    }

    // FBI closes its listener while it installs a file: a refused connect is
    // tried again, with one log line, until it listens again or the bound
    // passes.
    void connectRetriesRefusal()
    {
        FakeFBI peer;
        const quint16 port = peer.port();
        peer.closeListener();
        peer.start([](FakeFBI &fbi) {
            QThread::msleep(1200);
            if (!fbi.reopenListener())
                return;
            FakeFBI::closeFd(fbi.accept());
        });
        FBISocketLink link;
        QStringList log;
        link.setLogSink([&](const QString &line) { log.append(line); });
        QVERIFY(!link.ConnectFBI(Loopback, port)); // no retry asked
        QVERIFY(!link.ConnectFBI(Loopback, port, 300));
        QCOMPARE(link.lastError().code, ECONNREFUSED);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.ConnectFBI(Loopback, port, 10000));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(log.size(), 3);
        link.CloseFBISocket();
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));
    }

    // Abort is the one way out that resets; a wait in progress ends with it.
    void abortEndsWaitWithReset()
    {
        FakeFBI peer;
        bool clean = true;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            fbi.readToEnd(fd, &clean);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        int pumps = 0;
        link.setEventPump([&] {
            if (++pumps == 3)
                link.abort();
        });
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData("abc", 3), 3);
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1); // FBI never answers
        QCOMPARE(link.lastError().code, ECANCELED);
        QVERIFY(!link.isOpen());
        link.abort(); // a second Abort touches nothing
        link.CloseFBISocket();
        peer.finish();
        QVERIFY(!clean);
    }

    void receiveTimeoutBoundsTheWait()
    {
        FakeFBI peer;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            bool clean = false;
            fbi.readToEnd(fd, &clean);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        link.setReceiveTimeout(100);
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1);
        QCOMPARE(link.lastError().code, ETIMEDOUT);
        link.CloseFBISocket();
        peer.finish();
    }

    // A listener whose accept queue is full drops further SYNs, so this
    // connect would wait for the system's long retry; Abort ends it.
    void abortEndsConnect()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const quint16 port = ntohs(address.sin_port);

        FBISocketLink first; // fills the queue of one
        QVERIFY(first.ConnectFBI(Loopback, port));
        FBISocketLink blocked;
        blocked.setConnectTimeout(0);
        int pumps = 0;
        blocked.setEventPump([&] {
            if (++pumps == 10)
                blocked.abort();
        });
        const bool connected = blocked.ConnectFBI(Loopback, port);
        ::close(listener);
        if (connected)
            QSKIP("this system accepted a connection beyond the listen queue");
        QCOMPARE(blocked.lastError().code, ECANCELED);
        QVERIFY(!blocked.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestFBISocketLink)
#include "tst_fbisocketlink.moc"
