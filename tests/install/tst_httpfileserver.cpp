#include "install/HttpFileServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "TestSupport.h"
#include "install/HttpTestClient.h"
#include "install/InstallFixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace HttpTestClient;
using TestSupport::patternBytes;

namespace {

// A GET on a worker thread that reads the first MiB, reports paused and
// stops reading until resume, so the server blocks on a full socket; then it
// reads to the end. The reply's body is left empty: bodySize counts it.
Reply pausedDownload(quint16 port, const QByteArray &target, std::promise<void> &paused,
                     std::shared_future<void> resume)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(30000);
    socket.write(requestText("GET", target));
    socket.waitForBytesWritten(30000);
    QByteArray data;
    // The loop ends once at least 1 MiB (1,048,576 bytes) has arrived, or when 60 s pass with
    // nothing new; each readAll takes all that is buffered, so data may hold somewhat more than 1
    // MiB.
    while (data.size() < 1024 * 1024 && socket.waitForReadyRead(60000))
        data += socket.readAll();
    // Signalling before the wait lets the test act, by stopping the server or cutting the file,
    // while this thread leaves the socket unread and the server's sending fills the buffers.
    paused.set_value();
    resume.wait();
    // Headers end at the first blank line: if it starts at index 116, the header block is 120
    // bytes, and of 1,048,700 bytes read, 1,048,580 count as body.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    // Without a blank line no headers were seen, so parseReply gets an empty array and the body
    // count starts at 0.
    Reply reply = parseReply(headerEnd < 0 ? QByteArray() : data.first(headerEnd + 4));
    reply.bodySize = headerEnd < 0 ? 0 : data.size() - headerEnd - 4;
    // After resume the rest is only counted, not stored, so a paused download of hundreds of MiB
    // needs no buffer of that size; the loop ends on close or after 60 quiet seconds.
    while (socket.waitForReadyRead(60000))
        reply.bodySize += socket.readAll().size();
    // A last readAll counts any bytes still buffered when the wait loop ended.
    reply.bodySize += socket.readAll().size();
    return reply;
}

// Ends the test program if a step that must not block does block.
class Watchdog final
{
public:
    // The thread starts in the constructor and waits up to 60 seconds for the destructor to disarm
    // it; if the time runs out first, qFatal ends the whole program with the given text, so a hung
    // step fails instead of hanging the run.
    explicit Watchdog(const char *what)
        : m_thread([this, what] {
            std::unique_lock lock(m_mutex);
            // The predicate form rechecks m_disarmed after every wakeup, so a spurious wakeup is
            // not taken as disarming, and a disarm that came before the wait began is still seen.
            if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_disarmed; }))
                qFatal("deadlock: %s", what);
        })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is set under the lock so the waiting thread cannot test it and then miss
            // the notify.
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        // Joining makes the destructor wait for the watchdog thread, which returns promptly once
        // disarmed.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    // m_thread is declared last: members are built in declaration order and the thread's lambda
    // uses the mutex, condition and flag at once, so they must exist before it starts.
    std::thread m_thread;
};

// A blocking connection to the server from the given loopback address.
int connectFrom(const char *source, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Binding to a chosen 127.x.y.z address before connecting makes the server see that address as
    // the peer; sin_port stays 0, so the kernel picks the local port.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind or connect closes the socket and returns -1; on success the caller owns the
    // descriptor and must close it.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed (or reset) the connection; what it sent
// before is read away.
bool peerClosed(int fd)
{
    char buffer[4096];
    for (;;) {
        // MSG_DONTWAIT makes recv return at once: received bytes are discarded and the loop goes
        // on, 0 is an orderly close, and -1 with EAGAIN or EWOULDBLOCK means open but quiet.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        // Any other error, such as a reset, counts as closed; EINTR is reported as still open, so
        // callers simply ask again later.
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

} // namespace

class TestHttpFileServer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void servesQueuedFileOnce_data();
    void servesQueuedFileOnce();
    void servesNothingOutsideQueue_data();
    void servesNothingOutsideQueue();
    void methods_data();
    void methods();
    void caseTwins_data();
    void caseTwins();
    void takenFileGoneOrUnreadable_data();
    void takenFileGoneOrUnreadable();
    void largeSparseFile();
    void concurrentRequestsTakeOnce();
    void stopWhileRequestWaitsForWindow();
    void stopDuringDownload();
    void deletedBySlot_data();
    void deletedBySlot();
    void fileShrinksDuringDownload_data();
    void fileShrinksDuringDownload();
    void incompleteRequestsAreDropped();
    void pausedReplyIsKept();
    void addressCannotLockOut();
    void consoleServedInCrowd_data();
    void consoleServedInCrowd();
    void startFailures_data();
    void startFailures();

private:
    // A file of holes only; empty when the file system refuses it.
    QString writeSparseFile(const QString &name, qint64 size);
    Reply request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {});
    void verifyEmptyReply(const Reply &reply, int status);

    // A fresh temporary file tree for each test function, made in init and dropped in cleanup.
    std::unique_ptr<FileFixture> m_files;
    // The server under test; deletedBySlot releases it, leaving this pointer empty for cleanup.
    std::unique_ptr<HttpFileServer> m_server;
};

void TestHttpFileServer::init()
{
    m_files = std::make_unique<FileFixture>();
    QVERIFY(m_files->dir.isValid());
    m_server = std::make_unique<HttpFileServer>();
    // Port 0 lets the system choose a free port, which port() then reports.
    const Platform::Result<void> started = m_server->start(u"127.0.0.1"_s, 0);
    QVERIFY2(started, qPrintable(started.error().text));
    QVERIFY(m_server->isActive());
    QVERIFY(m_server->port() != 0);
}

