/*
 * The About dialog keeps the size its form gives it. It centres itself on the main window each
 * time it is shown. On every activation it hides the tab bar, selects the main page and writes the
 * version line.
 */
#include "mainwindow/AboutFormUnit.h"

#include <QSysInfo>
#include <QTabBar>

#include "mainwindow/ProgramVersion.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/Dialogs.h"

#include "ui_AboutForm.h"

using namespace Qt::Literals::StringLiterals;

TAboutForm *AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::AboutForm>())
    , m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    // This comes after setupUi, so the size the form laid out becomes the fixed one.
    setFixedSize(size());
    ui->LabelPicture->setPixmap(ToolbarIcons::icon(ToolbarIcons::About).pixmap(64, 64));
}

TAboutForm::~TAboutForm() = default;

QString TAboutForm::versionLine()
{
    const QString cpu = QSysInfo::buildCpuArchitecture();
    // Only x86_64 is renamed; any other architecture, such as arm64, appears as Qt reports it.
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
    // Activation comes each time the dialog regains focus, so the page and version text are set
    // anew every time, not only on the first show.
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
    ui->PageControlAbout->tabBar()->hide();
    ui->PageControlAbout->setCurrentWidget(ui->TabSheetMain);
    ui->LabelMsgVersion->setText(versionLine());
}

void TAboutForm::ButtonCloseClick()
{
    accept();
}
