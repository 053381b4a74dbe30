// The FBI page of the settings strip: the FBI version and buffer choices,
// finding the 3DS and this computer's address, and the check that runs
// before an install window opens.
#include "mainwindow/MainFormUnit.h"

#include "mainwindow/FBISettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kConfig = u"Config"_s;

} // namespace

void TMainForm::RzComboBoxFBIVersionChange()
{
    const int index = RzComboBoxFBIVersion->currentIndex();
    RzRegIniFile.writeInteger(kConfig, u"FBIVersion"_s, index);
    const bool urlList = index == FBISettings::UrlListVersionIndex;
    RzLabelBufSize->setVisible(!urlList);
    RzComboBoxBufSize->setVisible(!urlList);
    for (QWidget *control : {static_cast<QWidget *>(RzLabelComputerIP), static_cast<QWidget *>(RzComboBoxComputerIP),
                             static_cast<QWidget *>(ButtonComputerIP), static_cast<QWidget *>(RzLabelhttpport),
                             static_cast<QWidget *>(EditHttpPort)})
        control->setVisible(urlList);
    for (QAction *command : {MMenuGoQRCode, MMenuGoSendURL, ToolButtonQRCode, ToolButtonFBIURL})
        command->setEnabled(urlList);
    if (urlList)
        ButtonRemoteIPClick();
}

void TMainForm::ButtonRemoteIPClick()
{
    RzComboBoxRemoteIP->setEditText(FBISettings::Detect3DSIPByARP());
    // Hidden means "not for this FBI version", whichever page is showing.
    if (!ButtonComputerIP->isHidden())
        ButtonComputerIPClick();
}

void TMainForm::ButtonComputerIPClick()
{
    RzComboBoxComputerIP->setEditText(
        FBISettings::chooseComputerIP(FBISettings::GetLocalIPList(), RzComboBoxRemoteIP->currentText()));
}

bool TMainForm::PreflightCheck(const QString &ConfirmText)
{
    const FBISettings::PreflightResult result = FBISettings::PreflightCheck(
        this, {RzComboBoxRemoteIP->currentText(), RzComboBoxComputerIP->currentText(),
               !RzComboBoxComputerIP->isHidden(), EditPort->text(), EditHttpPort->text(), ConfirmText});
    if (result.rememberRemoteIP)
        AddComboHistory(FBISettings::remoteIPHistorySection(), RzComboBoxRemoteIP);
    if (result.rememberComputerIP)
        AddComboHistory(FBISettings::computerIPHistorySection(), RzComboBoxComputerIP);
    return result.proceed;
}
