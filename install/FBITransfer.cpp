#include "install/FBITransfer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QtEndian>
#include <QTime>

#include "install/FBILogLine.h"
#include "platform/FileInfo.h"
#include "platform/RegularFile.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double BytesPerMiB = 1048576.0;

const QString ChunkFailedText =
    u"当前文件未能发送成功！（FBI客户端终止接收？网络连接中断？内存卡空间不足？已经安装了此程序？）"_s;
const QString PeerEndedText = u"FBI客户端终止接收 或 网络连接中断"_s;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// MiB per second; 0 when no time has passed.
double speedOf(quint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / BytesPerMiB / seconds : 0.0;
}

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
    quint64 totalHandedOver = 0;
    // Bytes of the files before the current one that the console took.
    quint64 totalBefore = 0;
    Clock::time_point start = Clock::now();
    // Format B: FBI's ready byte for the next file came as the confirmation
    // of the previous one.
    bool readyReceived = false;
};

struct FBITransfer::FileState
{
    int index = -1;
    int chunks = 0;
    quint64 size = 0;
    quint64 handedOver = 0;
    quint64 acknowledged = 0;
    Clock::time_point start = Clock::now();
    // The clock's epoch, long past: the first chunk is always shown.
    Clock::time_point lastShown;
    Clock::time_point lastPumped;
    // (time, acknowledged) over the last CurrentSpeedSpanMs and one before.
    std::deque<std::pair<Clock::time_point, quint64>> samples;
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

TransferTextFormat::TransferTextFormat(const QLocale &locale)
    : m_locale(locale)
    , m_timeSeparator(fbiTimeSeparator(locale))
{
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

QString TransferTextFormat::speed(double mibPerSecond) const
{
    return m_locale.toString(mibPerSecond, 'f', 2) + u" MB/s"_s;
}

QString TransferTextFormat::timeLeft(double seconds) const
{
    qint64 whole = 0;
    if (std::isfinite(seconds) && seconds > 0)
        whole = qint64(std::fmod(std::floor(seconds), 86400.0));
    return fbiClockText(QTime(0, 0).addSecs(whole), m_timeSeparator);
}

QString timeLeftText(double seconds, const QLocale &locale)
{
    return TransferTextFormat(locale).timeLeft(seconds);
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
void FBITransferObserver::progressChanged(const FBITransferProgress &) {}
void FBITransferObserver::textsChanged(const FBITransferTexts &) {}
void FBITransferObserver::fileSent(int) {}
void FBITransferObserver::fileFailed(int) {}

FBITransfer::FBITransfer(FBITransferObserver &observer)
    : m_observer(observer)
{
    m_link.setEventPump([this] { linkPump(); });
    m_link.setLogSink([this](const QString &text) { m_observer.log(text); });
    m_link.setMessageSink([this](const QString &text) { m_observer.showMessage(text); });
}

void FBITransfer::linkPump()
{
    m_observer.pumpEvents();
    // While the console takes its time the figures follow what it has; an
    // empty file has none to show.
    if (!m_file || m_file->size == 0 || !m_running)
        return;
    const Clock::time_point now = Clock::now();
    if (now - m_file->lastShown < std::chrono::milliseconds(WaitProgressIntervalMs))
        return;
    m_observer.progressChanged(progressOf(*m_file));
}

void FBITransfer::abort()
{
    m_observer.log(u"用户在电脑端选择终止传输，连接已断开"_s);
    m_link.abort();
    m_observer.setRetryEnabled(true);
    m_observer.setAbortEnabled(false);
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
    m_format = TransferTextFormat();
    m_observer.setRetryEnabled(false);
    m_observer.setAbortEnabled(false);

    RunState state;
    m_run = &state;
    for (const QString &path : paths)
        state.totalSize += Platform::fileSize(path);

    bool connected = true;
    if (settings.format == FBIWireFormat::B) {
        const QScopedValueRollback step(m_step, FBITransferStep::Connecting);
        connected = connect(settings, 0);
        if (connected) {
            const quint32 count = qToBigEndian(quint32(paths.size()));
            if (m_link.SendData(reinterpret_cast<const char *>(&count), 4) == 4)
                m_observer.log(u"等待FBI客户端确认接收数据..."_s);
        }
    }

    state.start = Clock::now();
    if (connected) {
        for (int i = 0; i < paths.size() && !m_stop; ++i) {
            m_observer.pumpEvents();
            if (m_stop)
                break;
            if (settings.format == FBIWireFormat::A) {
                // FBI listens again only once it is done with the previous
                // file; the first connect keeps its single attempt.
                const QScopedValueRollback step(m_step, i > 0 ? FBITransferStep::Reconnecting
                                                              : FBITransferStep::Connecting);
                if (!connect(settings, i > 0 ? m_reconnectTimeoutMs : 0))
                    break;
            }
            sent[i] = sendFile(settings, i, paths.at(i), i == paths.size() - 1, state);
            if (!sent[i])
                break;
        }
        if (paths.size() > 1 && !sent.contains(false) && state.totalHandedOver == state.totalSize) {
            m_observer.log(u"所有文件发送完毕！"_s);
            m_observer.setRetryEnabled(false);
            m_observer.setAbortEnabled(false);
            m_texts = FBITransferTexts();
            m_observer.textsChanged(m_texts);
        }
    }
    m_link.CloseFBISocket();
    m_run = nullptr;
    m_running = false;
    return sent;
}

FBITransferProgress FBITransfer::progressOf(FileState &file)
{
    // What the console's TCP has acknowledged: what went to the connection
    // less what is still unacknowledged there (the size header, queued
    // before the data, counts against the data: never too much is shown).
    const qint64 unacknowledged = m_link.unacknowledged();
    if (unacknowledged >= 0) {
        const quint64 acknowledged =
            file.handedOver > quint64(unacknowledged) ? file.handedOver - quint64(unacknowledged) : 0;
        file.acknowledged = std::max(file.acknowledged, acknowledged);
    }
    const Clock::time_point now = Clock::now();
    file.lastShown = now;
    file.samples.emplace_back(now, file.acknowledged);
    while (file.samples.size() > 2
           && now - file.samples[1].first >= std::chrono::milliseconds(CurrentSpeedSpanMs))
        file.samples.pop_front();

    FBITransferProgress progress;
    progress.index = file.index;
    progress.chunks = file.chunks;
    progress.fileSize = file.size;
    progress.fileSent = file.acknowledged;
    progress.totalSize = m_run->totalSize;
    progress.totalSent = m_run->totalBefore + file.acknowledged;
    progress.filePercent = percentOf(progress.fileSent, file.size);
    progress.totalPercent = percentOf(progress.totalSent, progress.totalSize);

    const auto &[since, base] = file.samples.front();
    const double currentSpeed = speedOf(file.acknowledged - base, secondsBetween(since, now));
    const double runSpeed = speedOf(progress.totalSent, secondsBetween(m_run->start, now));
    const double fileSpeed = speedOf(file.acknowledged, secondsBetween(file.start, now));
    m_texts.currentSpeed = u"当前速度："_s + m_format.speed(currentSpeed);
    m_texts.averageSpeed = u"平均速度："_s + m_format.speed(runSpeed);
    m_texts.currentTimeLeft = u"剩余时间："_s + m_format.timeLeft(secondsLeft(file.size - file.acknowledged, fileSpeed));
    const quint64 totalLeft = progress.totalSize > progress.totalSent ? progress.totalSize - progress.totalSent : 0;
    m_texts.totalTimeLeft = u"剩余时间："_s + m_format.timeLeft(secondsLeft(totalLeft, runSpeed));
    progress.texts = m_texts;
    return progress;
}

bool FBITransfer::sendFile(const FBITransferSettings &settings, int index, const QString &path, bool last,
                           RunState &run)
{
    // Only a regular file: a FIFO put in the file's place would block the
    // window, and a device announces 0 bytes.
    const Platform::Result<Platform::RegularFile> file = Platform::RegularFile::open(path);
    if (!file) {
        stopRun(u"打开文件时出现错误 "_s + path, AbortAfterStop::Disabled);
        return false;
    }
    const quint64 size = file.value().status().size;
    m_observer.setAbortEnabled(false);
    m_observer.fileOpened(index, path, size);

    if (settings.format == FBIWireFormat::B) {
        if (!run.readyReceived) {
            const QScopedValueRollback step(m_step, FBITransferStep::ReadyByte);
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

    FileState state;
    state.index = index;
    state.size = size;
    state.samples.emplace_back(state.start, 0);
    const quint64 header = HostToNet64(size);
    if (m_link.SendData(reinterpret_cast<const char *>(&header), 8) == 8 && settings.format == FBIWireFormat::A)
        m_observer.log(u"等待FBI客户端确认接收数据..."_s);

    // The chunks go straight from the file to the socket; never more than
    // the header announced, even when the file grows meanwhile.
    const qint64 chunkSize = qint64(qMax<quint16>(settings.bufKB, 1)) * 1024;
    bool failed = false;
    {
        const QScopedValueRollback step(m_step, FBITransferStep::Chunks);
        m_file = &state;
        while (state.handedOver < size) {
            // On a fast link chunks follow each other within microseconds;
            // the window need not hear of each.
            if (Clock::now() - state.lastPumped >= std::chrono::milliseconds(ChunkPumpIntervalMs)) {
                state.lastPumped = Clock::now();
                m_observer.pumpEvents();
            }
            const qint64 want = qint64(qMin<quint64>(quint64(chunkSize), size - state.handedOver));
            const int n = m_link.SendFile(file.value().descriptor(), qint64(state.handedOver), int(want));
            if (n != want) {
                // A file that shrank or became unreadable: FBI would wait
                // forever for the bytes the header promised.
                stopRun(n >= 0 ? u"读取文件时出现错误 "_s + path : ChunkFailedText, AbortAfterStop::AsItIs);
                failed = true;
                break;
            }
            state.handedOver += quint64(n);
            run.totalHandedOver += quint64(n);
            ++state.chunks;
            if (state.handedOver == size
                || Clock::now() - state.lastShown >= std::chrono::milliseconds(ChunkPumpIntervalMs))
                m_observer.chunkSent(progressOf(state));
        }
        m_file = nullptr;
    }

    if (!failed) {
        switch (confirmDelivery(settings.format, last, run, state)) {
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
        run.totalBefore += size;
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

// No wait here has a bound: FBI asks its user before it answers or closes,
// and a user may take minutes. A console gone from the network fails the
// keepalive instead.
FBITransfer::Delivery FBITransfer::confirmDelivery(FBIWireFormat format, bool last, RunState &run,
                                                   FileState &file)
{
    // The figures go on following the console until it has answered: the
    // current speed drops to nothing while FBI installs.
    m_file = &file;
    const auto noMoreFigures = qScopeGuard([this] { m_file = nullptr; });
    if (format == FBIWireFormat::A) {
        // FBI closes the connection once it has taken the whole file; our
        // end of stream is harmless to it and lets a peer that reads to the
        // end close as well.
        m_link.shutdownSend();
    }
    {
        const QScopedValueRollback step(m_step, FBITransferStep::Draining);
        if (!m_link.waitDelivered())
            return Delivery::Unacknowledged;
    }
    if (file.size > 0)
        m_observer.progressChanged(progressOf(file));

    if (format == FBIWireFormat::A) {
        const QScopedValueRollback step(m_step, FBITransferStep::PeerClose);
        return m_link.waitPeerClosed() ? Delivery::Taken : Delivery::Unacknowledged;
    }
    // FBI's ready byte for the next file says this one went in; after the
    // last file it answers 0 and closes.
    const QScopedValueRollback step(m_step, last ? FBITransferStep::FinalAnswer : FBITransferStep::ReadyByte);
    char answer = 0;
    if (m_link.RecvData(&answer, 1) < 1)
        return Delivery::NotConfirmed;
    if (!last) {
        if (answer == 0)
            return Delivery::NotConfirmed;
        run.readyReceived = true;
        return Delivery::Taken;
    }
    if (answer != 0 || !m_link.waitPeerClosed())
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
