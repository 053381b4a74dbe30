#include "mainwindow/LayoutScale.h"

#include <cmath>

namespace LayoutScale {

double factorFromReferenceTop(int top)
{
    return top / double(kReferenceTop);
}

int scaled(int designValue, double factor)
{
    // Guard against products like 80 * (74/59) landing a hair above a whole
    // number through rounding error, which would otherwise round up twice.
    const double product = designValue * factor;
    const double nearest = std::round(product);
    if (std::fabs(product - nearest) < 1e-9)
        return int(nearest);
    return int(std::ceil(product));
}

} // namespace LayoutScale