void TestHttpFileServer::cleanup()
{
    // The server is destroyed before the fixture, so its files exist for as long as it runs.
    m_server.reset();
    m_files.reset();
}

QString TestHttpFileServer::writeSparseFile(const QString &name, qint64 size)
{
    const QString path = m_files->dir.filePath(name);
    QFile file(path);
    // A file that cannot even be created is a broken setup, so the program stops instead of
    // skipping.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create fixture file");
    // Resizing a new empty file writes no data, so it is all holes and reads as zero bytes; when
    // resize fails, the empty path tells the caller to skip.
    return file.resize(size) ? path : QString();
}

Reply TestHttpFileServer::request(const QByteArray &method, const QByteArray &target,
                                  const QByteArray &body)
{
    // The port is read on each call, so requests follow the server after a test restarts it.
    const quint16 port = m_server->port();
    return exchangeWhileServing(port, requestText(method, target, body));
}

void TestHttpFileServer::verifyEmptyReply(const Reply &reply, int status)
{
    // The server's answer when it has nothing to give: the expected status, Content-Length 0,
    // Connection: close in any letter case, and no body.
    QVERIFY(reply.gotStatus);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.headers.value("content-length"), QByteArray("0"));
    QCOMPARE(reply.headers.value("connection").toLower(), QByteArray("close"));
    QVERIFY(reply.body.isEmpty());
}

void TestHttpFileServer::servesQueuedFileOnce_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("plain") << u"a.cia"_s << QByteArray("/a.cia");
    QTest::newRow("case ignored") << u"a.cia"_s << QByteArray("/A.CIA");
    QTest::newRow("query not part of name") << u"a.cia"_s << QByteArray("/a.cia?x=1");
    QTest::newRow("space") << u"a b.cia"_s << QByteArray("/a%20b.cia");
    // The escapes are the UTF-8 bytes of the single character in the file name, so the target must
    // be percent-decoded as UTF-8 before comparing.
    QTest::newRow("Chinese") << u"\u4E2D.cia"_s << QByteArray("/%E4%B8%AD.cia");
    // Upper-case Ü and Ä in the file name meet lower-case ü and ä in the target, so case is folded
    // beyond ASCII too.
    QTest::newRow("non-ASCII case ignored")
        << u"\u00DCber \u00C4.cia"_s << QByteArray("/%C3%BCber%20%C3%A4.cia");
    // Every punctuation mark is escaped, including %25, which must decode exactly once, to the
    // percent sign in the name.
    QTest::newRow("escaped punctuation")
        << u"x_y~(1)+%.cia"_s << QByteArray("/x%5Fy%7E%281%29%2B%25.cia");
    // %2e is lower-case hex and still decodes to '.'.
    QTest::newRow("lower-case escapes") << u"a.b c.cia"_s << QByteArray("/a%2eb%20c.cia");
}

void TestHttpFileServer::servesQueuedFileOnce()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, target);

    const QByteArray content = patternBytes(300 * 1024 + 7);
    const QString path = m_files->writeFile(u"queue/"_s + fileName, content);
    m_server->setQueue({path});
    // queuedFileNames gives the bare name, not the queue/ folder the file sits in.
    QCOMPARE(m_server->queuedFileNames(), QStringList{fileName});

    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);
    QSignalSpy sending(m_server.get(), &HttpFileServer::fileSending);
    QSignalSpy unknown(m_server.get(), &HttpFileServer::unknownNameRequested);

    // The first GET both serves the file and takes it off the queue: fileRequested carries the
    // full path, fileSending fires once, and the path and name lists are empty afterwards.
    const Reply first = request("GET", target);
    QVERIFY(first.gotStatus);
    QCOMPARE(first.status, 200);
    QCOMPARE(first.headers.value("content-length"), QByteArray::number(content.size()));
    QCOMPARE(first.headers.value("connection").toLower(), QByteArray("close"));
    QVERIFY(first.body == content);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), path);
    QCOMPARE(sending.count(), 1);
    QVERIFY(m_server->queuedFilePathNames().isEmpty());
    QVERIFY(m_server->queuedFileNames().isEmpty());

    // The same target again finds nothing: the empty 200, one unknownNameRequested, and
    // fileRequested still at one.
    const Reply second = request("GET", target);
    verifyEmptyReply(second, 200);
    QCOMPARE(unknown.count(), 1);
    QCOMPARE(requested.count(), 1);
}

void TestHttpFileServer::servesNothingOutsideQueue_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");

    // Every row but the raw-zero and overlong ones expects the empty 200, the same answer as for a
    // name that is simply not queued.
    QTest::newRow("root") << QByteArray("/") << 200;
    QTest::newRow("two slashes") << QByteArray("//a.cia") << 200;
    QTest::newRow("folder") << QByteArray("/queue/a.cia") << 200;
    QTest::newRow("not queued") << QByteArray("/secret.txt") << 200;
    QTest::newRow("dot dot") << QByteArray("/../secret.txt") << 200;
    QTest::newRow("escaped slash") << QByteArray("/..%2Fsecret.txt") << 200;
    QTest::newRow("escaped dots") << QByteArray("/%2E%2E%2Fsecret.txt") << 200;
    QTest::newRow("back from queue") << QByteArray("/queue%2F..%2Fsecret.txt") << 200;
    QTest::newRow("escaped zero") << QByteArray("/a.cia%00") << 200;
    QTest::newRow("escaped zero and more") << QByteArray("/a.cia%00.txt") << 200;
    // A raw NUL byte in the target draws 400, while the escaped %00 rows above are decoded and
    // then match no name.
    QTest::newRow("raw zero") << QByteArray("/a.cia\0junk", 11) << 400;
    QTest::newRow("raw zero at the end") << QByteArray("/a.cia\0", 7) << 400;
    QTest::newRow("raw zero in the query") << QByteArray("/a.cia?x=\0", 10) << 400;
    QTest::newRow("prefix of name") << QByteArray("/a.ci") << 200;
    QTest::newRow("name plus more") << QByteArray("/a.cia.txt") << 200;
    QTest::newRow("bad escape") << QByteArray("/a%2.cia") << 200;
    QTest::newRow("absolute form") << QByteArray("http://127.0.0.1/a.cia") << 200;
    // A target of 40,001 bytes draws 414.
    QTest::newRow("overlong") << QByteArray("/" + QByteArray(40000, 'a')) << 414;
}

