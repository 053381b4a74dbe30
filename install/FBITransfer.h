#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "install/FBISocketLink.h"
#include "install/InstallDefaults.h"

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
    quint16 port = DefaultSocketPort;
    quint16 bufKB = DefaultBufferSizeKiB; // chunk size in KiB; 0 is taken as 1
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

// The byte counts are what the console has acknowledged, not what was
// handed to the connection: a send returns long before the console has the
// bytes.
struct FBITransferProgress
{
    int index = -1; // queue entry of the current file
    int chunks = 0; // chunks of the file handed to the connection so far
    quint64 fileSize = 0;
    quint64 fileSent = 0;
    quint64 totalSize = 0; // sum of the queued files' sizes at the run's start
    quint64 totalSent = 0;
    int filePercent = 0;   // truncated, 0..100
    int totalPercent = 0;  // truncated, 0..100 (a file that grew cannot push it past 100)
    FBITransferTexts texts;
};

// The speed and time texts in one locale, its parts looked up once: they
// are made after every chunk.
class TransferTextFormat final
{
public:
    explicit TransferTextFormat(const QLocale &locale = QLocale::system());
    // "3.27 MB/s": two decimals, the locale's decimal separator, no grouping.
    QString speed(double mibPerSecond) const;
    // Seconds as a clock time "hh:mm:ss"; whole days drop out. A negative,
    // not finite or immeasurable count gives 00:00:00.
    QString timeLeft(double seconds) const;

private:
    QLocale m_locale;
    QChar m_timeSeparator;
};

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
    // Process pending window events: between entries, before a chunk (at
    // most every FBITransfer::ChunkPumpIntervalMs), after a file went whole
    // and in the slices of every network wait.
    virtual void pumpEvents();
    virtual void setRetryEnabled(bool enabled);
    virtual void setAbortEnabled(bool enabled);
    // The file of entry `index` is open: show its details; its row is "传输中...".
    virtual void fileOpened(int index, const QString &path, quint64 size);
    // After a chunk: bars, sizes, speed labels, the row's percent. After the
    // first and the last chunk of a file, and in between after those that
    // come FBITransfer::ChunkPumpIntervalMs or more after the last one shown
    // (on a slow link: every chunk).
    virtual void chunkSent(const FBITransferProgress &progress);
    // The same figures while the run waits for the console, to take the
    // bytes or to answer, a few times a second, and once when it has them
    // all.
    virtual void progressChanged(const FBITransferProgress &progress);
    // The speed and time-left texts were reset between chunks.
    virtual void textsChanged(const FBITransferTexts &texts);
    // Entry `index` went whole: it becomes "-1"; its row is "传输完毕".
    virtual void fileSent(int index);
    // A chunk of entry `index` failed: its row goes back to "开始传输" and 0.
    virtual void fileFailed(int index);
};

// What a run is doing.
enum class FBITransferStep {
    None,         // no run, or between the steps of one
    Connecting,   // the connect of a run's start (format B) or first file (A)
    Reconnecting, // format A: FBI listens again once it is done with a file
    ReadyByte,    // format B: FBI's ready byte (first after its user agreed)
    Chunks,       // handing a file's bytes to the connection
    Draining,     // the console has not acknowledged every byte yet
    FinalAnswer,  // format B: FBI's 0 after the last file and its close
    PeerClose,    // format A: FBI closes once its user dismissed its message
};

class FBITransfer final
{
public:
    explicit FBITransfer(FBITransferObserver &observer);
    FBITransfer(const FBITransfer &) = delete;
    FBITransfer &operator=(const FBITransfer &) = delete;

    // Waits of the link; see FBISocketLink. The connect is bounded (10 s);
    // every wait for the console lasts until it answers, closes, resets or
    // fails the keepalive, or until abort().
    FBISocketLink &link() { return m_link; }

    // Pushes the files in order. Returns, per entry, whether FBI took it
    // whole: every byte acknowledged, and FBI's clean close (format A) or
    // its next answer (format B) confirming it.
    // The connection is closed on every way out. A call while a run is under
    // way (an activation from inside the event pump), or with no files, does
    // nothing and returns an empty list.
    QList<bool> run(const FBITransferSettings &settings, const QStringList &paths);
    bool isRunning() const { return m_running; }
    FBITransferStep step() const { return m_step; }

    // The Abort button: logs "用户在电脑端选择终止传输，连接已断开", resets the
    // connection, enables Retry and disables Abort. The run notices at its
    // next send or receive.
    void abort();

    // How long a refused connect for the second and later files of a format
    // A run is tried again: FBI listens again once it has closed the
    // connection of the previous file.
    void setReconnectTimeout(int ms) { m_reconnectTimeoutMs = ms; }

    static constexpr int DefaultReconnectTimeoutMs = 60000;
    // How often the figures are shown while the run waits for the console.
    static constexpr int WaitProgressIntervalMs = 250;
    // Between chunks, events are processed and figures shown at most this
    // often: on a link of hundreds of MB/s the window cannot show more, and
    // doing it for each 64 KiB costs a fifth of the speed.
    static constexpr int ChunkPumpIntervalMs = 5;
    // The current speed is measured over about this span.
    static constexpr int CurrentSpeedSpanMs = 1000;

private:
    struct RunState;
    struct FileState;
    enum class Delivery { Taken, Unacknowledged, NotConfirmed };
    enum class AbortAfterStop { AsItIs, Disabled };
    // A file failed: log why, offer Retry and end the run after it.
    void stopRun(const QString &logLine, AbortAfterStop abort);
    bool sendFile(const FBITransferSettings &settings, int index, const QString &path, bool last, RunState &run);
    Delivery confirmDelivery(FBIWireFormat format, bool last, RunState &run, FileState &file);
    bool connect(const FBITransferSettings &settings, int refusedRetryMs);
    // Works out the figures from what the console has acknowledged.
    FBITransferProgress progressOf(FileState &file);
    void linkPump();

    FBITransferObserver &m_observer;
    FBISocketLink m_link;
    FBITransferTexts m_texts;
    TransferTextFormat m_format;
    int m_reconnectTimeoutMs = DefaultReconnectTimeoutMs;
    RunState *m_run = nullptr;
    // The file in hand, from its first chunk until the console answered.
    FileState *m_file = nullptr;
    FBITransferStep m_step = FBITransferStep::None;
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
