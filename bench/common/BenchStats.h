#pragma once

#include <chrono>
#include <vector>

// What every benchmark program needs to turn runs into figures.
namespace BenchStats {

using Clock = std::chrono::steady_clock;

// The middle value (the upper one of an even count); 0 for no values.
double median(std::vector<double> values);

double msSince(Clock::time_point start);

} // namespace BenchStats
