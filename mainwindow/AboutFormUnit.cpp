#include "mainwindow/AboutFormUnit.h"

#include <QSysInfo>
#include <QTabBar>

#include "mainwindow/MainFormUnit.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

TAboutForm *AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_mainWindow(mainWindow)
{
    setupUi(this);
    setFixedSize(size());
    LabelPicture->setPixmap(ToolbarIcons::icon(ToolbarIcons::About).pixmap(64, 64));
}

QString TAboutForm::versionLine()
{
    const QString cpu = QSysInfo::buildCpuArchitecture();
    const QString arch = cpu == u"x86_64"_s ? u"x64"_s : cpu;
    return u"v"_s + ProgramVersion + u" for Linux "_s + arch;
}

void TAboutForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

bool TAboutForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TAboutForm::FormShow()
{
    Platform::centreOn(this, m_mainWindow);
}

void TAboutForm::FormActivate()
{
    PageControlAbout->tabBar()->hide();
    PageControlAbout->setCurrentWidget(TabSheetMain);
    LabelMsgVersion->setText(versionLine());
}

void TAboutForm::ButtonCloseClick()
{
    accept();
}
