#pragma once

#include <QtGlobal>

namespace TitleInfo {

// The counter's clock, in nanoseconds. Tests put a clock of their own in
// place to check the arithmetic without waiting; nullptr restores
// std::chrono::steady_clock.
using TimeCounterClock = qint64 (*)();
void setTimeCounterClock(TimeCounterClock clock);

} // namespace TitleInfo