void TestHttpFileServer::servesNothingOutsideQueue()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);

    m_files->writeFile(u"secret.txt"_s, "secret");
    const QString queued = m_files->writeFile(u"queue/a.cia"_s, "cia bytes");
    m_server->setQueue({queued});
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);
    QSignalSpy unknown(m_server.get(), &HttpFileServer::unknownNameRequested);

    const Reply reply = request("GET", target);
    QVERIFY(reply.gotStatus);
    QCOMPARE(reply.status, status);
    // Neither the secret file nor the queued one may show up in any reply, whatever the status.
    QVERIFY(!reply.body.contains("secret"));
    QVERIFY(!reply.body.contains("cia bytes"));
    // No row takes the queued entry: its path stays queued and fileRequested never fires.
    QCOMPARE(m_server->queuedFilePathNames(), QStringList{queued});
    QCOMPARE(requested.count(), 0);
    // Only the 200 rows draw unknownNameRequested; a rejected request (400 or 414) does not.
    if (status == 200) {
        verifyEmptyReply(reply, 200);
        QCOMPARE(unknown.count(), 1);
    } else {
        QCOMPARE(unknown.count(), 0);
    }
    if (status == 400)
        verifyEmptyReply(reply, 400);

    // An absolute path is no name either.
    const QByteArray absolute = '/' + QUrl::toPercentEncoding(queued);
    verifyEmptyReply(request("GET", absolute), 200);
    verifyEmptyReply(request("GET", '/' + QFile::encodeName(queued)), 200);
    QCOMPARE(m_server->queuedFilePathNames(), QStringList{queued});
}

void TestHttpFileServer::methods_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("takes");
    QTest::addColumn<bool>("hasBody");

    // takes is whether the request uses up the queued entry; hasBody is whether the reply carries
    // the file's bytes. HEAD takes the entry but gets headers only, POST is served like GET, and
    // PUT, DELETE and OPTIONS get the empty 200 with the queue left as it was.
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray() << true << false;
    QTest::newRow("POST") << QByteArray("POST") << QByteArray() << true << true;
    QTest::newRow("POST with body") << QByteArray("POST") << QByteArray("x=1&y=2") << true << true;
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("data") << false << false;
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << false << false;
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray() << false << false;
    // A 3 MiB body goes past the 1 MiB that methods() treats as the bound, so this row expects no
    // status line at all.
    QTest::newRow("POST over body bound")
        << QByteArray("POST") << QByteArray(3 * 1024 * 1024, 'p') << false << false;
}

void TestHttpFileServer::methods()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, takes);
    QFETCH(bool, hasBody);

    const QByteArray content = patternBytes(4096);
    const QString path = m_files->writeFile(u"a.cia"_s, content);
    m_server->setQueue({path});
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);
    QSignalSpy unknown(m_server.get(), &HttpFileServer::unknownNameRequested);

    const Reply reply = request(method, "/a.cia", body);
    // The body size is checked first, so the 3 MiB row is judged by that alone, whatever its takes
    // flag says.
    if (body.size() > 1024 * 1024) {
        // Too long a body to read away: the connection closes unanswered.
        QVERIFY(!reply.gotStatus);
    } else if (takes) {
        QVERIFY(reply.gotStatus);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.headers.value("content-length"), QByteArray::number(content.size()));
        // Content-Length gives the file's size even for HEAD, whose body stays empty.
        QCOMPARE(reply.body, hasBody ? content : QByteArray());
    } else {
        verifyEmptyReply(reply, 200);
    }
    QCOMPARE(requested.count(), takes ? 1 : 0);
    // No method draws unknownNameRequested, since the name is queued even when the method does not
    // take it.
    QCOMPARE(unknown.count(), 0);
    QCOMPARE(m_server->queuedFilePathNames().isEmpty(), takes);

    // Whatever the method, the name is served no more once it was taken.
    const Reply next = request("GET", "/a.cia");
    // A taken name now gets the empty 200; an entry left by PUT, DELETE, OPTIONS or the oversized
    // POST is served in full.
    if (takes)
        verifyEmptyReply(next, 200);
    else
        QCOMPARE(next.body, content);
}

