// The baseline: a Qt program that shows one window, measured the same way
// as the real program.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(884, 600);
    // With --label the window also shows one line of Chinese text, which
    // brings in the font machinery every real window pays for.
    if (argc > 1 && qstrcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("请载入CIA游戏文件"), &window))->move(10, 10);
    window.show();
    return QApplication::exec();
}
