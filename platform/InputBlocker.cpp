/*
 * Blocks the user's input to one window by filtering the events of the whole application, and lets
 * only spontaneous close requests be refused while the program's own closes pass. Each blocker is
 * kept in a list of live blockers, so of() can find the one holding a window. An event is
 * swallowed when its target, or the popup's parent, belongs to the blocked window. The one
 * exception is the cancel button: it and its children get their input, and Escape is turned into
 * its click.
 */
#include "platform/InputBlocker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

namespace Platform {
namespace {

// Close is on this list so that the window's own close control cannot end the operation, while
// paint, timer and other events keep flowing.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Objects with no widget in their parent chain give null and so never match the blocked window.
QWidget *owningWindow(QObject *object)
{
    // Actions (menu shortcuts) belong to the window through their parent chain.
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(o))
            return widget->window();
    }
    return nullptr;
}

bool isEscape(const QEvent *event)
{
    return (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

// The constructor appends and the destructor removes, so of() returns the earliest blocker still
// alive for a window.
QList<InputBlocker *> &liveBlockers()
{
    static QList<InputBlocker *> blockers;
    return blockers;
}

} // namespace

InputBlocker::InputBlocker(QWidget *window)
    : m_window(window)
{
    // A null window installs no filter; the blocker is still listed, but of() skips it.
    if (window)
        qApp->installEventFilter(this);
    liveBlockers().append(this);
}

InputBlocker::~InputBlocker()
{
    liveBlockers().removeOne(this);
}

InputBlocker *InputBlocker::of(const QWidget *window)
{
    for (InputBlocker *blocker : liveBlockers()) {
        // m_window turns null when the window is destroyed, and this check stops of(nullptr) from
        // matching it.
        if (blocker->m_window && blocker->m_window == window)
            return blocker;
    }
    return nullptr;
}

bool InputBlocker::cancel()
{
    if (!m_cancelButton || !m_cancelButton->isVisible() || !m_cancelButton->isEnabled())
        return false;
    m_cancelButton->click();
    return true;
}

void InputBlocker::setCancelButton(QAbstractButton *button)
{
    m_cancelButton = button;
}

bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !isUserInput(event->type()))
        return false;
    // Events for other top-level windows leave here unfiltered.
    QWidget *window = owningWindow(watched);
    // Popup menus of the blocked window are windows of their own but still
    // belong to it.
    if (window && window != m_window && window->isWindow() && window->parentWidget())
        window = window->parentWidget()->window();
    if (window != m_window)
        return false;
    if (m_cancelButton && m_cancelButton->isVisible() && m_cancelButton->isEnabled()) {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        // Input aimed at the button itself or at anything inside it passes, so the user can still
        // press it.
        if (widget && (widget == m_cancelButton || m_cancelButton->isAncestorOf(widget)))
            return false;
        if (isEscape(event)) {
            // Taken as a key press rather than as any shortcut of the window.
            if (event->type() == QEvent::ShortcutOverride)
                event->accept();
            else
                m_cancelButton->click();
            return true;
        }
    }
    if (event->type() == QEvent::Close) {
        // Only the user's close request is refused; the program may still close.
        if (!event->spontaneous())
            return false;
        event->ignore();
    }
    // Returning true stops delivery, so every other user event for the window is dropped.
    return true;
}

} // namespace Platform
