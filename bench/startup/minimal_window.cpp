// The baseline: a Qt program that shows one empty window and reports its
// first paint the same way the real program does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "mainwindow/FirstPaintProbe.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(884, 600);
    // With --label the window also shows one line of Chinese text, which
    // brings in the font machinery every real window pays for.
    if (argc > 1 && qstrcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("请载入CIA游戏文件"), &window))->move(10, 10);
    FirstPaintProbe::installIfRequested(&window);
    window.show();
    return QApplication::exec();
}
