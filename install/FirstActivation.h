#pragma once

#include <functional>

#include <QObject>

class QWidget;

namespace Install {

// Runs a window's work once, after its first activation has been handled,
// so that the window is on screen while the work runs. Later activations
// (focus coming back, a message box of the window closing) run nothing.
class FirstActivation final : public QObject
{
public:
    FirstActivation(QWidget *window, std::function<void()> work);

    // The work was started some other way: activation no longer starts it.
    void markDone() { m_done = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_work;
    bool m_done = false;
};

} // namespace Install
