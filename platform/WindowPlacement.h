#pragma once

#include <QString>

class QWidget;

namespace Platform {

class IniStore;

// Remembers a top-level window's placement in the settings file: keys
// "Left", "Top", "Right", "Bottom" (the normal, restored rectangle of the
// window's client area, Right = Left + width), "Maximized" and "Saved".
// The window runs createStep when it is built, showStep before it is first
// shown and closeStep when it closes; the caller saves the store.
class WindowPlacement final {
public:
    WindowPlacement(IniStore &store, QString section);

    // With a saved placement the window's position is its own, not the one
    // the window manager would pick.
    void createStep(QWidget *window);
    // Applies the saved placement, once; later calls do nothing.
    void showStep(QWidget *window);
    void closeStep(const QWidget *window);

private:
    IniStore &m_store;
    QString m_section;
    bool m_restored = false;
};

} // namespace Platform
