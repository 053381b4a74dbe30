#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/Result.h"

// The TCP link every install window keeps to FBI on the 3DS.
//
// A link is used on one thread, the window thread. Its waits (connect,
// send, receive, the pause before a close) poll in short slices and run the
// event pump between them, so the window still repaints and its buttons
// work; a button handler that calls abort() ends the wait at once. Waits
// for the console itself have no bound of their own: FBI may be asking its
// user. A console that has left the network ends them all the same: TCP
// keepalive finds it while nothing is in flight, and with bytes in flight
// it is one that has answered none of the retransmissions and window
// probes for the silence bound.
namespace Install {

// The value whose bytes in memory are its big-endian form.
quint64 HostToNet64(quint64 value);

// "套接字建立失败;ErrorCode:<code>", shown when no socket can be created.
QString socketCreationFailedMessage(int errorCode);

class FBISocketLink final
{
public:
    using EventPump = std::function<void()>;
    using TextSink = std::function<void(const QString &)>;
    using Clock = std::chrono::steady_clock;
    using TimeSource = std::function<Clock::time_point()>;

    static constexpr int DefaultConnectTimeoutMs = 10000;
    // How long a close waits for the peer to acknowledge the last bytes.
    static constexpr int CloseTimeoutMs = 10000;
    // Between the attempts of a connect that retries refusals.
    static constexpr int RefusedRetryIntervalMs = 500;
    // TCP keepalive: a console that has left the network (no reset ever
    // comes) is noticed within a minute while nothing is in flight; one
    // whose user takes his time still answers the probes.
    static constexpr int DefaultKeepAliveIdleSeconds = 20;
    static constexpr int DefaultKeepAliveIntervalSeconds = 5;
    static constexpr int DefaultKeepAliveProbes = 8;
    // Keepalive does not run while bytes wait for their acknowledgement, and
    // the system's own retransmission limit takes a quarter of an hour.
    static constexpr int DefaultSilenceBoundMs = 60000;

    FBISocketLink();
    ~FBISocketLink(); // closes an open connection gracefully
    FBISocketLink(const FBISocketLink &) = delete;
    FBISocketLink &operator=(const FBISocketLink &) = delete;

    // Run between the slices of every wait and once just before a connect.
    void setEventPump(EventPump pump) { m_pump = std::move(pump); }
    // Receives the link's own log texts (without time stamp).
    void setLogSink(TextSink sink) { m_log = std::move(sink); }
    const TextSink &logSink() const { return m_log; }
    // Receives the text of a plain message box (failed socket creation).
    void setMessageSink(TextSink sink) { m_message = std::move(sink); }

    // 0 means no bound: the wait lasts until the system gives up or abort().
    // A send waits for the console without a bound.
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setReceiveTimeout(int ms) { m_receiveTimeoutMs = ms; }
    // Applies to the connections opened from then on.
    void setKeepAlive(int idleSeconds, int intervalSeconds, int probes);
    // How long a peer may leave unanswered what is asked of it while bytes
    // are in flight before the connection counts as gone; 0: no bound.
    void setSilenceBound(int ms) { m_silenceBoundMs = ms; }
    // The clock every bound above is measured with (steady_clock by default).
    void setTimeSource(TimeSource now) { m_now = std::move(now); }

    // Logs "正在进行连接FBI客户端的准备工作...", then connects. An open
    // connection is closed first. On failure no socket stays open. A refused
    // connect is tried again every RefusedRetryIntervalMs for up to
    // `refusedRetryMs` (FBI closes its listener while it installs a file).
    bool ConnectFBI(const QByteArray &ip, quint16 port, int refusedRetryMs = 0);

