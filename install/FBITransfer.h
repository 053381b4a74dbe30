#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "install/FBISocketLink.h"

// The socket push to FBI up to 2.4.2: the two wire formats, the chunked
// send with its progress figures, and the per-file results the window turns
// into its queue and its list of files not sent.
namespace Install {

enum class FBIWireFormat {
    A, // "1.4.17 及以下": one connection per file, 8-byte size, then the bytes
    B, // "2.0.0 - 2.4.2": one connection, 4-byte count, then per file a
       // ready byte from FBI, the 8-byte size and the bytes
};

// Index 0 of the FBI version choice is format A, 1 is format B; any other
// index starts no run.
std::optional<FBIWireFormat> wireFormatForVersionIndex(int index);

struct FBITransferSettings
{
    QByteArray ip; // the 3DS address in the system code page
    quint16 port = 5000;
    quint16 bufKB = 256; // chunk size in KiB; 0 is taken as 1
    FBIWireFormat format = FBIWireFormat::A;
};

// The four texts the window shows for speed and time left, each with its
// label prefix.
struct FBITransferTexts
{
    QString currentSpeed = idleCurrentSpeed();
    QString averageSpeed = idleAverageSpeed();
    QString currentTimeLeft = idleTimeLeft();
    QString totalTimeLeft = idleTimeLeft();

    static QString idleCurrentSpeed(); // "当前速度：00.00MB/s"
    static QString idleAverageSpeed(); // "平均速度：00.00MB/s"
    static QString idleTimeLeft();     // "剩余时间：00:00:00"
};

struct FBITransferProgress
{
    int index = -1; // queue entry of the current file
    quint64 fileSize = 0;
    quint64 fileSent = 0;
    quint64 totalSize = 0; // sum of the queued files' sizes at the run's start
    quint64 totalSent = 0;
    int filePercent = 0;   // truncated, 0..100
    int totalPercent = 0;  // truncated, 0..100 (a file that grew cannot push it past 100)
    FBITransferTexts texts;
};

// "3.27 MB/s": two decimals, the locale's decimal separator, no grouping.
QString speedText(double mibPerSecond, const QLocale &locale = QLocale::system());
// Seconds as a clock time "hh:mm:ss"; whole days drop out. A negative, not
// finite or immeasurable count gives 00:00:00.
QString timeLeftText(double seconds, const QLocale &locale = QLocale::system());
// Seconds for the remaining bytes at the speed; a negative result when it
// cannot be told (no speed yet).
double secondsLeft(quint64 remaining, double mibPerSecond);

// What the run tells its window; every call comes on the window thread,
// inside run() or abort().
class FBITransferObserver
{
public:
    virtual ~FBITransferObserver();
    // One log text without time stamp; the window adds the line with fbiLogLine().
    virtual void log(const QString &text) = 0;
    // The text of a plain message box (failed socket creation).
    virtual void showMessage(const QString &text);
    // Process pending window events: between entries, before every chunk,
    // after a file went whole and in the slices of every network wait.
    virtual void pumpEvents();
    virtual void setRetryEnabled(bool enabled);
    virtual void setAbortEnabled(bool enabled);
    // The file of entry `index` is open: show its details; its row is "传输中...".
    virtual void fileOpened(int index, const QString &path, quint64 size);
    // After every chunk: bars, sizes, speed labels, the row's percent.
    virtual void chunkSent(const FBITransferProgress &progress);
    // The speed and time-left texts were reset between chunks.
    virtual void textsChanged(const FBITransferTexts &texts);
    // Entry `index` went whole: it becomes "-1"; its row is "传输完毕".
    virtual void fileSent(int index);
    // A chunk of entry `index` failed: its row goes back to "开始传输" and 0.
    virtual void fileFailed(int index);
};

class FBITransfer final
{
public:
    explicit FBITransfer(FBITransferObserver &observer);
    FBITransfer(const FBITransfer &) = delete;
    FBITransfer &operator=(const FBITransfer &) = delete;

    // Waits of the link; see FBISocketLink. By default the connect is
    // bounded (10 s) and the send and the ready byte wait until abort().
    FBISocketLink &link() { return m_link; }

    // Pushes the files in order. Returns, per entry, whether FBI took it
    // whole: every byte acknowledged, and FBI's clean close (format A) or
    // its next answer (format B) confirming it.
    // The connection is closed on every way out. A call while a run is under
    // way (an activation from inside the event pump), or with no files, does
    // nothing and returns an empty list.
    QList<bool> run(const FBITransferSettings &settings, const QStringList &paths);
    bool isRunning() const { return m_running; }

    // The Abort button: logs "用户在电脑端选择终止传输，连接已断开", resets the
    // connection, enables Retry and disables Abort. The run notices at its
    // next send or receive.
    void abort();
    // The window is asked to close. The run goes on; only a wait for the
    // console in progress (a refused connect tried again, the delivery of a
    // file, FBI's answer or close) ends at once, as a failure of that step.
    void interruptWait();

    // How long FBI may take to close the connection (format A) or after its
    // last answer (format B) once it has every byte of a file.
    void setPeerCloseTimeout(int ms) { m_peerCloseTimeoutMs = ms; }
    // How long a refused connect for the second and later files of a format
    // A run is tried again: FBI listens again only after it has installed
    // the previous file.
    void setReconnectTimeout(int ms) { m_reconnectTimeoutMs = ms; }

    static constexpr int DefaultPeerCloseTimeoutMs = 60000;
    static constexpr int DefaultReconnectTimeoutMs = 60000;

private:
    struct RunState;
    enum class Delivery { Taken, Unacknowledged, NotConfirmed };
    enum class AbortAfterStop { AsItIs, Disabled };
    // A file failed: log why, offer Retry and end the run after it.
    void stopRun(const QString &logLine, AbortAfterStop abort);
    class PeerWait;
    bool sendFile(const FBITransferSettings &settings, int index, const QString &path, bool last, RunState &run);
    Delivery confirmDelivery(FBIWireFormat format, bool last, RunState &run);
    bool connect(const FBITransferSettings &settings, int refusedRetryMs);

    FBITransferObserver &m_observer;
    FBISocketLink m_link;
    FBITransferTexts m_texts;
    int m_peerCloseTimeoutMs = DefaultPeerCloseTimeoutMs;
    int m_reconnectTimeoutMs = DefaultReconnectTimeoutMs;
    int m_peerWaits = 0;
    bool m_running = false;
    bool m_stop = false;
};

// The window's queue (`FileListIndexList`): row numbers as text, "-1" once sent.
inline constexpr char16_t SentQueueEntry[] = u"-1";
// `TransFailFileIndexList`: the entries that are not "-1", in order.
QStringList unsentQueueEntries(const QStringList &queue);
// Retry: the queue without its "-1" entries.
void removeSentQueueEntries(QStringList &queue);

} // namespace Install
