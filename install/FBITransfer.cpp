#include "install/FBITransfer.h"

#include <chrono>
#include <cmath>

#include <QFile>
#include <QtEndian>
#include <QTime>

#include "platform/FileInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double BytesPerMiB = 1048576.0;

const QString ChunkFailedText =
    u"当前文件未能发送成功！（FBI客户端终止接收？网络连接中断？内存卡空间不足？已经安装了此程序？）"_s;
const QString PeerEndedText = u"FBI客户端终止接收 或 网络连接中断"_s;

// One of the run's three timers: the run, the current file, one chunk.
class Stopwatch final
{
public:
    void start() { m_start = Clock::now(); }
    // MiB per second since the start; 0 when no time has passed.
    double speed(quint64 bytes) const
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        return seconds > 0 ? double(bytes) / BytesPerMiB / seconds : 0.0;
    }

private:
    Clock::time_point m_start = Clock::now();
};

int percentOf(quint64 part, quint64 whole)
{
    if (whole == 0)
        return 0;
    const double percent = double(part) / double(whole) * 100.0;
    return percent >= 100.0 ? 100 : int(percent);
}

} // namespace

struct FBITransfer::RunState
{
    quint64 totalSize = 0;
    quint64 totalSent = 0;
    Stopwatch watch;
    // Format B: FBI's ready byte for the next file came as the confirmation
    // of the previous one.
    bool readyReceived = false;
};

// Marks a wait for the console that a close request ends at once.
class FBITransfer::PeerWait final
{
public:
    explicit PeerWait(FBITransfer &transfer) : m_transfer(transfer) { ++m_transfer.m_peerWaits; }
    ~PeerWait() { --m_transfer.m_peerWaits; }
    PeerWait(const PeerWait &) = delete;
    PeerWait &operator=(const PeerWait &) = delete;

private:
    FBITransfer &m_transfer;
};

std::optional<FBIWireFormat> wireFormatForVersionIndex(int index)
{
    switch (index) {
    case 0: return FBIWireFormat::A;
    case 1: return FBIWireFormat::B;
    default: return std::nullopt;
    }
}

QString FBITransferTexts::idleCurrentSpeed() { return u"当前速度：00.00MB/s"_s; }
QString FBITransferTexts::idleAverageSpeed() { return u"平均速度：00.00MB/s"_s; }
QString FBITransferTexts::idleTimeLeft() { return u"剩余时间：00:00:00"_s; }

QString speedText(double mibPerSecond, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(mibPerSecond, 'f', 2) + u" MB/s"_s;
}

QString timeLeftText(double seconds, const QLocale &locale)
{
    qint64 whole = 0;
    if (std::isfinite(seconds) && seconds > 0)
        whole = qint64(std::fmod(std::floor(seconds), 86400.0));
    return fbiClockText(QTime(0, 0).addSecs(whole), locale);
}

double secondsLeft(quint64 remaining, double mibPerSecond)
{
    if (!(mibPerSecond > 0))
        return -1.0;
    return double(remaining) / (mibPerSecond * BytesPerMiB);
}

FBITransferObserver::~FBITransferObserver() = default;
void FBITransferObserver::showMessage(const QString &) {}
void FBITransferObserver::pumpEvents() {}
void FBITransferObserver::setRetryEnabled(bool) {}
void FBITransferObserver::setAbortEnabled(bool) {}
void FBITransferObserver::fileOpened(int, const QString &, quint64) {}
void FBITransferObserver::chunkSent(const FBITransferProgress &) {}
void FBITransferObserver::textsChanged(const FBITransferTexts &) {}
void FBITransferObserver::fileSent(int) {}
void FBITransferObserver::fileFailed(int) {}

FBITransfer::FBITransfer(FBITransferObserver &observer)
    : m_observer(observer)
{
    m_link.setEventPump([this] { m_observer.pumpEvents(); });
    m_link.setLogSink([this](const QString &text) { m_observer.log(text); });
    m_link.setMessageSink([this](const QString &text) { m_observer.showMessage(text); });
}

void FBITransfer::abort()
{
    m_observer.log(u"用户在电脑端选择终止传输，连接已断开"_s);
    m_link.abort();
    m_observer.setRetryEnabled(true);
    m_observer.setAbortEnabled(false);
}

void FBITransfer::interruptWait()
{
    if (m_peerWaits > 0)
        m_link.abort();
}

