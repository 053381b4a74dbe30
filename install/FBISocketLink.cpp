#include "install/FBISocketLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/QuietSignal.h"
#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

// Short enough that the window stays responsive while a wait lasts.
constexpr int WaitSliceMs = 50;
// What a graceful close reads and throws away at most while it waits for
// the peer to take the last bytes.
constexpr int DrainLimitBytes = 1 << 20;
// An acknowledgement's time is read to the millisecond from the kernel's
// clock ticks; a later one by less than this is the same one.
constexpr auto AckTimeJitter = std::chrono::milliseconds(10);
// A peer that misses one answer may have lost it on the way.
constexpr quint32 UnansweredToBeGone = 2;
// Right after a probe goes out it is unanswered for a round trip even from
// a live peer that lost the one before: the count has to stay this share of
// the silence bound before the peer counts as gone.
constexpr int UnansweredHoldShare = 12;

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

} // namespace

quint64 HostToNet64(quint64 value)
{
    quint64 result = 0;
    auto *bytes = reinterpret_cast<unsigned char *>(&result);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
    return result;
}

QString socketCreationFailedMessage(int errorCode)
{
    return u"套接字建立失败;ErrorCode:%1"_s.arg(errorCode);
}

FBISocketLink::FBISocketLink() = default;

FBISocketLink::~FBISocketLink()
{
    m_pump = nullptr; // whoever set it may be half destroyed already
    CloseFBISocket();
}

void FBISocketLink::pump()
{
    if (m_pump)
        m_pump();
}

const Platform::Error &FBISocketLink::fail(int errorCode, const QString &text)
{
    m_error = text.isEmpty() ? Platform::systemError(errorCode) : Platform::Error{QString(), errorCode, text};
    return m_error;
}

qint64 FBISocketLink::msUntil(Clock::time_point deadline) const
{
    const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now()).count();
    return std::max<qint64>(left, 0);
}

void FBISocketLink::setKeepAlive(int idleSeconds, int intervalSeconds, int probes)
{
    m_keepAliveIdleSeconds = idleSeconds;
    m_keepAliveIntervalSeconds = intervalSeconds;
    m_keepAliveProbes = probes;
}

FBISocketLink::WaitResult FBISocketLink::waitFor(short events, int timeoutMs)
{
    const int fd = m_fd;
    const quint64 abortCount = m_abortCount;
    const auto deadline = now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int slice = WaitSliceMs;
        if (timeoutMs > 0) {
            const qint64 left = msUntil(deadline);
            if (left <= 0)
                return WaitResult::TimedOut;
            slice = int(std::min<qint64>(slice, left));
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, slice);
        if (ready > 0)
            return WaitResult::Ready; // errors and hang-ups show in the call that follows
        if (ready < 0 && errno != EINTR)
            return WaitResult::Error;
        if (peerGone())
            return WaitResult::PeerGone;
        pump();
        if (m_abortCount != abortCount || m_fd != fd)
            return WaitResult::Aborted;
    }
}

bool FBISocketLink::waitReady(short events, int timeoutMs)
{
    switch (waitFor(events, timeoutMs)) {
    case WaitResult::Ready:
        return true;
    case WaitResult::TimedOut:
        fail(ETIMEDOUT);
        return false;
    case WaitResult::Aborted:
        fail(ECANCELED);
        return false;
    case WaitResult::Error:
        fail(errno);
        return false;
    case WaitResult::PeerGone:
        return false;
    }
    return false;
}

