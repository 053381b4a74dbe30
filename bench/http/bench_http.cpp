// A 1 GiB queued file fetched with curl from the built-in file server,
// against nginx serving the same file on 127.0.0.1 in the same run. Prints
// the median time and throughput of each and the ratio of the times. Without
// nginx (or curl) the bench says so and skips that line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "install/HttpFileServer.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// curl's total time in seconds and the number of bytes it downloaded.
struct Fetch
{
    double seconds = 0;
    qint64 bytes = 0;
};

// Fills one 1 MiB block with xorshift steps from a fixed seed, then writes it again and again,
// cutting the last write short: 2.5 MiB is written as 1, 1 and 0.5 MiB. A failed open or short
// write returns false.
bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    for (qint64 written = 0; written < size; written += block.size()) {
        const qint64 part = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), part) != part)
            return false;
    }
    return true;
}

// Runs curl while this thread goes on serving events: the built-in server
// shows each request on its owner's thread before it answers.
std::optional<Fetch> fetchWithCurl(const QString &curl, const QString &url)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // -s silences curl, -o /dev/null throws the body away, and -w prints the total time and
    // downloaded size separated by one space.
    process.start(curl, {u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{time_total} %{size_download}"_s, url});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    loop.exec();
    // The output must split into exactly two fields and curl must exit with 0, or the fetch gives
    // no result.
    const QList<QByteArray> fields = process.readAllStandardOutput().split(' ');
    if (process.exitCode() != 0 || fields.size() != 2)
        return std::nullopt;
    return Fetch{fields.at(0).toDouble(), fields.at(1).toLongLong()};
}

// Binding port 0 on loopback makes the kernel pick a free port, which is read back before the
// socket closes; returns 0 if the bind or lookup fails.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// True when a TCP connect to the loopback port succeeds; start polls with it until nginx listens.
bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// nginx in the foreground with a configuration of its own in a private
// folder, serving one folder on a loopback port.
class Nginx
{
public:
    // Picks a port, writes the configuration, starts nginx with the work folder as prefix, then
    // checks every 20 ms for up to 10 s until the port accepts; it returns false if nginx stops
    // first or the time runs out.
    bool start(const QString &program, const QString &workFolder, const QString &root)
    {
        m_port = freeLoopbackPort();
        const QString config = QDir(workFolder).filePath(u"nginx.conf"_s);
        QFile file(config);
        if (m_port == 0 || !file.open(QIODevice::WriteOnly))
            return false;
        const QString temp = QDir(workFolder).filePath(u"temp"_s);
        QDir().mkpath(temp);
        // As root, nginx would hand its workers to "nobody", who cannot
        // read the private folder.
        const QString user = ::geteuid() == 0 ? u"user root;\n"_s : QString();
        // %1 is the work folder, %2 the port and %3 the served root; every temporary path points
        // into the work folder.
        file.write(QString(user + u"worker_processes 1;\ndaemon off;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                                  "events { worker_connections 64; }\n"
                                  "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                                  "  client_body_temp_path %1/temp;\n  proxy_temp_path %1/temp;\n"
                                  "  fastcgi_temp_path %1/temp;\n  uwsgi_temp_path %1/temp;\n  scgi_temp_path %1/temp;\n"
                                  "  server { listen 127.0.0.1:%2; root %3; }\n}\n"_s)
                       .arg(workFolder)
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
        file.close();
        m_process.start(program, {u"-p"_s, workFolder, u"-e"_s, QDir(workFolder).filePath(u"error.log"_s),
                                  u"-c"_s, config});
        if (!m_process.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!accepts(m_port)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Asks nginx to stop, waits up to 10 s, then kills it and waits again.
    ~Nginx()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Returns 0 for a zero time; 1 GiB in 2 s gives 512 MiB/s.
double mibPerSecond(qint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Optional arguments: file size in MiB and run count.
    const qint64 kSize = (argc > 1 ? std::max(1, atoi(argv[1])) : 1024) * 1024LL * 1024;
    const int kRuns = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty()) {
        std::printf("http: curl not found, nothing measured\n");
        return 0;
    }
    QString nginxProgram = QStandardPaths::findExecutable(u"nginx"_s);
    // The sbin folders are searched in case they are not on PATH.
    if (nginxProgram.isEmpty())
        nginxProgram = QStandardPaths::findExecutable(u"nginx"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s});

    QTemporaryDir work;
    const QString root = QDir(work.path()).filePath(u"www"_s);
    QDir().mkpath(root);
    const QString path = QDir(root).filePath(u"game.cia"_s);
    if (!work.isValid() || !writeFile(path, kSize)) {
        std::fprintf(stderr, "could not write the test file\n");
        return 1;
    }

    HttpFileServer server;
    // Port 0 lets the server pick its own port, read back for the URL.
    if (const Platform::Result<void> started = server.start(u"127.0.0.1"_s, 0); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().text));
        return 1;
    }
    const QString ownURL = u"http://127.0.0.1:%1/game.cia"_s.arg(server.port());

    Nginx nginx;
    const bool haveNginx = !nginxProgram.isEmpty() && nginx.start(nginxProgram, work.path(), root);
    const QString nginxURL = u"http://127.0.0.1:%1/game.cia"_s.arg(nginx.port());

    auto fetchOwn = [&] {
        // Since each queued file is served once, the queue is set again before every fetch.
        server.setQueue({path}); // each queued file is served once
        return fetchWithCurl(curl, ownURL);
    };
    // Warm the page cache and both servers.
    fetchOwn();
    if (haveNginx)
        fetchWithCurl(curl, nginxURL);

    std::vector<double> own;
    std::vector<double> other;
    // Each run fetches from the built-in server, then from nginx, one after the other.
    for (int run = 0; run < kRuns; ++run) {
        const std::optional<Fetch> mine = fetchOwn();
        // Any fetch that does not deliver exactly kSize bytes ends the program with 1.
        if (!mine || mine->bytes != kSize) {
            std::fprintf(stderr, "built-in server: incomplete fetch\n");
            return 1;
        }
        own.push_back(mine->seconds);
        if (!haveNginx)
            continue;
        const std::optional<Fetch> theirs = fetchWithCurl(curl, nginxURL);
        if (!theirs || theirs->bytes != kSize) {
            std::fprintf(stderr, "nginx: incomplete fetch\n");
            return 1;
        }
        other.push_back(theirs->seconds);
    }

    const double ownSeconds = BenchStats::median(own);
    std::printf("http: %lld MiB fetched by curl, median of %d runs\n", kSize / (1024 * 1024), kRuns);
    std::printf("  built-in server: %8.3f s  %8.1f MiB/s\n", ownSeconds, mibPerSecond(kSize, ownSeconds));
    if (!haveNginx) {
        std::printf("  nginx:           not found or did not start, skipped\n");
        return 0;
    }
    const double nginxSeconds = BenchStats::median(other);
    std::printf("  nginx:           %8.3f s  %8.1f MiB/s\n", nginxSeconds, mibPerSecond(kSize, nginxSeconds));
    std::printf("  ratio (built-in / nginx time): %.3f  (goal <= 1.1)\n", ownSeconds / nginxSeconds);
    return 0;
}
