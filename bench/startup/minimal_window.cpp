// The baseline: a Qt program that shows one empty window and reports its
// first paint the same way the real program does.
#include <QApplication>
#include <QWidget>

#include "mainwindow/FirstPaintProbe.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(884, 600);
    FirstPaintProbe::installIfRequested(&window);
    window.show();
    return QApplication::exec();
}
