/*
 * Defines the fixture library's sum, adding the count ints passed after count.
 */
#include "OnDemandFixture.h"

#include <cstdarg>

extern "C" int sorvane_fixture_sum(int count, ...)
{
    va_list numbers;
    va_start(numbers, count);
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += va_arg(numbers, int);
    va_end(numbers);
    return sum;
}