// In the first row, /a.cia takes case/a.cia, /a.cia again gets nothing, /A.cia then takes
// case/A.cia, and a second /A.cia gets nothing.
void TestHttpFileServer::caseTwins_data()
{
    QTest::addColumn<QStringList>("queue");      // files, each holding its own relative path
    QTest::addColumn<QByteArrayList>("targets"); // requested in this order
    QTest::addColumn<QByteArrayList>("bodies");  // empty: the empty 200 reply

    // Two names that differ only in letter case are two files here: the one
    // spelled as asked goes, and a name spelled like an entry, queued or
    // taken, never gets its twin (FBI's Retry asks the same URL again). The
    // letter case is ignored only where no entry is spelled as asked.
    QTest::newRow("twin asked again")
        << QStringList{u"case/A.cia"_s, u"case/a.cia"_s} << QByteArrayList{"/a.cia", "/a.cia", "/A.cia", "/A.cia"}
        << QByteArrayList{"case/a.cia", "", "case/A.cia", ""};
    // /A.cia takes case/A.cia; asked again it gets nothing though case/a.cia is still queued;
    // /a.cia then takes case/a.cia.
    QTest::newRow("twin asked again, the first")
        << QStringList{u"case/A.cia"_s, u"case/a.cia"_s} << QByteArrayList{"/A.cia", "/A.cia", "/a.cia"}
        << QByteArrayList{"case/A.cia", "", "case/a.cia"};
    // /A.CIA spells no entry exactly, so case is ignored and the remaining case/A.cia goes; /A.cia
    // then gets nothing, as that spelling was taken.
    QTest::newRow("twins, a third spelling")
        << QStringList{u"case/A.cia"_s, u"case/a.cia"_s} << QByteArrayList{"/a.cia", "/A.CIA", "/A.cia"}
        << QByteArrayList{"case/a.cia", "case/A.cia", ""};
    // With no exact spelling, the first match in queue order goes: /game.cia takes one/Game.cia,
    // /GAME.cia takes two/game.CIA, and the third request finds nothing left.
    QTest::newRow("same name from two folders, no exact spelling")
        << QStringList{u"one/Game.cia"_s, u"two/other.cia"_s, u"two/game.CIA"_s}
        << QByteArrayList{"/game.cia", "/GAME.cia", "/game.cia"}
        << QByteArrayList{"one/Game.cia", "two/game.CIA", ""};
    // Identical names are served in queue order, one per request, then nothing.
    QTest::newRow("same spelling from two folders")
        << QStringList{u"one/Game.cia"_s, u"two/Game.cia"_s} << QByteArrayList{"/Game.cia", "/Game.cia", "/Game.cia"}
        << QByteArrayList{"one/Game.cia", "two/Game.cia", ""};
}

void TestHttpFileServer::caseTwins()
{
    QFETCH(QStringList, queue);
    QFETCH(QByteArrayList, targets);
    QFETCH(QByteArrayList, bodies);

    QStringList paths;
    for (const QString &name : std::as_const(queue))
        paths.append(m_files->writeFile(name, name.toUtf8()));
    m_server->setQueue(paths);
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const Reply reply = request("GET", targets.at(i));
        if (bodies.at(i).isEmpty()) {
            verifyEmptyReply(reply, 200);
            continue;
        }
        QCOMPARE(reply.body, bodies.at(i));
        // fileRequested's latest emission must carry the absolute path of the file whose relative
        // name came back as the body.
        QCOMPARE(requested.last().at(0).toString(), m_files->dir.filePath(QString::fromUtf8(bodies.at(i))));
    }
}

void TestHttpFileServer::takenFileGoneOrUnreadable_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("status");

    // A path that no longer holds a regular file, or none at all, draws 404; a FIFO or a file
    // without read permission draws 500.
    QTest::newRow("deleted") << u"deleted"_s << 404;
    QTest::newRow("dangling link") << u"link"_s << 404;
    QTest::newRow("folder in its place") << u"folder"_s << 404;
    QTest::newRow("pipe in its place") << u"pipe"_s << 500;
    QTest::newRow("no read permission") << u"unreadable"_s << 500;
}

