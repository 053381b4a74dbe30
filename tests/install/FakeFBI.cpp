#include "install/FakeFBI.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int PeerTimeoutMs = 15000;
// No test sends more than this; a larger announced size is a wrong header.
constexpr qint64 MaxRead = qint64(64) << 20;

bool waitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

} // namespace

FakeFBI::FakeFBI()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        fail(u"listener: errno %1"_s.arg(errno));
        return;
    }
    m_port = ntohs(address.sin_port);
}

FakeFBI::~FakeFBI()
{
    finish();
    closeFd(m_listener);
}

quint16 FakeFBI::closedPort()
{
    quint16 port = 0;
    {
        FakeFBI probe;
        port = probe.port();
    }
    return port;
}

void FakeFBI::start(std::function<void(FakeFBI &)> script)
{
    m_thread = std::thread([this, script = std::move(script)] { script(*this); });
}

void FakeFBI::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FakeFBI::setReceiveBuffer(int bytes)
{
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int FakeFBI::accept()
{
    if (!waitReadable(m_listener, PeerTimeoutMs)) {
        fail(u"no connection came"_s);
        return -1;
    }
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        fail(u"accept: errno %1"_s.arg(errno));
    return fd;
}

bool FakeFBI::noFurtherConnection(int waitMs)
{
    return !waitReadable(m_listener, waitMs);
}

QByteArray FakeFBI::readExactly(int fd, qint64 count)
{
    if (count < 0 || count > MaxRead) {
        fail(u"implausible length %1"_s.arg(count));
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        if (!waitReadable(fd, PeerTimeoutMs)) {
            fail(u"read timed out after %1 of %2 bytes"_s.arg(done).arg(count));
            return bytes.left(done);
        }
        const ssize_t n = ::recv(fd, bytes.data() + done, size_t(count - done), 0);
        if (n <= 0)
            return bytes.left(done); // the caller sees the short read
        done += n;
    }
    return bytes;
}

quint64 FakeFBI::readBigEndian(int fd, int width, bool *ok)
{
    const QByteArray bytes = readExactly(fd, width);
    *ok = bytes.size() == width;
    quint64 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

FakeFBI::FormatAFile FakeFBI::receiveFormatAFile()
{
    FormatAFile file;
    const int fd = accept();
    bool ok = false;
    file.header = readBigEndian(fd, 8, &ok);
    file.bytes = readToEnd(fd, &file.clean);
    closeFd(fd);
    return file;
}

QByteArray FakeFBI::readToEnd(int fd, bool *clean, int pauseEveryKiBUs)
{
    QByteArray bytes;
    char buffer[1024];
    *clean = false;
    for (;;) {
        if (!waitReadable(fd, PeerTimeoutMs))
            return bytes;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return bytes;
        if (n == 0) {
            *clean = true;
            return bytes;
        }
        bytes.append(buffer, n);
        if (bytes.size() > MaxRead)
            return bytes;
        if (pauseEveryKiBUs > 0)
            ::usleep(useconds_t(pauseEveryKiBUs));
    }
}

bool FakeFBI::sendBytes(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

void FakeFBI::closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}
