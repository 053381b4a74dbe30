/*
 * Keeps a start and stop clock reading for each slot in a fixed table and turns a stopped slot's
 * difference into seconds, shown as text or as MiB per second. The clock is a function pointer
 * that tests can replace, and every index passes through slotAt, which rejects numbers outside the
 * table.
 */
#include "titleinfo/Tarnik_TimeCounter.h"

#include <array>
#include <atomic>
#include <chrono>

#include <QLocale>

#include "titleinfo/TimeCounterClock.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int SlotCount = 101;
constexpr double NanosecondsPerSecond = 1e9;

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Atomic, so setTimeCounterClock can replace the pointer while a counter loads it.
std::atomic<TitleInfo::TimeCounterClock> g_clock{&steadyNow};

struct Slot
{
    qint64 start = 0;
    qint64 stop = 0;
    bool started = false;
    bool stopped = false;
};

std::array<Slot, SlotCount> TimeCounterSlots;

Slot *slotAt(int index)
{
    if (index < 0 || index >= SlotCount)
        return nullptr;
    return &TimeCounterSlots[std::size_t(index)];
}

double elapsedSeconds(int index)
{
    const Slot *slot = slotAt(index);
    // A stop at or before the start, as a replaced clock may give, reads as zero.
    if (!slot || !slot->stopped || slot->stop <= slot->start)
        return 0.0;
    return double(slot->stop - slot->start) / NanosecondsPerSecond;
}

} // namespace

namespace TitleInfo {

void setTimeCounterClock(TimeCounterClock clock)
{
    g_clock.store(clock ? clock : &steadyNow);
}

} // namespace TitleInfo

void StartTimeCounter(int Index)
{
    // Restarting clears stopped, so the slot reads zero until its next stop.
    if (Slot *slot = slotAt(Index))
        *slot = Slot{g_clock.load()(), 0, true, false};
}

void StopTimeCounter(int Index)
{
    Slot *slot = slotAt(Index);
    if (!slot || !slot->started)
        return;
    slot->stop = g_clock.load()();
    slot->stopped = true;
}

QString GetTimeCounterText(int Index)
{
    QString text = QString::number(elapsedSeconds(Index), 'f', 3);
    // The default locale is the system one unless the program chose another.
    text.replace(u'.', QLocale().decimalPoint());
    return text + u" 秒"_s;
}

double GetTimeCounterSpeed(quint64 ByteCount, int Index)
{
    const double seconds = elapsedSeconds(Index);
    if (seconds <= 0.0)
        return 0.0;
    // 1048576 bytes per MiB: 10485760 bytes over 2 seconds gives 5.0.
    return double(ByteCount) / 1048576.0 / seconds;
}