// Keepalive does not run while bytes wait for their acknowledgement, so a
// console that has left the network mid-file is told from one that only
// stopped reading by what TCP asks of it: the retransmissions of unanswered
// bytes and the probes of a closed window. A console whose user takes his
// time answers every probe of its closed window, however long; one that has
// gone answers nothing. The time since the last acknowledgement alone says
// nothing, as the probes of a closed window back off to two minutes apart.
bool FBISocketLink::peerGone()
{
    if (m_silenceBoundMs <= 0 || m_fd < 0)
        return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // What was retransmitted before the latest acknowledgement was answered.
    const Clock::time_point ackAt = Clock::now() - std::chrono::milliseconds(info.tcpi_last_ack_recv);
    if (ackAt > m_lastAckAt + AckTimeJitter) {
        m_lastAckAt = ackAt;
        m_retransmissionsAtAck = info.tcpi_total_retrans;
    }
    // The kernel counts the unanswered probes itself and clears the count
    // at every acknowledgement.
    const quint32 unanswered = quint32(info.tcpi_probes) + (info.tcpi_total_retrans - m_retransmissionsAtAck);
    int unacknowledged = 0;
    if (info.tcpi_last_ack_recv < quint32(m_silenceBoundMs) || unanswered < UnansweredToBeGone
        || ::ioctl(m_fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) { // nothing in flight: keepalive's part
        m_unansweredSince.reset();
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (!m_unansweredSince)
        m_unansweredSince = now;
    if (now - *m_unansweredSince < std::chrono::milliseconds(m_silenceBoundMs / UnansweredHoldShare))
        return false;
    resetConnection();
    fail(ETIMEDOUT);
    return true;
}

void FBISocketLink::resetConnection()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

bool FBISocketLink::ConnectFBI(const QByteArray &ip, quint16 port, int refusedRetryMs)
{
    CloseFBISocket();
    if (m_log)
        m_log(u"正在进行连接FBI客户端的准备工作..."_s);
    const quint64 abortCount = m_abortCount;
    const auto deadline = now() + std::chrono::milliseconds(refusedRetryMs);
    for (;;) {
        if (connectOnce(ip, port))
            return true;
        if (m_error.code != ECONNREFUSED || refusedRetryMs <= 0)
            return false;
        const qint64 left = msUntil(deadline);
        if (left <= 0)
            return false;
        pause(int(std::min<qint64>(RefusedRetryIntervalMs, left)));
        if (m_abortCount != abortCount) {
            fail(ECANCELED);
            return false;
        }
    }
}

bool FBISocketLink::connectOnce(const QByteArray &ip, quint16 port)
{
    m_error = Platform::Error();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        const int code = errno;
        fail(code);
        if (m_message)
            m_message(socketCreationFailedMessage(code));
        return false;
    }
    m_fd = fd;
    const quint64 abortCount = m_abortCount;
    pump();
    if (m_abortCount != abortCount || m_fd != fd) {
        fail(ECANCELED);
        return false;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Strict dotted quad: a text of three numbers is not an address here.
    if (::inet_pton(AF_INET, ip.constData(), &address.sin_addr) != 1) {
        fail(EINVAL);
        CloseFBISocket();
        return false;
    }

    // Non-blocking from here on: every wait is a poll in slices, so it can be
    // bounded and aborted, and sendfile() never blocks the window thread.
    if (!setNonBlocking(fd, true)) {
        fail(errno);
        CloseFBISocket();
        return false;
    }
    int code = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        code = errno;
        if (code == EINPROGRESS || code == EINTR) {
            switch (waitFor(POLLOUT, m_connectTimeoutMs)) {
            case WaitResult::Ready: {
                socklen_t length = sizeof code;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
                    code = errno;
                break;
            }
            case WaitResult::TimedOut:
                fail(ETIMEDOUT);
                CloseFBISocket();
                return false;
            case WaitResult::Aborted:
                fail(ECANCELED);
                return false;
            case WaitResult::Error:
                code = errno;
                break;
            case WaitResult::PeerGone: // nothing is in flight before the connect
                return false;
            }
        }
    }
    if (code != 0) {
        fail(code);
        CloseFBISocket();
        return false;
    }
    // The system's own buffers and lingering close stay: zero buffers would
    // throttle the transfer, and a zero linger would reset the connection
    // at close and drop the tail of a file. What the console has taken is
    // read from the send queue instead (waitDelivered).
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &m_keepAliveIdleSeconds, sizeof m_keepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &m_keepAliveIntervalSeconds, sizeof m_keepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_keepAliveProbes, sizeof m_keepAliveProbes);
    m_lastAckAt = Clock::time_point();
    m_retransmissionsAtAck = 0;
    m_unansweredSince.reset();
    return true;
}

int FBISocketLink::SendData(const char *data, int len)
{
    if (m_fd < 0) {
        fail(ENOTCONN);
        return -1;
    }
    if (len <= 0)
        return 0;
    int sent = 0;
    while (sent < len) {
        if (!waitReady(POLLOUT, 0))
            return -1;
        const ssize_t n = ::send(m_fd, data + sent, size_t(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            fail(errno);
            return -1;
        }
        sent += int(n);
    }
    return sent;
}

Platform::Result<int> FBISocketLink::SendFile(int fileFd, qint64 offset, int len)
{
    if (m_fd < 0)
        return fail(ENOTCONN);
    off_t position = off_t(offset);
    int sent = 0;
    // sendfile() has no MSG_NOSIGNAL: a peer's reset would raise SIGPIPE
    // and end the program instead of failing the call with EPIPE.
    static const bool quiet = Platform::quietSignal(SIGPIPE);
    Q_UNUSED(quiet);
    while (sent < len) {
        const ssize_t n = ::sendfile(m_fd, fileFd, &position, size_t(len - sent));
        const int error = errno;
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n == 0)
            return sent; // the file ended first
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            if (!waitReady(POLLOUT, 0))
                return m_error;
            continue;
        }
        return fail(error);
    }
    return sent;
}