    // Sends all len bytes. Returns len, 0 for len 0, -1 on failure (what part
    // of the bytes went is then unknown to the caller, as with a reset).
    int SendData(const char *data, int len);
    // Sends len bytes of the open file `fileFd` from `offset` without
    // copying them through this process: the count sent, fewer than len
    // when the file ends first.
    Platform::Result<int> SendFile(int fileFd, qint64 offset, int len);
    // Receives up to len bytes: the count, 0 when the peer closed, -1 on
    // failure or when no connection is open.
    int RecvData(char *data, int len);

    // A send returns once the kernel holds the bytes. This waits until the
    // peer has acknowledged every byte sent, pumping events; it fails when
    // the connection breaks, the wait is aborted or `timeoutMs` (> 0) passes.
    Platform::Result<void> waitDelivered(int timeoutMs = 0);
    // Bytes sent that the peer has not acknowledged yet; -1 without a
    // connection.
    qint64 unacknowledged() const;
    // Ends the sending side (the peer reads the end of the stream).
    void shutdownSend();
    // Waits for the peer to end the connection cleanly (end of stream, not
    // a reset); fails on a reset, a keepalive failure, abort() or when
    // `timeoutMs` (> 0; 0 waits as long as the peer lives) passes. Bytes the
    // peer sends meanwhile are read and thrown away.
    Platform::Result<void> waitPeerClosed(int timeoutMs = 0);

    // Graceful close: returns once the peer has acknowledged every byte sent
    // (or closed, or the close time-out passed), pumping events meanwhile,
    // so nothing sent is lost to a reset. Safe to call again or without a
    // connection.
    void CloseFBISocket();
    // Ends the connection at once with a reset, dropping unsent data. A wait
    // in progress on this link fails with ECANCELED.
    void abort();

    // Waits ms milliseconds, pumping events; ends early on abort().
    void pause(int ms);

    bool isOpen() const { return m_fd >= 0; }
    // Why the latest failed call failed, for the calls whose results say
    // only that (ConnectFBI, SendData, RecvData); the others return it too.
    // The code is the system's, or ECANCELED (abort()), ETIMEDOUT (a bound
    // passed, or the peer left with bytes in flight), EINVAL (the address
    // is no dotted IPv4 address), ENOTCONN (no connection open), 0 (the
    // peer ended the stream).
    const Platform::Error &lastError() const { return m_error; }

private:
    enum class WaitResult { Ready, TimedOut, Aborted, Error, PeerGone };
    bool connectOnce(const QByteArray &ip, quint16 port);
    WaitResult waitFor(short events, int timeoutMs);
    // waitFor() with every outcome but Ready recorded as the failure.
    bool waitReady(short events, int timeoutMs);
    // Records the failure; `text` in place of the system's reason.
    const Platform::Error &fail(int errorCode, const QString &text = QString());
    // Whether the peer has left the network with bytes in flight; if so the
    // connection is reset and the failure recorded.
    bool peerGone();
    // Closes the socket with a reset, dropping what is unsent.
    void resetConnection();
    void pump();
    Clock::time_point now() const { return m_now ? m_now() : Clock::now(); }
    // Milliseconds until `deadline`, at least 0.
    qint64 msUntil(Clock::time_point deadline) const;

    int m_fd = -1;
    quint64 m_abortCount = 0;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_receiveTimeoutMs = 0;
    int m_keepAliveIdleSeconds = DefaultKeepAliveIdleSeconds;
    int m_keepAliveIntervalSeconds = DefaultKeepAliveIntervalSeconds;
    int m_keepAliveProbes = DefaultKeepAliveProbes;
    int m_silenceBoundMs = DefaultSilenceBoundMs;
    // When the peer's latest acknowledgement came, as last seen, and the
    // connection's retransmission count then.
    Clock::time_point m_lastAckAt;
    quint32 m_retransmissionsAtAck = 0;
    // Since when the peer has left enough probes and retransmissions
    // unanswered, while it does.
    std::optional<Clock::time_point> m_unansweredSince;
    TimeSource m_now;
    Platform::Error m_error;
    EventPump m_pump;
    TextSink m_log;
    TextSink m_message;
};

} // namespace Install
