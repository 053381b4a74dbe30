/*
 * Filters the window's events and, on the window's first activation only, queues the work once, so
 * that it runs after that activation is handled.
 */
#include "install/FirstActivation.h"

#include <QEvent>
#include <QWidget>

namespace Install {

FirstActivation::FirstActivation(QWidget *window, std::function<void()> work)
    : QObject(window)
    , m_work(std::move(work))
{
    window->installEventFilter(this);
}

bool FirstActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !m_done && watched == parent()) {
        m_done = true;
        // Queued: the activation finishes (and the window paints) first.
        QMetaObject::invokeMethod(this, [this] { m_work(); }, Qt::QueuedConnection);
    }
    // The event is never consumed, so the window still handles its own activation.
    return QObject::eventFilter(watched, event);
}

} // namespace Install
