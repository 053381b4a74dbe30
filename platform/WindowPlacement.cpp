#include "platform/WindowPlacement.h"

#include <utility>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/IniStore.h"

using namespace Qt::Literals::StringLiterals;

namespace Platform {
namespace {

const QString KeyLeft = u"Left"_s;
const QString KeyTop = u"Top"_s;
const QString KeyRight = u"Right"_s;
const QString KeyBottom = u"Bottom"_s;
const QString KeyMaximized = u"Maximized"_s;
const QString KeySaved = u"Saved"_s;

// geometry() of a maximised window is the screen; its normal rectangle is
// only kept apart while it is maximised or full screen.
QRect normalRect(const QWidget *window)
{
    if (window->isMaximized() || window->isFullScreen())
        return window->normalGeometry();
    return window->geometry();
}

bool isResizable(const QWidget *window)
{
    return window->minimumSize() != window->maximumSize();
}

// The stored far edge gives the size; without a usable one the size stays.
int storedExtent(const IniStore &store, const QString &section, const QString &key, int from, int current)
{
    int edge = 0;
    if (!parseIniInteger(store.readString(section, key), &edge))
        return current;
    const qint64 size = qint64(edge) - qint64(from);
    return size > 0 && size <= QWIDGETSIZE_MAX ? int(size) : current;
}

} // namespace

WindowPlacement::WindowPlacement(IniStore &store, QString section)
    : m_store(store)
    , m_section(std::move(section))
{
}

void WindowPlacement::createStep(QWidget *window)
{
    if (m_store.readBool(m_section, KeySaved, false))
        window->setAttribute(Qt::WA_Moved);
}

void WindowPlacement::showStep(QWidget *window)
{
    if (m_restored)
        return;
    m_restored = true;
    if (!m_store.readBool(m_section, KeySaved, false))
        return;

    const QRect current = normalRect(window);
    const int left = m_store.readInteger(m_section, KeyLeft, current.x());
    const int top = m_store.readInteger(m_section, KeyTop, current.y());
    int width = current.width();
    int height = current.height();
    if (isResizable(window)) {
        width = storedExtent(m_store, m_section, KeyRight, left, width);
        height = storedExtent(m_store, m_section, KeyBottom, top, height);
    }

    // A monitor that has gone since the last run must not hide the window:
    // it then goes to the corner of the desktop, frame and all.
    if (QGuiApplication::screenAt(QPoint(left, top)) == nullptr) {
        window->resize(width, height);
        window->move(0, 0);
    } else {
        window->setGeometry(left, top, width, height);
    }
    if (m_store.readBool(m_section, KeyMaximized, false))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void WindowPlacement::closeStep(const QWidget *window)
{
    const QRect rect = normalRect(window);
    m_store.writeBool(m_section, KeyMaximized, window->isMaximized());
    m_store.writeInteger(m_section, KeyLeft, rect.x());
    m_store.writeInteger(m_section, KeyTop, rect.y());
    m_store.writeInteger(m_section, KeyRight, rect.x() + rect.width());
    m_store.writeInteger(m_section, KeyBottom, rect.y() + rect.height());
    m_store.writeBool(m_section, KeySaved, true);
}

} // namespace Platform
