#pragma once

#include <QString>

// Elapsed time in 101 process-wide slots, numbered 0 to 100. A slot is
// started, then stopped any number of times; it reads the time from the
// start to the last stop. Used on the window thread only.
//
// A slot never started, started but not yet stopped, or numbered outside
// 0..100 reads as zero seconds: text "0.000 秒", speed 0.0.

void StartTimeCounter(int Index);
void StopTimeCounter(int Index);
// Seconds with three decimals, the locale's decimal separator and " 秒".
QString GetTimeCounterText(int Index);
// MiB per second for the byte count; 0.0 when no time has passed.
double GetTimeCounterSpeed(quint64 ByteCount, int Index);
