#pragma once

#include <QImage>

#include "mainwindow/ToolbarIconPixels.h"

// The drawing of the tool bar pictures, used only by the build tool that
// writes their pixels (ToolbarIconPixels.h).
namespace ToolbarIcons {

// Format_ARGB32_Premultiplied.
QImage drawn(Index index);
// The disabled look of a drawn picture, Format_ARGB32.
QImage disabledLook(const QImage &image);

} // namespace ToolbarIcons
