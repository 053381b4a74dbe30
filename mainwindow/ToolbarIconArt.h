#pragma once

#include <QImage>

#include "mainwindow/ToolbarIcons.h"

// The drawing of the tool bar pictures. The build draws them once and keeps
// the pixels in the program (ToolbarIconPixels.cpp, written by
// toolbar_icon_pixels), so no start of the program pays for the drawing.
namespace ToolbarIcons {

constexpr int kSize = 32;
constexpr int kDrawScale = 2; // drawn at 64 px, kept as a crisp 2x picture
constexpr int kPixelBytes = kSize * kDrawScale * kSize * kDrawScale * 4;

// Format_ARGB32_Premultiplied.
QImage drawn(Index index);
// The disabled look of a drawn picture, Format_ARGB32.
QImage disabledLook(const QImage &image);

// Per picture its drawn and its disabled pixels, rows top to bottom.
extern const unsigned char kPixels[Count][2][kPixelBytes];

} // namespace ToolbarIcons
