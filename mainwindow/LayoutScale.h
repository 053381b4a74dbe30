#pragma once

// The layout is designed at one scale; sizes that code sets itself follow
// the scale the window was actually laid out at.
namespace LayoutScale {

// The tag button that serves as the reference sits 59 pixels down in the layout.
constexpr int kReferenceTop = 59;

double factorFromReferenceTop(int top);

// designValue * factor, rounded up (a whole product stays as it is).
int scaled(int designValue, double factor);

} // namespace LayoutScale
