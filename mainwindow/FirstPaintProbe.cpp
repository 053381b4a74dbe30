/*
 * When the request variable is set, an event filter on the window waits for the first paint, then
 * from the event loop prints "painted" and quits the application; the flag makes later paints pass
 * through without queuing again.
 */
#include "mainwindow/FirstPaintProbe.h"

#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace FirstPaintProbe {
namespace {

class Probe final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // Report after this paint has finished.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // The event always goes on to the window, so the filter never stops a paint.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

void installIfRequested(QWidget *window)
{
    if (qEnvironmentVariableIsEmpty("SORVANE_REPORT_FIRST_PAINT"))
        return;
    window->installEventFilter(new Probe(window));
}

} // namespace FirstPaintProbe