bool FBITransfer::connect(const FBITransferSettings &settings, int refusedRetryMs)
{
    if (!m_link.ConnectFBI(settings.ip, settings.port, refusedRetryMs)) {
        m_observer.log(u"连接失败，请重新尝试！"_s);
        m_observer.setRetryEnabled(true);
        return false;
    }
    m_observer.log(u"连接成功，准备传输数据..."_s);
    return true;
}

QList<bool> FBITransfer::run(const FBITransferSettings &settings, const QStringList &paths)
{
    if (m_running || paths.isEmpty())
        return {};
    QList<bool> sent(paths.size(), false);
    m_running = true;
    m_stop = false;
    m_texts = FBITransferTexts();
    m_observer.setRetryEnabled(false);
    m_observer.setAbortEnabled(false);

    RunState state;
    for (const QString &path : paths)
        state.totalSize += Platform::fileSize(path);

    bool connected = true;
    if (settings.format == FBIWireFormat::B) {
        connected = connect(settings, 0);
        if (connected) {
            const quint32 count = qToBigEndian(quint32(paths.size()));
            if (m_link.SendData(reinterpret_cast<const char *>(&count), 4) == 4)
                m_observer.log(u"等待FBI客户端确认接收数据..."_s);
        }
    }

    state.watch.start();
    if (connected) {
        for (int i = 0; i < paths.size() && !m_stop; ++i) {
            m_observer.pumpEvents();
            if (m_stop)
                break;
            if (settings.format == FBIWireFormat::A) {
                // FBI listens again only once it has installed the previous
                // file; the first connect keeps its single attempt.
                std::optional<PeerWait> wait;
                if (i > 0)
                    wait.emplace(*this);
                if (!connect(settings, i > 0 ? m_reconnectTimeoutMs : 0))
                    break;
            }
            sent[i] = sendFile(settings, i, paths.at(i), i == paths.size() - 1, state);
            if (!sent[i])
                break;
        }
        if (paths.size() > 1 && !sent.contains(false) && state.totalSent == state.totalSize) {
            m_observer.log(u"所有文件发送完毕！"_s);
            m_observer.setRetryEnabled(false);
            m_observer.setAbortEnabled(false);
            m_texts = FBITransferTexts();
            m_observer.textsChanged(m_texts);
        }
    }
    m_link.CloseFBISocket();
    m_running = false;
    return sent;
}

