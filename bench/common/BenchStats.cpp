/*
 * median sorts its own copy of the samples and picks the middle one, and msSince gives the
 * milliseconds elapsed on the steady clock.
 */
#include "BenchStats.h"

#include <algorithm>

namespace BenchStats {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace BenchStats
