/*
 * Tests the transfer window for FBI 2.4.3 and later. The window serves the queued files from its
 * own HTTP server and gives the console the list of their URLs, either pushed over a socket to a
 * FakeFBI peer or shown as a QR code. Peer and client threads fetch files while the test thread
 * waits in QTest::qWaitFor, which keeps events running, because the window thread answers each
 * request. initTestCase builds one host and three files for the whole class, and init opens a
 * fresh window for every test, so a test that changes a shared file or setting puts it back. The
 * last tests check the name, row and layout helpers directly.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "install/FakeFBI.h"
#include "install/FileDetails.h"
#include "install/URLList.h"
#include "install/HttpTestClient.h"
#include "install/LogTexts.h"
#include "install/TransToFBI243FormUnit.h"
#include "install/URLList.h"
#include "install/WindowTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"

using namespace Qt::Literals::StringLiterals;
using namespace LogTexts;
using HttpTestClient::exchangeWhileServing;
using HttpTestClient::Reply;
using HttpTestClient::requestText;

namespace {

// Serves both as the computer IP the server listens on and as the host part of every URL the tests
// expect, so expected lists are built from it.
const QString Loopback = u"127.0.0.1"_s;
// Log line for a request whose path names no queued file that is still unserved.
const QString UnknownName = u"当前传送的文件出现问题，请在FBI客户端确认并继续传输下一个文件..."_s;
// Log line for a queued file that no longer exists on disk.
const QString Missing = u"当前传送的文件不存在，请在FBI客户端确认并继续传输下一个文件..."_s;

// One request of `method` for `target` on a connection of its own.
Reply httpRequest(quint16 port, const QByteArray &method, const QByteArray &target)
{
    // Blocks its caller until the reply is parsed. The tests call it from peer or client threads,
    // or after the server is gone, because the window thread must be free to answer.
    return HttpTestClient::exchange(port, requestText(method, target));
}

// The paths in the URL lines of a packet, in order.
QStringList urlTargets(const QByteArray &packet)
{
    QStringList targets;
    // A packet shorter than five bytes has nothing between its four leading bytes and its last
    // byte, so it gives no targets.
    if (packet.size() < 5)
        return targets;
    // Skips the first four bytes and drops the last one: a 30-byte packet gives bytes 4 to 28,
    // which is 25 characters. Latin-1 is enough because the names arrive percent-encoded.
    const QString text = QString::fromLatin1(packet.mid(4, packet.size() - 5));
    static const QRegularExpression url(u"^http://[^/]+(/.*)$"_s);
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        targets.append(url.match(line).captured(1));
    return targets;
}

} // namespace

// Shares one host fixture and three files across all tests; each test gets its own window, opened
// in init and closed in cleanup.
class TestTransToFBI243Form : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, so every test shares the files and host rows it makes.
    void initTestCase()
    {
        QVERIFY(m_fixture.dir.isValid());
        m_fixture.setUp();
        m_host.settings.computerIP = Loopback;
        // Index 2 is the version the status line shows as "2.4.3 及以上".
        m_host.setFBIVersion(2);
        // A free port of the system's choosing for every window.
        m_host.settings.httpPort = 0;

        // Two folders let the name a.cia exist twice. The URL list carries bare file names only,
        // which is how two identical URLs arise.
        QVERIFY(QDir(m_dir.path()).mkpath(u"one"_s));
        QVERIFY(QDir(m_dir.path()).mkpath(u"two"_s));
        // The first name has a CJK character and a space, so its URL target must be
        // percent-encoded.
        m_files = {m_dir.filePath(u"one/中 b.cia"_s), m_dir.filePath(u"one/a.cia"_s),
                   m_dir.filePath(u"two/a.cia"_s)};
        // File i holds 1000 + i copies of the digit i, so sizes and bodies tell the files apart.
        // For example, one/a.cia is 1001 bytes of '1', as qrCodeMode checks and
        // retryPushesWhatIsLeft writes back.
        for (int i = 0; i < m_files.size(); ++i)
            QVERIFY(TestSupport::writeFile(m_files.at(i), QByteArray(1000 + i, char('0' + i))));
        // Rows of the host's list: titles for the first file only.
        for (const QString &path : std::as_const(m_files))
            m_host.addRow(path);
        // Only row 0 gets titles. The game-name label therefore shows titles while the first file
        // is in focus and "未知" once m_files.at(2) is.
        Install::RowFileDetails &details = m_host.rows[0].details;
        details.titleShort = u"Short"_s;
        details.titleLong = u"Long"_s;
        details.titleChs = u"中文名"_s;
        details.productCode = u"CTR-P-ABCD"_s;
        details.titleID = u"0004000000123400"_s;
    }

    void cleanupTestCase() { m_fixture.tearDown(); }

    void init()
    {
        // m_messages collects the fixture's message-box texts; it is cleared so each test sees
        // only its own.
        m_messages.clear();
        const QStringList warnings = m_window.open(&m_host);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // A zero port means the server did not listen (serverCannotListen shows that case), so
        // every other test needs a real port chosen by the system.
        QVERIFY(m_form->httpServerPort() != 0);
    }

    // Closing here means the next init builds a new form with a new server.
    void cleanup() { m_window.close(); }

    // FBI reads the pushed list and fetches every file over HTTP, during the
    // pause after the push, as the real one does.
    void pushThenFetch()
    {
        FakeFBI peer;
        // Set before show, because activation starts the push with the settings of that moment.
        m_host.settings.socketPort = peer.port();
        const quint16 http = m_form->httpServerPort();
        QByteArray packet;
        QList<Reply> replies;
        // Written on the peer thread and read by the wait on this thread, hence atomic. packet and
        // replies are read only after it turns true.
        std::atomic<bool> fetched = false;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            packet = fbi.answerURLPacket(fd);
            FakeFBI::closeFd(fd);
            // Fetches each listed target in list order, after the push connection is closed.
            for (const QString &target : urlTargets(packet))
                replies.append(httpRequest(http, "GET", target.toLatin1()));
            replies.append(httpRequest(http, "GET", "/A.CIA")); // both a.cia taken: unknown
            fetched = true;
        });
        m_form->FilePathNameList = m_files;
        m_form->show();
        m_form->activateWindow();
        // qWaitFor runs events, which lets the window thread answer the four requests the peer
        // thread makes meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return fetched.load(); }, 30000));
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));

        const QStringList names{u"中 b.cia"_s, u"a.cia"_s, u"a.cia"_s};
        // The names are bare file names, both a.cia entries included, so the packet must carry two
        // identical URLs.
        QCOMPARE(packet, Install::URLListPacket(Install::fileURLListText(Loopback, http, names)).value());
        QCOMPARE(urlTargets(packet).first(), u"/%E4%B8%AD%20b.cia"_s);
        // Three listed targets plus the /A.CIA request.
        QCOMPARE(replies.size(), 4);
        // The two /a.cia requests get one/a.cia (1001 bytes) and then two/a.cia (1002 bytes),
        // matching replies 1 and 2.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(replies.at(i).status, 200);
            // Equal names: queue order.
            QCOMPARE(replies.at(i).body, TestSupport::readFile(m_files.at(i)));
        }
        // /A.CIA matches a.cia when case is ignored, but both such entries are already served. The
        // reply is therefore 200 with no body, and UnknownName is logged.
        QCOMPARE(replies.at(3).status, 200);
        QVERIFY(replies.at(3).body.isEmpty());

        // The log line can come after the reply, so it is waited for.
        QVERIFY(QTest::qWaitFor([&] { return m_ui->MemoMessage->toPlainText().contains(UnknownName); }));
        const QStringList log = WindowTestSupport::logTexts(m_ui->MemoMessage);
        for (const QString &line : QStringList{Connecting, Connected, Waiting, u"正在发送文件 "_s + m_files.at(0),
                                    u"正在发送文件 "_s + m_files.at(2), UnknownName})
            QVERIFY2(log.contains(line), qPrintable(line));
        // Each served entry leaves FilePathNameList, so after the third fetch it is empty and
        // Retry stays disabled.
        QVERIFY(m_form->FilePathNameList.isEmpty());
        QVERIFY(!m_ui->RzButtonTransRetry->isEnabled());
        QCOMPARE(m_ui->NextGridFileListTransToFBI->rowCount(), 3); // rows stay
        QCOMPARE(m_ui->NextGridFileListTransToFBI->cellText(2, 1), m_files.at(2));
        // The label shows httpPort as configured (0), not the port the system chose for the
        // server.
        QCOMPARE(m_ui->LabelMessage->text(),
                 u"[FBI Version: 2.4.3 及以上]  [3DS IP: 127.0.0.1]  [Socket Port: "_s
                     + QString::number(peer.port()) + u"]  [Server IP: 127.0.0.1]  [HTTP Port: 0]"_s);
        // The last file fetched is the one in focus; it has no titles.
        QCOMPARE(m_ui->RzLabelFileGameName->text(), u"未知"_s);
        QCOMPARE(m_ui->RzLabelFilePathName->text(), u"文件："_s + m_files.at(2));
    }

    // FBI reads the list, asks its user, and only then fetches the files and
    // answers 0, long after this side has closed the connection: the list
    // counts as delivered as soon as the console's TCP has it.
    void listAnsweredAfterTheUserAgreed()
    {
        // This side closes its connection after 200 ms, long before the peer answers, which
        // happens only after user.think() and both fetches.
        m_form->pushOptions().closeDelayMs = 200;
        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        const quint16 http = m_form->httpServerPort();
        ConsoleUser user(800);
        // Counts only 200 replies; the wait below expects both queued files.
        std::atomic<int> fetched = 0;
        QByteArray packet;
        QStringList logAtAnswer;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            packet = fbi.readURLList(fd);
            user.think(); // "Install from received URLs?"
            // urlTargets drops a packet's last byte, so readURLList's result gets one appended to
            // keep the last URL whole.
            for (const QString &target : urlTargets(packet + '\0')) {
                if (httpRequest(http, "GET", target.toLatin1()).status == 200)
                    ++fetched;
            }
            // This 0 arrives on a connection this side has already closed.
            fbi.sendBytes(fd, QByteArray(1, '\0'));
            FakeFBI::closeFd(fd);
        });
        m_form->FilePathNameList = m_files.mid(0, 2);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return fetched.load() == 2; }, 30000));
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        // Exactly five lines: the late answer logs nothing more and brings back no Retry.
        QVERIFY(QTest::qWaitFor([&] {
            return WindowTestSupport::logTexts(m_ui->MemoMessage).size() == 5;
        }));
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage),
                 (QStringList{Connecting, Connected, Waiting, u"正在发送文件 "_s + m_files.at(0),
                              u"正在发送文件 "_s + m_files.at(1)}));
        QVERIFY(!m_ui->RzButtonTransRetry->isEnabled());
    }

    // FBI takes 128 URLs of a list: the rest wait for Retry, which sends
    // what is not fetched yet.
    void longQueueGoesInTwoLists()
    {
        // A directory of its own, so the 130 files go away at the end without touching the shared
        // ones.
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 130; ++i) {
            // The names are zero-padded to three digits, so file 7 is f007.cia and the targets run
            // from /f000.cia to /f129.cia.
            files.append(dir.filePath(u"f%1.cia"_s.arg(i, 3, 10, QChar(u'0'))));
            QVERIFY(TestSupport::writeFile(files.last(), QByteArray::number(i)));
        }
        m_form->pushOptions().closeDelayMs = 100;
        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        const quint16 http = m_form->httpServerPort();
        QList<QStringList> lists;
        std::atomic<int> listsDone = 0;
        // Two rounds, one per list. A negative fd ends the thread, and the test then fails at the
        // listsDone wait.
        peer.start([&](FakeFBI &fbi) {
            for (int round = 0; round < 2; ++round) {
                const int fd = fbi.accept();
                if (fd < 0)
                    return;
                // The extra '\0' again stands for the byte urlTargets drops.
                lists.append(urlTargets(fbi.readURLList(fd) + '\0'));
                for (const QString &target : std::as_const(lists.last()))
                    httpRequest(http, "GET", target.toLatin1());
                // Each list is answered 0 only after all its files are fetched.
                fbi.sendBytes(fd, QByteArray(1, '\0'));
                FakeFBI::closeFd(fd);
                ++listsDone;
            }
        });
        m_form->FilePathNameList = files;
        m_form->show();
        m_form->activateWindow();
        // The first list brings 128 fetches, hence the longer timeout.
        QVERIFY(QTest::qWaitFor([&] { return listsDone.load() == 1; }, 60000));
        // 130 - 128 = 2 entries stay queued once the first list's files are served.
        QVERIFY(QTest::qWaitFor([&] { return m_form->FilePathNameList.size() == 2; }));
        QVERIFY(m_ui->RzButtonTransRetry->isEnabled());
        m_ui->RzButtonTransRetry->click();
        QVERIFY(QTest::qWaitFor([&] { return listsDone.load() == 2; }, 30000));
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        QCOMPARE(lists.size(), 2);
        // The first list holds exactly 128 targets, f000 to f127; the second holds the two that
        // were left.
        QCOMPARE(lists.at(0).size(), 128);
        QCOMPARE(lists.at(0).first(), u"/f000.cia"_s);
        QCOMPARE(lists.at(0).last(), u"/f127.cia"_s);
        QCOMPARE(lists.at(1), (QStringList{u"/f128.cia"_s, u"/f129.cia"_s}));
        QVERIFY(QTest::qWaitFor([&] { return m_form->FilePathNameList.isEmpty(); }));
        QVERIFY(!m_ui->RzButtonTransRetry->isEnabled());
    }

    // A failed connection offers Retry, which pushes only what is still queued.
    void retryPushesWhatIsLeft()
    {
        // A port with no listener makes the push fail at connect, so Retry is offered with the
        // whole queue still waiting.
        m_host.settings.socketPort = FakeFBI::closedPort();
        m_form->FilePathNameList = m_files;
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return m_ui->RzButtonTransRetry->isEnabled(); }, 20000));
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), (QStringList{Connecting, ConnectFailed}));
        // The details show the first queued file.
        QCOMPARE(m_ui->RzLabelFileGameName->text(), u"游戏名称：Short ( 中文名 )"_s);
        // Row 0's details, with the size 1000 formatted by Platform::fileSizeBytesToStr.
        QCOMPARE(m_ui->RzLabelProductCode->text(),
                 u"Product Code：CTR-P-ABCD    Title ID：0004000000123400    文件大小："_s
                     + Platform::fileSizeBytesToStr(1000));

        // With one/a.cia removed, HEAD /a.cia finds its first entry missing. The reply is 404,
        // Missing is logged, and that entry leaves the queue, leaving the other two.
        QFile::remove(m_files.at(1));
        // The request is made while events run, because the window thread answers it.
        const Reply reply =
            exchangeWhileServing(m_form->httpServerPort(), requestText("HEAD", "/a.cia"));
        QCOMPARE(reply.status, 404);
        QVERIFY(WindowTestSupport::logTexts(m_ui->MemoMessage).contains(Missing));
        QCOMPARE(m_form->FilePathNameList, (QStringList{m_files.at(0), m_files.at(2)}));
        // Writes back the shared file's original 1001 bytes of '1' for the later tests.
        QVERIFY(TestSupport::writeFile(m_files.at(1), QByteArray(1001, '1')));

        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        QByteArray packet;
        // The peer is made ready before the click, so it is listening when Retry pushes.
        WindowTestSupport::receiveOnePush(peer, &packet);
        m_ui->RzButtonTransRetry->click();
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        // Only the two queued entries go out. The second URL, /a.cia, now stands for two/a.cia.
        QCOMPARE(urlTargets(packet), (QStringList{u"/%E4%B8%AD%20b.cia"_s, u"/a.cia"_s}));
        // Retry clears the log, so only the new run's three lines remain.
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), (QStringList{Connecting, Connected, Waiting}));
        // The grid is rebuilt from the remaining queue: two rows.
        QCOMPARE(m_ui->NextGridFileListTransToFBI->rowCount(), 2);
        QVERIFY(!m_ui->RzButtonTransRetry->isEnabled());
    }

    void qrCodeMode()
    {
        // Mode 1 shows a QR code instead of pushing, so no socket connection is made.
        m_form->ModeIndex = 1;
        m_form->FilePathNameList = m_files;
        m_form->show();
        m_form->activateWindow();
        // The bitmap is produced after activation, so it is waited for.
        QVERIFY(QTest::qWaitFor([&] { return !m_form->qrCodeBitmap().isNull(); }, 20000));
        QCOMPARE(m_form->windowTitle(), u"生成 QR Code"_s);
        QVERIFY(m_ui->PanelQRCode->isVisible());
        QVERIFY(!m_ui->PanelTrans->isVisible());
        const QStringList names{u"中 b.cia"_s, u"a.cia"_s, u"a.cia"_s};
        // The symbol must hold the same URL list text a push would send, built from the bare
        // names.
        const QByteArray text = Install::fileURLListText(Loopback, m_form->httpServerPort(), names);
        QCOMPARE(WindowTestSupport::decodeImage(m_form->qrCodeBitmap(), 4, 4), QList<QByteArray>{text});
        // The image on screen is that symbol stretched over the image area.
        const QImage shown = m_ui->ImageQRCode->grab().toImage();
        // Only the top-left square of the grab is decoded; its side is the smaller of the two
        // dimensions.
        const int side = qMin(shown.width(), shown.height());
        QCOMPARE(WindowTestSupport::decodeImage(shown.copy(0, 0, side, side), 16, 1), QList<QByteArray>{text});
        QVERIFY(m_ui->MemoMessage->toPlainText().isEmpty());

        // The first fetch brings the transfer view back.
        const Reply reply =
            exchangeWhileServing(m_form->httpServerPort(), requestText("GET", "/a.cia"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.size(), 1001);
        QCOMPARE(m_form->windowTitle(), u"CIA文件无线传输中..."_s);
        QVERIFY(m_ui->PanelTrans->isVisible());
        QVERIFY(!m_ui->PanelQRCode->isVisible());
        QCOMPARE(m_ui->RzLabelFilePathName->text(), u"文件："_s + m_files.at(1));
        // In QR mode the status line has no socket port; it goes from the 3DS IP straight to the
        // server part.
        QVERIFY(m_ui->LabelMessage->text().startsWith(u"[FBI Version: 2.4.3 及以上]  [3DS IP: 127.0.0.1]  [Server"_s));
        // Serving the file raised no message box.
        QVERIFY(m_messages.isEmpty());
    }

    void tooLong_data()
    {
        // Mode 0 pushes the list; mode 1 shows it as a QR code.
        QTest::addColumn<int>("mode");
        QTest::newRow("push") << 0;
        QTest::newRow("QR code") << 1;
    }

    void tooLong()
    {
        QFETCH(int, mode);
        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        // 128 lines (all FBI takes) of about 1030 bytes: past the limit.
        for (int i = 0; i < 130; ++i)
            m_form->FilePathNameList.append(m_dir.filePath(QString(1010, u'x') + QString::number(i)));
        // Queue and mode must both be in place before show, which starts the push or the QR code.
        // The queued paths are never created, so only the list's length can refuse them.
        m_form->ModeIndex = mode;
        m_form->show();
        m_form->activateWindow();
        // In push mode the refusal goes only to the log; in QR mode it goes only to a message box,
        // and no bitmap is made.
        if (mode == 0) {
            QVERIFY(QTest::qWaitFor([&] { return !m_ui->MemoMessage->toPlainText().isEmpty(); }, 20000));
            QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), QStringList{TooLong});
            QVERIFY(m_messages.isEmpty());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 20000));
            QCOMPARE(m_messages, QStringList{TooLong});
            QVERIFY(m_form->qrCodeBitmap().isNull());
        }
        // The console saw no connection in either mode, and Retry stays disabled because nothing
        // was tried.
        QVERIFY(peer.noFurtherConnection(0));
        QVERIFY(!m_ui->RzButtonTransRetry->isEnabled());
    }

    // A queued file that becomes shorter while FBI downloads it ends that
    // reply at once; the window logs the problem line.
    void fileShrinksWhileSent()
    {
        const QString path = m_files.at(0);
        // 256 MiB keeps the reply in progress when the client pauses after 1 MiB.
        const qint64 size = 256LL * 1024 * 1024;
        // Writes back the original 1000 bytes of '0' however the test ends, because later tests
        // share the file.
        const auto restore = qScopeGuard([path] { TestSupport::writeFile(path, QByteArray(1000, '0')); });
        // Extends the file in place; where that fails the test is skipped, not failed.
        if (!QFile::resize(path, size))
            QSKIP("no room for a sparse file here");
        m_form->FilePathNameList = {path};
        // QR mode, so the file is only served over HTTP, never pushed.
        m_form->ModeIndex = 1;
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return !m_form->qrCodeBitmap().isNull(); }, 20000));

        // The client reads the start, then waits while the file is cut.
        const quint16 port = m_form->httpServerPort();
        // This thread sets truncated; the client sets started, received and done.
        std::atomic<bool> started = false;
        std::atomic<bool> truncated = false;
        std::atomic<qint64> received = 0;
        std::atomic<bool> done = false;
        std::thread client([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // A 30 s receive timeout makes recv return even if the server neither sends nor
            // closes, so the thread always ends.
            timeval timeout{30, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Asks for the first file by its percent-encoded name.
            const QByteArray request = "GET /%E4%B8%AD%20b.cia HTTP/1.1\r\nHost: x\r\n\r\n";
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
                char buffer[65536];
                ssize_t got = 0;
                while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                    received += got;
                    // After 1 MiB the server is part way through the file. The client stops
                    // reading until the file is cut, so the cut falls mid-reply.
                    if (received >= 1024 * 1024 && !started) {
                        started = true;
                        while (!truncated)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            }
            ::close(fd);
            // Set again after the loop, so this thread is not left waiting 30 s when connect or
            // send fails.
            started = true;
            done = true;
        });
        const bool reachedStart = QTest::qWaitFor([&] { return started.load(); }, 30000);
        // 64 KiB is less than the 1 MiB already received, so the bytes still to be sent no longer
        // exist.
        QFile::resize(path, 64 * 1024);
        // Set whatever reachedStart was, so the client's wait loop always ends and join returns.
        truncated = true;
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 60000);
        // Joined before any QVERIFY, because a check that returns early would destroy a joinable
        // std::thread, which calls std::terminate.
        client.join();
        QVERIFY(reachedStart);
        QVERIFY(ended);
        // The reply stopped short of the size it began with.
        QVERIFY(received < size);
        QVERIFY(QTest::qWaitFor([&] { return m_ui->MemoMessage->toPlainText().contains(UnknownName); }));
        // The log holds exactly the sending line and UnknownName.
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage),
                 (QStringList{u"正在发送文件 "_s + path, UnknownName}));
    }

    // A request waiting for the window thread must not hold up the close.
    void closeDuringRequest()
    {
        m_form->FilePathNameList = m_files;
        m_form->ModeIndex = 1;
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return !m_form->qrCodeBitmap().isNull(); }, 20000));

        const quint16 port = m_form->httpServerPort();
        std::atomic<bool> done = false;
        Reply reply;
        // The request needs its own thread because the window thread, which must answer it, is
        // this one.
        std::thread client([&] {
            reply = httpRequest(port, "GET", "/a.cia");
            done = true;
        });
        // No events run here, so the request stays waiting for this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Closes while the request is still pending.
        m_ui->Button1->click();
        QVERIFY(!m_form->isVisible());
        // The server stopped with the window, so the port reads 0.
        QCOMPARE(m_form->httpServerPort(), quint16(0));
        // join returns only if closing released the pending request, whether by answering it or
        // cutting it.
        client.join();
        QVERIFY(done.load());
        // The connection was cut or answered; nothing more comes through.
        QVERIFY(!httpRequest(port, "GET", "/a.cia").gotStatus);
    }

    // Every request logs a line, and any host can make requests: the log
    // keeps the latest lines only.
    void logKeepsItsLatestLines()
    {
        // none.cia matches no entry: the reply is 200 and UnknownName becomes the first log line.
        const Reply reply = exchangeWhileServing(
            m_form->httpServerPort(), requestText("GET", "/none.cia"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), QStringList{UnknownName});
        // maximumBlockCount caps the memo, so the oldest lines drop out as new ones come in.
        QCOMPARE(m_ui->MemoMessage->maximumBlockCount(), Install::TransferLogLines);
        // TransferLogLines more lines push UnknownName out, leaving exactly "0" up to
        // TransferLogLines - 1.
        for (int i = 0; i < Install::TransferLogLines; ++i)
            Install::appendTransferLog(m_ui->MemoMessage, QString::number(i));
        const QStringList log = WindowTestSupport::logTexts(m_ui->MemoMessage);
        QCOMPARE(log.size(), Install::TransferLogLines);
        QCOMPARE(log.first(), u"0"_s);
        QCOMPARE(log.last(), QString::number(Install::TransferLogLines - 1));
    }

    void gameNameText_data()
    {
        QTest::addColumn<QString>("shortTitle");
        QTest::addColumn<QString>("longTitle");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("text");
        // The short title wins over the long one. A Chinese title is added in parentheses only
        // when non-empty, and with neither short nor long title the text is "未知" even if a Chinese
        // title exists.
        QTest::newRow("short wins") << u"S"_s << u"L"_s << QString() << u"游戏名称：S"_s;
        QTest::newRow("long when no short") << QString() << u"L"_s << u"中"_s << u"游戏名称：L ( 中 )"_s;
        QTest::newRow("no title hides the Chinese one") << QString() << QString() << u"中"_s << u"未知"_s;
    }

    void gameNameText()
    {
        QFETCH(QString, shortTitle);
        QFETCH(QString, longTitle);
        QFETCH(QString, chinese);
        QFETCH(QString, text);
        QCOMPARE(Install::fileGameNameText(shortTitle, longTitle, chinese), text);
    }

    // The main list's row of a served file: its own spelling before a case
    // twin (another file here), letter case ignored only without one.
    void rowOfServedFile_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("row");
        const QStringList twins{u"/case/A.cia"_s, u"/case/a.cia"_s};
        // An exact spelling comes first: "/case/a.cia" finds row 1 although "/case/A.cia" at row 0
        // matches it when case is ignored.
        QTest::newRow("twin after") << twins << u"/case/a.cia"_s << 1;
        QTest::newRow("twin before") << twins << u"/case/A.cia"_s << 0;
        // With no exact match, case is ignored, so "/case/A.CIA" at row 1 is found; with no match
        // at all, -1.
        QTest::newRow("other case only") << QStringList{u"/x/b.cia"_s, u"/case/A.CIA"_s} << u"/case/a.cia"_s << 1;
        QTest::newRow("not listed") << twins << u"/case/b.cia"_s << -1;
    }

    void rowOfServedFile()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, path);
        QFETCH(int, row);
        QCOMPARE(Install::indexOfName(rows, path), qsizetype(row));
    }

    // At the window's fixed size the queue rows are as tall as the socket
    // push window's, and the status line shows whole with the longest values.
    void layoutAtFixedSize()
    {
        // Puts back the shared settings this test changes, so later tests see loopback and port 0
        // again.
        const auto restore = qScopeGuard([this] {
            m_host.settings.remoteIP = Loopback;
            m_host.settings.computerIP = Loopback;
            m_host.settings.httpPort = 0;
        });
        // Shown as read; the push fails at once and the server keeps its port.
        m_host.settings.remoteIP = u"127.100.100.100"_s;
        m_host.settings.computerIP = u"127.100.100.101"_s;
        // 65535 is the longest port value the line can show.
        m_host.settings.httpPort = 65535;
        m_host.settings.socketPort = FakeFBI::closedPort();
        // Queuing the first file twice gives four rows.
        m_form->FilePathNameList = m_files + QStringList{m_files.at(0)};
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return m_ui->RzButtonTransRetry->isEnabled(); }, 20000));

        Platform::Grid *grid = m_ui->NextGridFileListTransToFBI;
        QCOMPARE(grid->rowCount(), 4);
        // Rows are 18 pixels high, and the font's height must fit within that.
        QCOMPARE(grid->rowHeight(), 18);
        QVERIFY(grid->fontMetrics().height() <= grid->rowHeight());
        // Each row's path cell lies wholly inside the viewport, so all four rows show without
        // scrolling.
        for (int row = 0; row < grid->rowCount(); ++row)
            QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 1))));

        QLabel *label = m_ui->LabelMessage;
        QVERIFY(label->text().endsWith(u"[Server IP: 127.100.100.101]  [HTTP Port: 65535]"_s));
        // The text's pixel width must fit the label's contents rect, so nothing is clipped.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(),
                 qPrintable(u"%1 > %2"_s.arg(needed).arg(label->contentsRect().width())));
        // The label lies inside its parent, and the parent inside the group box.
        QVERIFY(label->geometry().right() < label->parentWidget()->width());
        QVERIFY(label->parentWidget()->geometry().right() < m_ui->GroupBoxTransMessage->width());
    }

    void serverCannotListen()
    {
        m_host.settings.computerIP = u"192.0.2.1"_s; // not this computer's
        // Construction alone tries to listen. The failure is reported by one message and a zero
        // port.
        TTransToFBI243Form form(&m_host);
        // Restored before the checks, so a failing check cannot leave the shared setting pointing
        // elsewhere.
        m_host.settings.computerIP = Loopback;
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(form.httpServerPort(), quint16(0));
    }

private:
    // Declaration order matters: m_dir, m_host and m_messages refer into m_fixture, and m_form and
    // m_ui into m_window, so each comes after what it refers to.
    WindowTestSupport::HostFixture m_fixture;
    QTemporaryDir &m_dir = m_fixture.dir;
    FakeInstallHost &m_host = m_fixture.host;
    QStringList m_files;
    // Opens the form with its controls in init and closes it in cleanup.
    WindowTestSupport::WindowFixture<TTransToFBI243Form, TransToFBI243FormControls> m_window;
    std::unique_ptr<TTransToFBI243Form> &m_form = m_window.form;
    std::unique_ptr<TransToFBI243FormControls> &m_ui = m_window.ui;
    QStringList &m_messages = m_fixture.messages;
};

QTEST_MAIN(TestTransToFBI243Form)
#include "tst_transtofbi243form.moc"
