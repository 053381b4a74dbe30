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

MainFormSizes mainFormSizes(double factor)
{
    MainFormSizes sizes;
    sizes.DPI = factor;
    sizes.DPI_PanelRzProgressBarPadding1 = scaled(3, factor);
    sizes.DPI_PanelRzProgressBarPadding2 = scaled(13, factor);
    sizes.DPI_OriginalFormWidth = scaled(884, factor);
    sizes.DPI_RzToolbarPath = scaled(595, factor);
    sizes.DPI_RzPageControlMode0Height = scaled(80, factor);
    sizes.DPI_RzPageControlMode1Height = scaled(80, factor);
    sizes.DPI_RzPageControlMode2Height = scaled(25, factor);
    return sizes;
}

} // namespace LayoutScale
