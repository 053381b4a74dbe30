#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace Platform {

// While alive, the window and its children refuse the user's input (mouse,
// keys, wheel, shortcuts, drops) while paint and timer events go on, so a
// long operation can pump events without the user starting another one.
// Other top-level windows of the program stay usable.
class InputBlocker final : public QObject
{
    Q_OBJECT

public:
    explicit InputBlocker(QWidget *window);
    ~InputBlocker() override;

    InputBlocker(const InputBlocker &) = delete;
    InputBlocker &operator=(const InputBlocker &) = delete;

    // The one way out of the operation: while button (of the window) shows
    // and is enabled, the user's input reaches it, and Escape anywhere in
    // the window clicks it. Null takes it back.
    void setCancelButton(QAbstractButton *button);

    // The blocker that holds window while an operation runs; null otherwise.
    static InputBlocker *of(const QWidget *window);
    // Cancels as the user would: presses the cancel button where it shows
    // and is enabled. False when the operation offers no cancel.
    bool cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QAbstractButton> m_cancelButton;
};

} // namespace Platform