bool FBITransfer::sendFile(const FBITransferSettings &settings, int index, const QString &path, bool last,
                           RunState &run)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        stopRun(u"打开文件时出现错误 "_s + path, AbortAfterStop::Disabled);
        return false;
    }
    const quint64 size = quint64(file.size());
    m_observer.setAbortEnabled(false);
    m_observer.fileOpened(index, path, size);

    if (settings.format == FBIWireFormat::B) {
        if (!run.readyReceived) {
            PeerWait wait(*this);
            char ready = 0;
            if (m_link.RecvData(&ready, 1) < 1 || ready == 0) {
                stopRun(PeerEndedText, AbortAfterStop::Disabled);
                return false;
            }
        }
        run.readyReceived = false;
        m_observer.setAbortEnabled(true);
        m_observer.log(u"开始发送文件 "_s + path);
    }

    FBITransferProgress progress;
    progress.index = index;
    progress.fileSize = size;
    progress.totalSize = run.totalSize;
    Stopwatch fileWatch;
    fileWatch.start();
    const quint64 header = HostToNet64(size);
    if (m_link.SendData(reinterpret_cast<const char *>(&header), 8) == 8 && settings.format == FBIWireFormat::A)
        m_observer.log(u"等待FBI客户端确认接收数据..."_s);

    // The chunks go straight from the file to the socket; never more than
    // the header announced, even when the file grows meanwhile.
    const qint64 chunkSize = qint64(qMax<quint16>(settings.bufKB, 1)) * 1024;
    bool failed = false;
    while (progress.fileSent < size) {
        m_observer.pumpEvents();
        Stopwatch chunkWatch;
        chunkWatch.start();
        const qint64 want = qint64(qMin<quint64>(quint64(chunkSize), size - progress.fileSent));
        const int n = m_link.SendFile(file.handle(), qint64(progress.fileSent), int(want));
        if (n != want) {
            // A file that shrank or became unreadable: FBI would wait forever
            // for the bytes the header promised.
            const bool fileEnded = n >= 0 && m_link.lastFailure() == FBISocketLink::Failure::FileEnded;
            stopRun(fileEnded ? u"读取文件时出现错误 "_s + path : ChunkFailedText, AbortAfterStop::AsItIs);
            failed = true;
            break;
        }
        progress.fileSent += quint64(n);
        run.totalSent += quint64(n);
        progress.totalSent = run.totalSent;
        progress.filePercent = percentOf(progress.fileSent, size);
        progress.totalPercent = percentOf(run.totalSent, run.totalSize);
        const double runSpeed = run.watch.speed(run.totalSent);
        const double fileSpeed = fileWatch.speed(progress.fileSent);
        m_texts.currentSpeed = u"当前速度："_s + speedText(chunkWatch.speed(quint64(n)));
        m_texts.averageSpeed = u"平均速度："_s + speedText(runSpeed);
        m_texts.currentTimeLeft = u"剩余时间："_s + timeLeftText(secondsLeft(size - progress.fileSent, fileSpeed));
        const quint64 totalLeft = run.totalSize > run.totalSent ? run.totalSize - run.totalSent : 0;
        m_texts.totalTimeLeft = u"剩余时间："_s + timeLeftText(secondsLeft(totalLeft, runSpeed));
        progress.texts = m_texts;
        m_observer.chunkSent(progress);
    }

    if (!failed) {
        switch (confirmDelivery(settings.format, last, run)) {
        case Delivery::Taken:
            break;
        case Delivery::Unacknowledged:
            stopRun(ChunkFailedText, AbortAfterStop::AsItIs);
            failed = true;
            break;
        case Delivery::NotConfirmed:
            stopRun(PeerEndedText, AbortAfterStop::Disabled);
            failed = true;
            break;
        }
    }
    if (!failed) {
        m_observer.fileSent(index);
        m_observer.pumpEvents();
        if (!last) {
            m_texts.currentTimeLeft = FBITransferTexts::idleTimeLeft();
            m_texts.currentSpeed = FBITransferTexts::idleCurrentSpeed();
            m_observer.textsChanged(m_texts);
            if (settings.format == FBIWireFormat::A)
                m_link.CloseFBISocket();
            m_observer.log(u"当前文件发送完毕！下一个文件传输马上开始，请稍候..."_s);
        } else {
            m_texts = FBITransferTexts();
            m_observer.textsChanged(m_texts);
            m_observer.log(u"当前文件发送完毕！"_s);
        }
        return true;
    }
    m_texts = FBITransferTexts();
    m_observer.textsChanged(m_texts);
    m_observer.fileFailed(index);
    return false;
}

void FBITransfer::stopRun(const QString &logLine, AbortAfterStop abort)
{
    m_observer.log(logLine);
    m_observer.setRetryEnabled(true);
    if (abort == AbortAfterStop::Disabled)
        m_observer.setAbortEnabled(false);
    m_stop = true;
}

FBITransfer::Delivery FBITransfer::confirmDelivery(FBIWireFormat format, bool last, RunState &run)
{
    PeerWait wait(*this);
    if (format == FBIWireFormat::A) {
        // FBI closes the connection once it has taken the whole file; our
        // end of stream is harmless to it and lets a peer that reads to the
        // end close as well.
        m_link.shutdownSend();
        if (!m_link.waitDelivered() || !m_link.waitPeerClosed(m_peerCloseTimeoutMs))
            return Delivery::Unacknowledged;
        return Delivery::Taken;
    }
    if (!m_link.waitDelivered())
        return Delivery::Unacknowledged;
    // FBI's ready byte for the next file says this one went in; after the
    // last file it answers 0 and closes.
    char answer = 0;
    if (m_link.RecvData(&answer, 1) < 1)
        return Delivery::NotConfirmed;
    if (!last) {
        if (answer == 0)
            return Delivery::NotConfirmed;
        run.readyReceived = true;
        return Delivery::Taken;
    }
    if (answer != 0 || !m_link.waitPeerClosed(m_peerCloseTimeoutMs))
        return Delivery::NotConfirmed;
    return Delivery::Taken;
}

QStringList unsentQueueEntries(const QStringList &queue)
{
    QStringList unsent;
    for (const QString &entry : queue) {
        if (entry != SentQueueEntry)
            unsent.append(entry);
    }
    return unsent;
}

void removeSentQueueEntries(QStringList &queue)
{
    queue.removeAll(QStringView(SentQueueEntry).toString());
}

} // namespace Install
