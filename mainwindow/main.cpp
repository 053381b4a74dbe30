#include <QApplication>

#include "mainwindow/ApplicationSetup.h"
#include "mainwindow/MainFormUnit.h"
#include "titleinfo/Tarnik_TimeCounter.h"

// ProgramMain: time the creation of the main window, then run the loop.
int main(int argc, char *argv[])
{
    StartTimeCounter(0);
    QApplication app(argc, argv);
    setUpApplication();

    TMainForm form;
    StopTimeCounter(0);
    form.setStatusPanelText(1, GetTimeCounterText(0));

    closeOnTerminationSignals(&form);
    form.show();
    return QApplication::exec();
}
