#pragma once

#include <chrono>
#include <functional>
#include <vector>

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
// it is one that has left the questions TCP asked it, after its link could
// have come back, unanswered (PeerSilence).
namespace Install {

// The value whose bytes in memory are its big-endian form.
quint64 HostToNet64(quint64 value);

// "套接字建立失败;ErrorCode:<code>", shown when no socket can be created.
QString socketCreationFailedMessage(int errorCode);

// One reading of a connection's TCP_INFO, as PeerSilence needs it.
struct TcpSample
{
    std::chrono::steady_clock::time_point at; // when it was read
    quint32 lastAckAgoMs = 0;                 // tcpi_last_ack_recv
    quint32 totalRetransmissions = 0;         // tcpi_total_retrans
    quint32 probes = 0;                       // tcpi_probes, cleared by the kernel at every ACK
    quint32 rttUs = 0;                        // tcpi_rtt
    quint32 rttVarUs = 0;                     // tcpi_rttvar
    quint32 dataSegmentsOut = 0;              // tcpi_data_segs_out, retransmissions too
    bool inFlight = false;                    // bytes wait for their acknowledgement
};

// Whether a peer with bytes in flight has left the network, told from the
// questions TCP asks it: the retransmissions of unacknowledged bytes and the
// probes of a closed window. TCP backs them off to two minutes apart, so a
// peer back after an outage may not be asked anything for a long while;
// neither the time since its last ACK nor the count of questions lost
// meanwhile says it is gone. What does: questions asked once the link had
// been silent for a third of the bound, each left unanswered (no ACK since)
// for longer than an answer takes, and the link silent for the whole bound.
// Questions come at least twice as far apart as the last one went after the
// silence began, so an outage of the bound's length leaves at most two such
// questions before the one it answers.
//
// How many: three on a link that has answered everything so far; with the
// window open and a 60 s bound a dead link is noticed 80 to 170 s after it
// died, with a window held closed for minutes (probes two minutes apart)
// within about 6 minutes. A link that has lost questions (asked again
// before an ACK came) or data segments needs a run of lost questions that
// is improbable at the loss it has shown, at most nine: a lossy link that
// dies is noticed within about 18 minutes.
class PeerSilence final
{
public:
    using Clock = std::chrono::steady_clock;

    // Questions that must go unanswered, as few and as many as may be.
    static constexpr int LeastUnansweredToBeGone = 3;
    static constexpr int MostUnansweredToBeGone = 9;

    explicit PeerSilence(std::chrono::milliseconds bound = std::chrono::milliseconds(60000));
    void setBound(std::chrono::milliseconds bound) { m_bound = bound; }
    // A new connection: nothing seen yet.
    void reset();
    // Takes the next reading (readings come in time order); true when the
    // peer counts as gone.
    bool gone(const TcpSample &sample);
    // How long a question stays unanswered before it counts, by the
    // connection's round trip times.
    std::chrono::milliseconds answerWait(const TcpSample &sample) const;
    // How likely a question or its answer is lost, by what the link showed
    // up to its latest ACK.
    double questionLoss() const;
    // The questions that must go unanswered now.
    int unansweredToBeGone() const;

private:
    std::chrono::milliseconds m_bound;
    bool m_seen = false;
    Clock::time_point m_lastAckAt;
    quint32 m_totalRetransmissions = 0;
    quint32 m_probes = 0;
    // When each question counted since the latest ACK was first seen.
    std::vector<Clock::time_point> m_unanswered;
    // The link's record: questions since the latest ACK; up to it, the
    // questions answered or lost and those lost, and the retransmitted and
    // sent data segments.
    quint32 m_pending = 0;
    quint32 m_asked = 0;
    quint32 m_lost = 0;
    quint32 m_retransmissionsAtAck = 0;
    quint32 m_segmentsAtAck = 0;
};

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
    // How long a peer with bytes in flight may stay silent before what it
    // leaves unanswered can make it count as gone (PeerSilence); 0: never.
    void setSilenceBound(int ms);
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
    // when the file ends first; -1 on failure.
    int SendFile(int fileFd, qint64 offset, int len);
    // Receives up to len bytes: the count, 0 when the peer closed, -1 on
    // failure or when no connection is open.
    int RecvData(char *data, int len);

    // A send returns once the kernel holds the bytes. This waits until the
    // peer has acknowledged every byte sent, pumping events; it fails when
    // the connection breaks, the wait is aborted or `timeoutMs` (> 0) passes.
    bool waitDelivered(int timeoutMs = 0);
    // Bytes sent that the peer has not acknowledged yet; -1 without a
    // connection.
    qint64 unacknowledged() const;
    // Ends the sending side (the peer reads the end of the stream).
    void shutdownSend();
    // Waits for the peer to end the connection cleanly (end of stream, not
    // a reset); fails on a reset, a keepalive failure, abort() or when
    // `timeoutMs` (> 0; 0 waits as long as the peer lives) passes. Bytes the
    // peer sends meanwhile are read and thrown away.
    bool waitPeerClosed(int timeoutMs = 0);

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
    // Why the latest failed call failed. The code is the system's, or ECANCELED (abort()), ETIMEDOUT (a bound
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
    // Records the failure (false, for the caller to return); `text` in
    // place of the system's reason.
    bool fail(int errorCode, const QString &text = QString());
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
    PeerSilence m_silence{std::chrono::milliseconds(DefaultSilenceBoundMs)};
    TimeSource m_now;
    Platform::Error m_error;
    EventPump m_pump;
    TextSink m_log;
    TextSink m_message;
};

} // namespace Install