void TestHttpFileServer::takenFileGoneOrUnreadable()
{
    QFETCH(QString, damage);
    QFETCH(int, status);

    const QString path = m_files->writeFile(u"a.cia"_s, "bytes");
    // The queue is set while the file is intact; the damage is done afterwards, before the
    // request.
    m_server->setQueue({path});
    // Every case but the unreadable one first deletes the file, then puts something else, or
    // nothing, at the path.
    if (damage != u"unreadable")
        QVERIFY(QFile::remove(path));
    if (damage == u"link") {
        // The link points into the fixture at a file that is never created.
        QVERIFY(QFile::link(m_files->dir.filePath(u"nowhere.cia"_s), path));
    } else if (damage == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (damage == u"pipe") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (damage == u"unreadable") {
        // Owner write only; if the file still opens for reading, this user ignores permissions and
        // the row cannot test anything, so it is skipped.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission");
    }
    QSignalSpy missing(m_server.get(), &HttpFileServer::fileMissing);
    QSignalSpy sending(m_server.get(), &HttpFileServer::fileSending);

    const Reply reply = request("GET", "/a.cia");
    // 404 is the empty reply with fileMissing and no fileSending; 500 follows one fileSending and
    // has a non-empty body whose Content-Length matches it.
    if (status == 404) {
        verifyEmptyReply(reply, 404);
        QCOMPARE(missing.count(), 1);
        QCOMPARE(sending.count(), 0);
    } else {
        QVERIFY(reply.gotStatus);
        QCOMPARE(reply.status, 500);
        QVERIFY(!reply.body.isEmpty());
        QCOMPARE(reply.headers.value("content-length"), QByteArray::number(reply.body.size()));
        QCOMPARE(missing.count(), 0);
        QCOMPARE(sending.count(), 1);
    }
    // Either way the entry was used up: the same name now gets the empty 200.
    verifyEmptyReply(request("GET", "/a.cia"), 200);
}

void TestHttpFileServer::largeSparseFile()
{
    // 5 GiB plus 3 bytes is 5,368,709,123, past the 32-bit range, so the Content-Length check
    // below also shows the size is not cut to 32 bits.
    const QString path = writeSparseFile(u"big.cia"_s, 5LL * 1024 * 1024 * 1024 + 3);
    if (path.isEmpty())
        QSKIP("no room for a sparse 5 GiB file here");
    m_server->setQueue({path});

    // Only the start is read; the client then hangs up mid-body.
    const quint16 port = m_server->port();
    auto future = std::async(std::launch::async, [port] {
        // 64 KiB is passed to exchange here, where other calls pass -1; the test then expects at
        // least that many body bytes.
        return exchange(port, requestText("GET", "/big.cia"), 64 * 1024);
    });
    const Reply reply = awaitServing(future);
    QVERIFY(reply.gotStatus);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-length"), QByteArray("5368709123"));
    QVERIFY(reply.body.size() >= 64 * 1024);
    // A sparse file's holes read as zero bytes, so every body byte received must be '\0'.
    QCOMPARE(reply.body.count('\0'), reply.body.size());

    // The server outlives the broken download.
    verifyEmptyReply(request("GET", "/big.cia"), 200);
}

void TestHttpFileServer::concurrentRequestsTakeOnce()
{
    const QByteArray content = patternBytes(64 * 1024);
    m_server->setQueue({m_files->writeFile(u"a.cia"_s, content)});
    QSignalSpy unknown(m_server.get(), &HttpFileServer::unknownNameRequested);

    // Many hosts at once, as one host gets only a few connections.
    constexpr int kClients = 16;
    const quint16 port = m_server->port();
    // Each future runs on its own thread, so all 16 requests overlap.
    std::vector<std::future<Reply>> futures;
    for (int i = 0; i < kClients; ++i) {
        const QHostAddress source(quint32(0x7F00000A + i)); // 127.0.0.10 and on
        futures.push_back(std::async(std::launch::async, [port, source] {
            return exchange(port, requestText("GET", "/a.cia"), -1, source);
        }));
    }
    int served = 0;
    for (auto &future : futures) {
        const Reply reply = awaitServing(future);
        QVERIFY(reply.gotStatus);
        QCOMPARE(reply.status, 200);
        if (!reply.body.isEmpty()) {
            QVERIFY(reply.body == content);
            ++served;
        }
    }
    // Exactly one client gets the 64 KiB content; the other 15 get the empty 200 and each draws
    // one unknownNameRequested.
    QCOMPARE(served, 1);
    QCOMPARE(unknown.count(), kClients - 1);
}

void TestHttpFileServer::stopWhileRequestWaitsForWindow()
{
    m_server->setQueue({m_files->writeFile(u"a.cia"_s, "bytes")});
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);

    // This thread plays a busy window thread: it runs no events, so the
    // request that took the file waits for it.
    const quint16 port = m_server->port();
    auto future = std::async(std::launch::async, [port] {
        return exchange(port, requestText("GET", "/a.cia"));
    });
    const QDeadlineTimer deadline(60000);
    // An empty name list shows a request has taken the entry; the poll fails the test after 60 s.
    while (!m_server->queuedFileNames().isEmpty()) {
        QVERIFY(!deadline.hasExpired());
        QThread::msleep(2);
    }
    // The extra 20 ms gives that request time to get from taking the entry to waiting on this
    // thread before stop() runs.
    QThread::msleep(20);
    {
        // If stop() does not return within the watchdog's 60 s, the program ends with this text.
        Watchdog watchdog("stop() waited for a request that waits for its thread");
        m_server->stop();
    }
    QVERIFY(!m_server->isActive());
    QVERIFY(!future.get().gotStatus);

    // What the cut request meant to show is dropped.
    QCoreApplication::processEvents();
    QCOMPARE(requested.count(), 0);

    // A stopped server takes nothing; a started one serves again.
    m_server->setQueue({m_files->writeFile(u"b.cia"_s, "more")});
    QVERIFY(m_server->start(u"127.0.0.1"_s, 0).ok());
    QCOMPARE(request("GET", "/b.cia").body, QByteArray("more"));
}

void TestHttpFileServer::stopDuringDownload()
{
    // 512 MiB is far more than socket buffers hold, so the server is still sending when the client
    // pauses after its first MiB.
    const qint64 size = 512LL * 1024 * 1024;
    const QString path = writeSparseFile(u"big.cia"_s, size);
    if (path.isEmpty())
        QSKIP("no room for a sparse file here");
    m_server->setQueue({path});

    // The server is stopped while it waits for the client to read on.
    std::promise<void> started;
    std::promise<void> stopped;
    auto startedFuture = started.get_future();
    auto stoppedFuture = stopped.get_future().share();
    const quint16 port = m_server->port();
    auto future = std::async(std::launch::async, [&started, stoppedFuture, port] {
        return pausedDownload(port, "/big.cia", started, stoppedFuture);
    });
    awaitServing(startedFuture);
    {
        Watchdog watchdog("stop() during a download");
        m_server->stop();
    }
    // The client is released only after stop() returned, so it reads only what was sent before the
    // stop, and the body count must fall short of 512 MiB.
    stopped.set_value();
    QVERIFY(future.get().bodySize < size);
}

void TestHttpFileServer::fileShrinksDuringDownload_data()
{
    QTest::addColumn<qint64>("newSize");

    // 64 KiB is less than the 1 MiB the client had read at the pause; 128 MiB lies beyond it, so
    // the server meets the new end part way through.
    QTest::newRow("below what was sent") << qint64(64 * 1024);
    QTest::newRow("above what was sent") << qint64(128 * 1024 * 1024);
}

