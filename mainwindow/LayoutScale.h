#pragma once

// The layout is designed at one scale; sizes that code sets itself follow
// the scale the window was actually laid out at.
namespace LayoutScale {

// The tag button that serves as the reference sits 59 pixels down in the layout.
constexpr int kReferenceTop = 59;

double factorFromReferenceTop(int top);

// designValue * factor, rounded up (a whole product stays as it is).
int scaled(int designValue, double factor);

// The sizes the main window sets in code, each its design value scaled.
struct MainFormSizes
{
    double DPI = 1.0;
    int DPI_PanelRzProgressBarPadding1 = 0; // status panel 0 to the progress panel
    int DPI_PanelRzProgressBarPadding2 = 0; // the progress panel to the bar's right end
    int DPI_OriginalFormWidth = 0;
    int DPI_RzToolbarPath = 0; // the path box's layout width
    int DPI_RzPageControlMode0Height = 0;
    int DPI_RzPageControlMode1Height = 0;
    int DPI_RzPageControlMode2Height = 0;
};

MainFormSizes mainFormSizes(double factor);

} // namespace LayoutScale