Platform::Result<void> FBISocketLink::waitDelivered(int timeoutMs)
{
    if (m_fd < 0)
        return fail(ENOTCONN);
    const int fd = m_fd;
    const quint64 abortCount = m_abortCount;
    const auto deadline = now() + std::chrono::milliseconds(timeoutMs);
    // The queue of a healthy link drains in a few milliseconds: short
    // slices first, so a fast link is not held up by the slice length.
    int slice = 1;
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
            return fail(errno);
        if (unacknowledged == 0)
            return {};
        if (timeoutMs > 0) {
            const qint64 left = msUntil(deadline);
            if (left <= 0)
                return fail(ETIMEDOUT);
            slice = int(std::min<qint64>(slice, left));
        }
        // Only errors and hang-ups wake this poll; what is left unacknowledged
        // after a reset stays so for good. A hang-up alone is the peer's end
        // of stream, after which the last acknowledgements may still come.
        pollfd entry{fd, 0, 0};
        if (::poll(&entry, 1, slice) > 0) {
            tcp_info info{};
            socklen_t infoLength = sizeof info;
            // Closed for good (a reset, or both ends done): only what is
            // acknowledged by now ever will be.
            const bool closed = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0
                                && info.tcpi_state == TCP_CLOSE;
            if (closed && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0)
                continue;
            if ((entry.revents & (POLLERR | POLLNVAL)) || closed) {
                int code = 0;
                socklen_t length = sizeof code;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
                return fail(code != 0 ? code : ECONNRESET);
            }
            ::poll(nullptr, 0, slice);
        }
        if (peerGone())
            return m_error;
        slice = std::min(slice * 2, WaitSliceMs);
        pump();
        if (m_abortCount != abortCount || m_fd != fd)
            return fail(ECANCELED);
    }
}

qint64 FBISocketLink::unacknowledged() const
{
    int bytes = 0;
    if (m_fd < 0 || ::ioctl(m_fd, SIOCOUTQ, &bytes) != 0)
        return -1;
    return bytes;
}

void FBISocketLink::shutdownSend()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

Platform::Result<void> FBISocketLink::waitPeerClosed(int timeoutMs)
{
    if (m_fd < 0)
        return fail(ENOTCONN);
    char sink[4096];
    const auto deadline = now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = 0;
        if (timeoutMs > 0) {
            const qint64 left = msUntil(deadline);
            if (left <= 0)
                return fail(ETIMEDOUT);
            wait = int(left);
        }
        if (!waitReady(POLLIN, wait))
            return m_error;
        const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0)
            return {};
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return fail(errno);
    }
}

int FBISocketLink::RecvData(char *data, int len)
{
    if (m_fd < 0) {
        fail(ENOTCONN);
        return -1;
    }
    if (len <= 0)
        return 0;
    for (;;) {
        if (!waitReady(POLLIN, m_receiveTimeoutMs))
            return -1;
        const ssize_t n = ::recv(m_fd, data, size_t(len), MSG_DONTWAIT);
        if (n > 0)
            return int(n);
        if (n == 0) {
            fail(0, u"对方已结束连接"_s);
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        fail(errno);
        return -1;
    }
}

void FBISocketLink::CloseFBISocket()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    const quint64 abortCount = m_abortCount;
    // Bytes arriving after close() make the kernel reset the connection and
    // drop whatever it has not yet delivered. So only the sending side is
    // shut here, and the socket stays open, reading and discarding, until
    // the peer has acknowledged every byte and the FIN, or has closed.
    ::shutdown(fd, SHUT_WR);
    const auto deadline = now() + std::chrono::milliseconds(CloseTimeoutMs);
    char sink[4096];
    int drained = 0;
    for (;;) {
        bool peerClosed = false;
        while (drained < DrainLimitBytes) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n <= 0) {
                peerClosed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                break;
            }
            drained += int(n);
        }
        int unacknowledged = 0;
        if (peerClosed || ::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0
            || drained >= DrainLimitBytes)
            break;
        const qint64 left = msUntil(deadline);
        if (left <= 0)
            break;
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, int(std::min<qint64>(WaitSliceMs, left)));
        pump();
        if (m_abortCount != abortCount || m_fd != fd)
            return; // Abort has reset and closed it meanwhile
    }
    m_fd = -1;
    ::close(fd);
}

void FBISocketLink::abort()
{
    ++m_abortCount;
    resetConnection();
}

void FBISocketLink::pause(int ms)
{
    const quint64 abortCount = m_abortCount;
    const auto deadline = now() + std::chrono::milliseconds(ms);
    for (;;) {
        const qint64 left = msUntil(deadline);
        if (left <= 0 || m_abortCount != abortCount)
            return;
        ::poll(nullptr, 0, int(std::min<qint64>(WaitSliceMs, left)));
        pump();
    }
}

} // namespace Install
