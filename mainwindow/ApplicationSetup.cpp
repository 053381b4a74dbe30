#include "mainwindow/ApplicationSetup.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "mainwindow/ProgramVersion.h"
#include "platform/Dialogs.h"
#include "platform/InputBlocker.h"
#include "platform/TerminationSignals.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Works towards the close one step at a time, from the top event loop's
// timer: nothing is closed from inside an operation or a modal loop.
class GracefulClose final : public QObject
{
public:
    explicit GracefulClose(QWidget *window)
        : QObject(window), m_window(window), m_signals(new Platform::TerminationSignals(this))
    {
        m_retry.setInterval(50);
        connect(&m_retry, &QTimer::timeout, this, &GracefulClose::step);
        connect(m_signals, &Platform::TerminationSignals::received, this, [this] {
            if (!m_retry.isActive()) {
                m_retry.start();
                step();
            }
        });
    }

private:
    void step()
    {
        if (!m_window)
            return;
        if (Platform::InputBlocker *blocker = Platform::InputBlocker::of(m_window)) {
            blocker->cancel();
            return; // the operation ends as it does after the user's Cancel
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (!m_asked.contains(modal)) {
                m_asked.append(modal);
                modal->close();
            }
            return;
        }
        m_retry.stop();
        m_window->close();
    }

    QPointer<QWidget> m_window;
    Platform::TerminationSignals *m_signals;
    QTimer m_retry;
    QList<QPointer<QWidget>> m_asked;
};

} // namespace

void setUpApplication()
{
    QCoreApplication::setApplicationName(u"Sorvane"_s);
    QCoreApplication::setApplicationVersion(ProgramVersion);
    // No display name: Qt's X11 and Wayland back ends would append it to
    // every window title, and each window's caption must read as it is.
    Platform::installStandardDialogTranslations();
}

void closeOnTerminationSignals(QWidget *window)
{
    new GracefulClose(window);
}
