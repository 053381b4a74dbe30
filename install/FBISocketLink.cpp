#include "install/FBISocketLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h> // glibc's tcp_info ends before tcpi_data_segs_out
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
// An acknowledgement's time is worked out from the kernel's clock ticks,
// each a few milliseconds; one later by less than this is the same one. A
// question's answer comes a third of the silence bound after the ACK
// before it, far later.
constexpr auto AckTimeJitter = std::chrono::milliseconds(50);
// Shares of the silence bound: the silence before a question counts, and
// the least and most a question waits for its answer.
constexpr int LateQuestionShare = 3;
constexpr int LeastAnswerWaitShare = 120;
constexpr int MostAnswerWaitShare = 12;
// How unlikely a run of lost questions must be, at the loss the link has
// shown, before it counts as the peer gone.
constexpr double ChanceOfLostRun = 1e-4;
// TCP_CLOSE of the kernel's socket states, which linux/tcp.h leaves out.
constexpr quint8 TcpStateClosed = 7;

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

bool FBISocketLink::fail(int errorCode, const QString &text)
{
    m_error = text.isEmpty() ? Platform::systemError(errorCode) : Platform::Error{QString(), errorCode, text};
    return false;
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
        return fail(ETIMEDOUT);
    case WaitResult::Aborted:
        return fail(ECANCELED);
    case WaitResult::Error:
        return fail(errno);
    case WaitResult::PeerGone:
        return false;
    }
    return false;
}

PeerSilence::PeerSilence(std::chrono::milliseconds bound)
    : m_bound(bound)
{
}

void PeerSilence::reset()
{
    m_seen = false;
    m_unanswered.clear();
    m_pending = 0;
    m_asked = 0;
    m_lost = 0;
    m_retransmissionsAtAck = 0;
    m_segmentsAtAck = 0;
}

std::chrono::milliseconds PeerSilence::answerWait(const TcpSample &sample) const
{
    // Twice the kernel's own time-out before it asks again.
    const std::chrono::milliseconds twiceTimeout((qint64(sample.rttUs) + 4 * qint64(sample.rttVarUs)) * 2 / 1000);
    return std::clamp(twiceTimeout, m_bound / LeastAnswerWaitShare, m_bound / MostAnswerWaitShare);
}

double PeerSilence::questionLoss() const
{
    // A few questions say little: one loss more than seen, over one
    // question more, leans to the lossy side, where a live peer is safe.
    double loss = m_lost > 0 ? double(m_lost + 1) / double(m_asked + 1) : 0.0;
    // Data segments lost (one way) also say how likely a question or its
    // answer is lost (either way).
    if (m_segmentsAtAck > 0 && m_retransmissionsAtAck > 0) {
        const double oneWay = std::min(1.0, double(m_retransmissionsAtAck) / double(m_segmentsAtAck));
        loss = std::max(loss, 1.0 - (1.0 - oneWay) * (1.0 - oneWay));
    }
    return loss;
}

int PeerSilence::unansweredToBeGone() const
{
    const double loss = questionLoss();
    if (loss <= 0.0)
        return LeastUnansweredToBeGone;
    if (loss >= 1.0)
        return MostUnansweredToBeGone;
    const double run = std::ceil(std::log(ChanceOfLostRun) / std::log(loss));
    return int(std::clamp(run, double(LeastUnansweredToBeGone), double(MostUnansweredToBeGone)));
}

bool PeerSilence::gone(const TcpSample &sample)
{
    const Clock::time_point ackAt = sample.at - std::chrono::milliseconds(sample.lastAckAgoMs);
    // One reading may show several retransmissions (a burst, or a while
    // unread): they are one question, asked then.
    const bool asked = m_seen && sample.inFlight
                       && (sample.totalRetransmissions != m_totalRetransmissions || sample.probes > m_probes);
    m_totalRetransmissions = sample.totalRetransmissions;
    m_probes = sample.probes;
    if (!m_seen || ackAt > m_lastAckAt + AckTimeJitter) {
        // What this reading shows asked may have gone before the ACK: it
        // counts as answered. Every question since the ACK before had been
        // asked again, so it was lost on the way, not to a peer gone.
        const quint32 questions = m_pending + (asked ? 1 : 0);
        if (questions > 0) {
            m_asked += questions;
            m_lost += questions - 1;
        }
        m_pending = 0;
        m_retransmissionsAtAck = sample.totalRetransmissions;
        m_segmentsAtAck = sample.dataSegmentsOut;
        m_seen = true;
        m_lastAckAt = ackAt;
        m_unanswered.clear();
        return false;
    }
    if (!sample.inFlight) {
        m_unanswered.clear(); // nothing asked: keepalive's part
        m_pending = 0;
        return false;
    }
    if (asked)
        ++m_pending;
    const auto silence = sample.at - m_lastAckAt;
    if (asked && silence >= m_bound / LateQuestionShare)
        m_unanswered.push_back(sample.at);
    // What the link has shown before this silence: the questions in it may
    // be lost or unanswerable, no one can tell yet.
    const size_t needed = size_t(unansweredToBeGone());
    if (silence < m_bound || m_unanswered.size() < needed)
        return false;
    return sample.at - m_unanswered[needed - 1] >= answerWait(sample);
}

void FBISocketLink::setSilenceBound(int ms)
{
    m_silenceBoundMs = ms;
    m_silence.setBound(std::chrono::milliseconds(ms));
}

// Keepalive does not run while bytes wait for their acknowledgement, and
// the system's own limit takes a quarter of an hour.
bool FBISocketLink::peerGone()
{
    if (m_silenceBoundMs <= 0 || m_fd < 0)
        return false;
    // The time first: read after TCP_INFO, a delay in between would place
    // the last ACK later than it came, as if a new one had come.
    TcpSample sample;
    sample.at = now();
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    int unacknowledged = 0;
    sample.lastAckAgoMs = info.tcpi_last_ack_recv;
    sample.totalRetransmissions = info.tcpi_total_retrans;
    sample.probes = info.tcpi_probes;
    sample.rttUs = info.tcpi_rtt;
    sample.rttVarUs = info.tcpi_rttvar;
    sample.dataSegmentsOut = info.tcpi_data_segs_out;
    sample.inFlight = ::ioctl(m_fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0;
    if (!m_silence.gone(sample))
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
    m_silence.reset();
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

int FBISocketLink::SendFile(int fileFd, qint64 offset, int len)
{
    if (m_fd < 0) {
        fail(ENOTCONN);
        return -1;
    }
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
                return -1;
            continue;
        }
        fail(error);
        return -1;
    }
    return sent;
}

bool FBISocketLink::waitDelivered(int timeoutMs)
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
            return true;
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
                                && info.tcpi_state == TcpStateClosed;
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
            return false;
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

bool FBISocketLink::waitPeerClosed(int timeoutMs)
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
            return false;
        const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0)
            return true;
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