void TestHttpFileServer::fileShrinksDuringDownload()
{
    QFETCH(qint64, newSize);

    const qint64 size = 256LL * 1024 * 1024;
    const QString path = writeSparseFile(u"big.cia"_s, size);
    if (path.isEmpty())
        QSKIP("no room for a sparse file here");
    // A second queued file shows afterwards that the server keeps serving.
    m_server->setQueue({path, m_files->writeFile(u"next.cia"_s, "next file")});
    QSignalSpy cut(m_server.get(), &HttpFileServer::fileCut);

    // The file is cut short while the client pauses.
    std::promise<void> started;
    std::promise<void> truncated;
    auto startedFuture = started.get_future();
    auto truncatedFuture = truncated.get_future().share();
    const quint16 port = m_server->port();
    auto future = std::async(std::launch::async, [&started, truncatedFuture, port] {
        return pausedDownload(port, "/big.cia", started, truncatedFuture);
    });
    awaitServing(startedFuture);
    // The file shrinks only after the client paused, so headers announcing 256 MiB are already
    // out.
    QVERIFY(QFile::resize(path, newSize));
    truncated.set_value();
    const Reply reply = awaitServing(future);

    QVERIFY(reply.gotStatus);
    // Content-Length still states the original 256 MiB while fewer bytes arrive, so the client
    // sees a short body.
    QCOMPARE(reply.headers.value("content-length"), QByteArray::number(size));
    QVERIFY(reply.bodySize < size);
    // The connection and its thread are gone, not spinning on the missing end.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cut.count(), 1, 30000);
    QCOMPARE(cut.at(0).at(0).toString(), path);

    // The server goes on serving.
    QCOMPARE(request("GET", "/next.cia").body, QByteArray("next file"));
    // The second file's transfer draws no further fileCut.
    QCOMPARE(cut.count(), 1);
}

void TestHttpFileServer::incompleteRequestsAreDropped()
{
    m_server->setQueue({m_files->writeFile(u"a.cia"_s, "bytes")});
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);
    QSignalSpy unknown(m_server.get(), &HttpFileServer::unknownNameRequested);

    // An idle connection, one that sends a header byte at a time and never
    // ends it, and one whose announced body never comes.
    const quint16 port = m_server->port();
    const int idle = connectFrom("127.0.0.2", port);
    const int slowHeader = connectFrom("127.0.0.2", port);
    const int noBody = connectFrom("127.0.0.2", port);
    QVERIFY(idle >= 0 && slowHeader >= 0 && noBody >= 0);
    // Content-Length announces 100 bytes, but only the 10 of 0123456789 follow.
    const QByteArray post = "POST /a.cia HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789";
    QCOMPARE(::send(noBody, post.constData(), size_t(post.size()), MSG_NOSIGNAL), ssize_t(post.size()));
    const QByteArray header = "GET /a.cia HTTP/1.1\r\nHost: x\r\nX-Slow: ";

    std::vector<int> open{idle, slowHeader, noBody};
    const QDeadlineTimer deadline(120000);
    qsizetype sent = 0;
    while (!open.empty() && !deadline.hasExpired()) {
        if (std::find(open.begin(), open.end(), slowHeader) != open.end()) {
            // Once the header text runs out, 'a' bytes keep lengthening the X-Slow value, so the
            // blank line ending the headers never comes.
            const char byte = sent < header.size() ? header.at(sent) : 'a';
            if (::send(slowHeader, &byte, 1, MSG_NOSIGNAL) == 1)
                ++sent;
        }
        // Connections the server has closed leave the list; after 120 s the loop stops anyway and
        // open.empty() below fails.
        std::erase_if(open, [](int fd) { return peerClosed(fd); });
        // About one byte per 100 ms goes to the slow connection, and qWait runs this thread's
        // events meanwhile.
        QTest::qWait(100);
    }
    QVERIFY(open.empty());
    QCOMPARE(requested.count(), 0);
    QCOMPARE(unknown.count(), 0);
    // None of them got as far as the file: no signal fired and a.cia is still queued.
    QCOMPARE(m_server->queuedFileNames(), QStringList{u"a.cia"_s});
    // Each descriptor is still open on this side, whether or not the server closed its end, so all
    // three are closed here.
    for (const int fd : {idle, slowHeader, noBody})
        ::close(fd);
}

// FBI stops reading a reply while it asks its user, for longer than the
// idle limit; the reply waits for it and arrives whole. A connection with
// no reply under way is still dropped by that limit.
void TestHttpFileServer::pausedReplyIsKept()
{
    constexpr unsigned int IdleSeconds = 1;
    const qint64 size = 20LL * 1024 * 1024;
    const QString path = writeSparseFile(u"big.cia"_s, size);
    if (path.isEmpty())
        QSKIP("no room for a sparse file here");
    // The timeout is set before this start, and the port is read after it, as a start on port 0
    // can bind a new port.
    m_server->setIdleTimeout(IdleSeconds);
    QVERIFY(m_server->start(u"127.0.0.1"_s, 0).ok());
    m_server->setQueue({path});
    const quint16 port = m_server->port();

    // An idle connection from its own address, opened beside the download, must be dropped by the
    // idle limit.
    const int idle = connectFrom("127.0.0.3", port);
    QVERIFY(idle >= 0);
    std::promise<void> paused;
    std::promise<void> resume;
    auto pausedFuture = paused.get_future();
    auto future = std::async(std::launch::async, [&paused, resumeFuture = resume.get_future().share(), port] {
        return pausedDownload(port, "/big.cia", paused, resumeFuture);
    });
    awaitServing(pausedFuture);
    QElapsedTimer pause;
    pause.start();
    // The idle connection goes within the idle limit, well before the
    // request limit would cut it.
    QTRY_VERIFY_WITH_TIMEOUT(peerClosed(idle), (IdleSeconds + 3) * 1000);
    QVERIFY(pause.elapsed() < HttpFileServer::RequestSeconds * 1000);
    ::close(idle);
    // The pause lasts until 2,500 ms, two and a half times the 1 s idle limit, so the reply stays
    // unread well past that limit before it resumes.
    while (pause.elapsed() < 2500 * IdleSeconds)
        QTest::qWait(50);
    resume.set_value();
    const Reply reply = awaitServing(future);
    QVERIFY(reply.gotStatus);
    QCOMPARE(reply.status, 200);
    // All 20 MiB, 20,971,520 bytes, must arrive, so the paused reply was not cut.
    QCOMPARE(reply.bodySize, size);
}

