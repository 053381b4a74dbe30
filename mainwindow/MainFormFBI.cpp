// The FBI page of the settings strip: the FBI version and buffer choices,
// finding the 3DS and this computer's address, and the check that runs
// before an install window opens.
#include "mainwindow/MainFormUnit.h"

#include <initializer_list>

#include "mainwindow/FBISettings.h"
#include "mainwindow/MainFormSettings.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;

void TMainForm::RzComboBoxFBIVersionChange()
{
    const int index = ui->RzComboBoxFBIVersion->currentIndex();
    MainFormSettings::FBIVersion.write(RzRegIniFile, index);
    const bool urlList = index == FBISettings::UrlListVersionIndex;
    ui->RzLabelBufSize->setVisible(!urlList);
    ui->RzComboBoxBufSize->setVisible(!urlList);
    for (QWidget *control : std::initializer_list<QWidget *>{ui->RzLabelComputerIP, ui->RzComboBoxComputerIP,
                                                             ui->ButtonComputerIP, ui->RzLabelhttpport,
                                                             ui->EditHttpPort})
        control->setVisible(urlList);
    for (QAction *command : {ui->MMenuGoQRCode, ui->MMenuGoSendURL, ui->ToolButtonQRCode, ui->ToolButtonFBIURL})
        command->setEnabled(urlList);
    if (urlList)
        ButtonRemoteIPClick();
}

void TMainForm::ButtonRemoteIPClick()
{
    ui->RzComboBoxRemoteIP->setEditText(FBISettings::Detect3DSIPByARP());
    // Hidden means "not for this FBI version", whichever page is showing.
    if (!ui->ButtonComputerIP->isHidden())
        ButtonComputerIPClick();
}

void TMainForm::ButtonComputerIPClick()
{
    ui->RzComboBoxComputerIP->setEditText(
        FBISettings::chooseComputerIP(FBISettings::GetLocalIPList(), ui->RzComboBoxRemoteIP->currentText()));
}

bool TMainForm::PreflightCheck(const QString &ConfirmText)
{
    const FBISettings::PreflightResult result = FBISettings::PreflightCheck(
        this, {ui->RzComboBoxRemoteIP->currentText(), ui->RzComboBoxComputerIP->currentText(),
               !ui->RzComboBoxComputerIP->isHidden(), ui->EditPort->text(), ui->EditHttpPort->text(), ConfirmText});
    // The remembered lists keep the address without the blanks around it.
    const auto remember = [this](QStringView section, QComboBox *box) {
        const QString address = FBISettings::addressText(box->currentText());
        if (address != box->currentText())
            box->setEditText(address);
        AddComboHistory(section, box);
    };
    if (result.rememberRemoteIP)
        remember(MainFormSettings::RemoteIPHistory, ui->RzComboBoxRemoteIP);
    if (result.rememberComputerIP)
        remember(MainFormSettings::ComputerIPHistory, ui->RzComboBoxComputerIP);
    return result.proceed;
}
