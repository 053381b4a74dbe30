#pragma once

#include "mainwindow/ToolbarIcons.h"

// The tool bar pictures as the program keeps them: drawn once by the build
// (toolbar_icon_pixels, from ToolbarIconArt) into the generated
// ToolbarIconPixels.cpp, so no start of the program pays for the drawing.
namespace ToolbarIcons {

constexpr int kSize = 32;
constexpr int kDrawScale = 2; // drawn at 64 px, kept as a crisp 2x picture
constexpr int kPixelBytes = kSize * kDrawScale * kSize * kDrawScale * 4;

// Per picture its drawn (Format_ARGB32_Premultiplied) and its disabled
// (Format_ARGB32) pixels, rows top to bottom.
extern const unsigned char kPixels[Count][2][kPixelBytes];

} // namespace ToolbarIcons