void TestHttpFileServer::addressCannotLockOut()
{
    const QByteArray content = patternBytes(200 * 1024);
    m_server->setConsoleAddress(u"127.0.0.1"_s);
    QVERIFY(m_server->start(u"127.0.0.1"_s, 0).ok());
    m_server->setQueue({m_files->writeFile(u"a.cia"_s, content), m_files->writeFile(u"b.cia"_s, "b")});

    // Sixteen other hosts keep as many connections open as the server lets
    // them, half of them idle, half sending a header byte now and then;
    // whenever the server drops one they open the next at once.
    constexpr int Hosts = 16;
    const quint16 port = m_server->port();
    std::atomic<bool> stop = false;
    std::atomic<int> opened = 0;
    std::thread attackers([&] {
        std::vector<std::vector<int>> fds(Hosts);
        const QDeadlineTimer deadline(120000);
        while (!stop && !deadline.hasExpired()) {
            for (int host = 0; host < Hosts; ++host) {
                const QByteArray source = "127.0.1." + QByteArray::number(host + 1);
                // Each host tops up to MaxConnectionsPerAddress; a refused or failed connect ends
                // this round's top-up for that host.
                while (fds[host].size() < HttpFileServer::MaxConnectionsPerAddress) {
                    const int fd = connectFrom(source.constData(), port);
                    if (fd < 0)
                        break;
                    fds[host].push_back(fd);
                    ++opened;
                }
                // Every second descriptor (indices 0, 2, 4, …) gets one 'G' per round of about 20
                // ms; the others stay silent.
                for (size_t i = 0; i < fds[host].size(); i += 2)
                    ::send(fds[host][i], "G", 1, MSG_NOSIGNAL);
                // Connections the server closed are closed here too and leave the host's list, so
                // the next round replaces them.
                std::erase_if(fds[host], [](int fd) {
                    if (!peerClosed(fd))
                        return false;
                    ::close(fd);
                    return true;
                });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // On leaving, whatever is still open is closed.
        for (const auto &host : fds) {
            for (const int fd : host)
                ::close(fd);
        }
    });
    // The test goes on only once the crowd has opened at least MaxConnections connections in all,
    // waiting up to 60 s.
    QVERIFY(QTest::qWaitFor([&] { return opened >= int(HttpFileServer::MaxConnections); }, 60000));

    // The console's requests are served meanwhile, and the others never
    // hold more than their share.
    int most = 0;
    QTimer sampler;
    // Every 1 ms the sampler keeps the highest servedConnectionCount seen while the three requests
    // run.
    connect(&sampler, &QTimer::timeout, this, [&] { most = std::max(most, m_server->servedConnectionCount()); });
    sampler.start(1);
    const Reply file = request("GET", "/a.cia");
    // b.cia holds the single byte b, so HEAD reports Content-Length 1.
    const Reply other = request("HEAD", "/b.cia");
    const Reply unknownName = request("GET", "/c.cia");
    sampler.stop();
    // stop is set after the requests, and join waits until the crowd thread has closed its
    // descriptors.
    stop = true;
    attackers.join();

    QVERIFY(file.gotStatus);
    QCOMPARE(file.status, 200);
    QVERIFY(file.body == content);
    QVERIFY(other.gotStatus);
    QCOMPARE(other.headers.value("content-length"), QByteArray("1"));
    verifyEmptyReply(unknownName, 200);
    // The highest sample must stay within MaxConnections; the failure message shows it.
    QVERIFY2(most <= int(HttpFileServer::MaxConnections), qPrintable(QString::number(most)));
}

// Other hosts of the network crowd the server: each keeps as many
// connections as it may, trickles a header byte every half second, and
// connects again at once whenever one is cut or refused. The console,
// fetching its queue one file after the other meanwhile, is served every
// time, and each file once, also when the window does not know its
// address (none was typed and none was found at start-up).
void TestHttpFileServer::consoleServedInCrowd_data()
{
    QTest::addColumn<QString>("consoleAddress");

    QTest::newRow("console address known") << u"127.0.0.2"_s;
    QTest::newRow("console address unknown") << QString();
}

void TestHttpFileServer::consoleServedInCrowd()
{
    QFETCH(QString, consoleAddress);
    // 18 hosts times 5 connections make 90 crowd threads.
    constexpr int Hosts = 18;
    constexpr int ConnectionsPerHost = 5;
    constexpr int Files = 20;
    m_server->setConsoleAddress(consoleAddress);
    QVERIFY(m_server->start(u"127.0.0.1"_s, 0).ok());
    QList<QByteArray> contents;
    QStringList paths;
    for (int i = 0; i < Files; ++i) {
        contents.append(patternBytes(4096 + i, i));
        paths.append(m_files->writeFile(u"f%1.cia"_s.arg(i), contents.last()));
    }
    m_server->setQueue(paths);
    QSignalSpy requested(m_server.get(), &HttpFileServer::fileRequested);

    const quint16 port = m_server->port();
    std::atomic<bool> stop = false;
    std::atomic<int> cutOrRefused = 0;
    std::vector<std::thread> crowd;
    for (int c = 0; c < Hosts * ConnectionsPerHost; ++c) {
        crowd.emplace_back([&, c] {
            const QByteArray source = "127.0.2." + QByteArray::number(c / ConnectionsPerHost + 1);
            const QDeadlineTimer deadline(120000);
            while (!stop && !deadline.hasExpired()) {
                const int fd = connectFrom(source.constData(), port);
                // A tick is 10 ms and a 'G' goes out every 50th tick, about every half second; the
                // loop ends when the server closes the connection, the connect failed, or stop is
                // set.
                for (int tick = 0; fd >= 0 && !stop && !peerClosed(fd); ++tick) {
                    if (tick % 50 == 0)
                        ::send(fd, "G", 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (fd >= 0)
                    ::close(fd);
                // Each ended attempt, cut, refused or stopped, counts once.
                ++cutOrRefused;
            }
        });
    }
    // Two seconds let the crowd fill the server before the console starts.
    QTest::qWait(2000);

    auto console = std::async(std::launch::async, [&] {
        QList<Reply> replies;
        for (int i = 0; i < Files; ++i) {
            replies.append(exchange(port, requestText("GET", "/f" + QByteArray::number(i) + ".cia"), -1,
                                    QHostAddress(u"127.0.0.2"_s)));
            // 250 ms between files spreads the 20 requests over about five seconds of crowding.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return replies;
    });
    int most = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { most = std::max(most, m_server->servedConnectionCount()); });
    sampler.start(1);
    const QList<Reply> replies = awaitServing(console);
    sampler.stop();
    // The count is read before stop is set, so connections ended by the shutdown are not counted.
    const int crowdEvents = cutOrRefused;
    stop = true;
    for (std::thread &thread : crowd)
        thread.join();

    // More than 18 ended attempts means the crowd's connections were cut or refused while the
    // console was served.
    QVERIFY(crowdEvents > Hosts); // the crowd was held back meanwhile
    QStringList failed;
    for (int i = 0; i < Files; ++i) {
        const Reply &reply = replies.at(i);
        // A missing status is reported as 0 next to the file's index.
        if (!reply.gotStatus || reply.status != 200 || reply.body != contents.at(i))
            failed.append(u"f%1 (%2)"_s.arg(i).arg(reply.gotStatus ? reply.status : 0));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u", ")));
    // fileRequested fired once per file, 20 in all, and the queue is empty.
    QCOMPARE(requested.count(), Files);
    QVERIFY(m_server->queuedFileNames().isEmpty());
    QVERIFY2(most <= int(HttpFileServer::MaxConnections), qPrintable(QString::number(most)));
}

void TestHttpFileServer::deletedBySlot_data()
{
    QTest::addColumn<bool>("nestedEventLoop");

    QTest::newRow("in the slot") << false;
    QTest::newRow("in an event loop the slot runs") << true;
}

void TestHttpFileServer::deletedBySlot()
{
    QFETCH(bool, nestedEventLoop);

    // The window may close, and free the server, while it shows the file.
    m_server->setQueue({m_files->writeFile(u"a.cia"_s, "bytes")});
    // Ownership leaves m_server, so cleanup resets an empty pointer instead of deleting the server
    // a second time.
    HttpFileServer *server = m_server.release();
    // From inside the slot for fileRequested, the server is deleted either at once or by a queued
    // call that the slot's own processEvents runs.
    connect(server, &HttpFileServer::fileRequested, server, [server, nestedEventLoop] {
        if (nestedEventLoop) {
            QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
        } else {
            delete server;
        }
    });
    // The spy is set up on the raw pointer before the request, so it records the single destroyed
    // emission.
    QSignalSpy destroyed(server, &QObject::destroyed);

    const quint16 port = server->port();
    auto future = std::async(std::launch::async, [port] {
        return exchange(port, requestText("GET", "/a.cia"));
    });
    // The client gets no status line, and the server was destroyed exactly once.
    QVERIFY(!awaitServing(future).gotStatus);
    QCOMPARE(destroyed.count(), 1);
}

void TestHttpFileServer::startFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("portInUse");
    QTest::addColumn<QString>("reason");

    // Each row gives an address, whether to reuse the running server's port, and a fragment the
    // error text must contain; the first row binds the same address and port as the running
    // server.
    QTest::newRow("port in use") << u"127.0.0.1"_s << true << u"地址已被使用"_s;
    QTest::newRow("no address") << u"3ds"_s << false << u"不是有效的 IPv4 地址"_s;
    QTest::newRow("bad address") << u"192.168.0.256"_s << false << u"不是有效的 IPv4 地址"_s;
    QTest::newRow("empty") << QString() << false << u"不是有效的 IPv4 地址"_s;
    // An IPv6 address is refused like a malformed one.
    QTest::newRow("IPv6") << u"::1"_s << false << u"不是有效的 IPv4 地址"_s;
    QTest::newRow("not this computer's")
        << u"192.0.2.1"_s << false << u"无法分配请求的地址"_s;
}

void TestHttpFileServer::startFailures()
{
    QFETCH(QString, address);
    QFETCH(bool, portInUse);
    QFETCH(QString, reason);

    HttpFileServer second;
    // The other rows use port 0, which leaves the address as the only cause of failure.
    const quint16 port = portInUse ? m_server->port() : 0;
    const Platform::Result<void> started = second.start(address, port);
    QVERIFY(!started);
    QVERIFY2(started.error().text.contains(reason), qPrintable(started.error().text));
    QVERIFY(!second.isActive());
    // setQueue and stop are called on the server that never started, and the first server, started
    // in init, must still answer the next request.
    second.setQueue({m_files->writeFile(u"a.cia"_s, "bytes")});
    second.stop();

    // The running server is untouched.
    verifyEmptyReply(request("GET", "/x.cia"), 200);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestHttpFileServer)
#include "tst_httpfileserver.moc"
