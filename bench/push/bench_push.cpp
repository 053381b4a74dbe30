// A format B push of a 1 GiB file (generated in a temporary folder) to a
// console stand-in on 127.0.0.1 that reads as fast as it can, at 64, 256 and
// 512 KiB chunks, against a minimal sender in the same run: the same count,
// header and bytes, the whole file in one sendfile loop, no progress and no
// delivery checks beyond FBI's closing 0.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "install/FBITransfer.h"

#include "BenchStats.h"

using namespace Qt::Literals::StringLiterals;
using BenchStats::median;

namespace {

// 1 GiB, 2^30 bytes.
constexpr qint64 kFileSize = qint64(1) << 30;
constexpr int kRuns = 5;
// Each poll on either side waits at most 60 s.
constexpr int kPeerTimeoutMs = 60000;

// Polls, then receives, until count bytes have arrived; a timeout, an error or the peer closing
// (recv returning 0) gives false.
bool readExactly(int fd, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, kPeerTimeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(fd, data + done, size_t(count - done), 0);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// FBI 2.0.0 - 2.4.2 taking one file per connection as fast as it can.
class Console final
{
public:
    // Listens on a kernel-chosen loopback port with a backlog of 4 and reads the port back; any
    // failure aborts.
    Console()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~Console() { ::close(m_listener); }

    quint16 port() const { return m_port; }

    // Serves `sessions` connections on its own thread.
    std::thread serve(int sessions)
    {
        // The thread captures this, so the Console must outlive it; one 4 MiB buffer is reused by
        // every session.
        return std::thread([this, sessions] {
            std::vector<char> buffer(4 << 20);
            for (int i = 0; i < sessions; ++i)
                session(buffer);
        });
    }

    bool failed() const { return m_failed; }

private:
    // Waits up to 60 s for a connection, reads the 4-byte count, answers one byte, reads the
    // 8-byte big-endian size, takes and drops that many bytes, sends a 0 byte, stops writing and
    // drains until the sender closes; any failure sets m_failed.
    void session(std::vector<char> &buffer)
    {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kPeerTimeoutMs) <= 0) {
            m_failed = true;
            return;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        char header[8];
        bool ok = readExactly(fd, header, 4) && ::send(fd, "\x01", 1, MSG_NOSIGNAL) == 1
                  && readExactly(fd, header, 8);
        qint64 left = ok ? qint64(qFromBigEndian<quint64>(header)) : 0;
        while (ok && left > 0) {
            // Each recv asks for at most the buffer size or what is left.
            const ssize_t n = ::recv(fd, buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))), 0);
            ok = n > 0;
            left -= n;
        }
        ok = ok && ::send(fd, "\0", 1, MSG_NOSIGNAL) == 1;
        ::shutdown(fd, SHUT_WR);
        // Draining until the sender closes keeps the close from coming before the sender has read
        // the closing 0.
        while (ok && ::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
        }
        ::close(fd);
        if (!ok)
            m_failed = true;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    // Atomic because the peer thread sets it and main reads it after the join.
    std::atomic<bool> m_failed = false;
};

// The window's part of a run without the window: events are pumped.
class Observer final : public Install::FBITransferObserver
{
public:
    void log(const QString &) override {}
    void pumpEvents() override { QCoreApplication::processEvents(); }
};

// Sets up a format B push with the chunk size in bufKB, times the whole run of one file, and
// aborts unless the result is exactly one true.
double pushWithTransfer(const QString &path, quint16 port, quint16 chunkKiB)
{
    Observer observer;
    Install::FBITransfer transfer(observer);
    Install::FBITransferSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = port;
    settings.bufKB = chunkKiB;
    settings.format = Install::FBIWireFormat::B;
    const auto start = BenchStats::Clock::now();
    const QList<bool> sent = transfer.run(settings, {path});
    const double ms = BenchStats::msSince(start);
    if (sent != QList<bool>{true})
        qFatal("the push did not go through");
    return ms;
}

// Times connect and open too: sends a count of 1 as 4 big-endian bytes, waits for one byte, sends
// the 8-byte size, runs sendfile until the offset reaches the end, and then expects a 0 byte.
double pushMinimal(const QString &path, quint16 port)
{
    const auto start = BenchStats::Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    char header[8];
    qToBigEndian(quint32(1), header);
    bool ok = file >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
              && ::send(fd, header, 4, MSG_NOSIGNAL) == 4 && readExactly(fd, header, 1);
    qToBigEndian(quint64(kFileSize), header);
    ok = ok && ::send(fd, header, 8, MSG_NOSIGNAL) == 8;
    off_t offset = 0;
    while (ok && offset < kFileSize)
        ok = ::sendfile(fd, file, &offset, size_t(kFileSize - offset)) > 0;
    ok = ok && readExactly(fd, header, 1) && header[0] == 0;
    ::close(fd);
    if (file >= 0)
        ::close(file);
    if (!ok)
        qFatal("the minimal push did not go through");
    return BenchStats::msSince(start);
}

double mibPerSecond(double ms)
{
    // 1 GiB in 2000 ms gives 512 MiB/s.
    return double(kFileSize) / 1048576.0 / (ms / 1000.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"push.cia"_s);
    {
        // Real bytes, not a sparse file: a hole reads as zeros without the
        // page cache that both senders take the file from.
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
            qFatal("cannot make the 1 GiB file");
        QByteArray block(4 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + i / 4093) & 0xFF);
        for (qint64 written = 0; written < kFileSize; written += block.size()) {
            // The first byte of each 4 MiB block holds the block's index, 0 to 255 for 1 GiB, so
            // no two blocks are alike.
            block[0] = char(written >> 22);
            if (file.write(block) != block.size())
                qFatal("cannot make the 1 GiB file");
        }
    }

    const std::vector<quint16> chunks{64, 256, 512};
    Console console;
    // 3 chunk sizes x 5 runs x 2 senders + 1 warm-up = 31 sessions; the count must match the
    // pushes made, or the peer waits out its timeout on a missing one.
    std::thread peer = console.serve(int(chunks.size()) * kRuns * 2 + 1);
    pushMinimal(path, console.port()); // warms the page cache and the loopback

    std::printf("format B push of 1 GiB to 127.0.0.1, median of %d runs\n", kRuns);
    std::printf("%-10s %14s %14s %8s\n", "chunk", "push MiB/s", "minimal MiB/s", "ratio");
    for (const quint16 chunk : chunks) {
        std::vector<double> ours;
        std::vector<double> minimal;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(pushWithTransfer(path, console.port(), chunk));
            minimal.push_back(pushMinimal(path, console.port()));
        }
        const double oursMs = median(ours);
        const double minimalMs = median(minimal);
        std::printf("%-10s %14.0f %14.0f %8.2f\n", qPrintable(QString::number(chunk) + u" KiB"_s),
                    mibPerSecond(oursMs), mibPerSecond(minimalMs), oursMs / minimalMs);
    }
    // Joined before failed() is read, so every session has finished.
    peer.join();
    return console.failed() ? 1 : 0;
}
