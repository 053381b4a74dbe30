#pragma once

class QWidget;

// For the start-up benchmark: with SORVANE_REPORT_FIRST_PAINT set, the
// program prints "painted" once the window has painted and quits without
// closing it (so no settings are written).
namespace FirstPaintProbe {
void installIfRequested(QWidget *window);
}
