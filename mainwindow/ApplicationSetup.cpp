#include "mainwindow/ApplicationSetup.h"

#include <QCoreApplication>

#include "mainwindow/ProgramVersion.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

void setUpApplication()
{
    QCoreApplication::setApplicationName(u"Sorvane"_s);
    QCoreApplication::setApplicationVersion(ProgramVersion);
    // No display name: Qt's X11 and Wayland back ends would append it to
    // every window title, and each window's caption must read as it is.
    Platform::installStandardDialogTranslations();
}
