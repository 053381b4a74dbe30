// The four commands that open the install windows, and the rows they set
// back when a socket push did not send them.
#include "mainwindow/MainFormUnit.h"

#include <QScopeGuard>

#include "install/SendURLFormUnit.h"
#include "install/TransToFBI243FormUnit.h"
#include "install/TransToFBIFormUnit.h"
#include "mainwindow/FBISettings.h"
#include "mainwindow/FileListColumns.h"
#include "platform/Dialogs.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kConfirmTransfer = u"即将与3DS连接并传输文件，继续吗？"_s;

// Creates the window only when none of its kind is open, shows it modally
// and frees it afterwards, also when the run ends with an error.
template<typename Window, typename Fill, typename After>
void runModal(Window *&variable, TMainForm *owner, Fill &&fill, After &&after)
{
    // While a window of this kind is open the call does nothing; variable is non-null exactly
    // while one exists.
    if (variable)
        return;
    // The window has the main form as its parent but is owned here, so it is deleted when this
    // function returns.
    auto window = std::make_unique<Window>(owner);
    variable = window.get();
    // Declared after window, so variable is cleared on every exit before the window is deleted.
    const auto reset = qScopeGuard([&variable] { variable = nullptr; });
    // When fill returns false the window is never shown, but it is still freed.
    if (!fill(*window))
        return;
    Platform::execModal(window.get());
    // after runs only once the modal run has returned, so it can read what the window left in its
    // fields.
    after(*window);
}

} // namespace

// Both addresses are trimmed by addressText, and the ports and the buffer size are parsed from the
// edit texts by FBISettings.
Install::InstallSettings TMainForm::installSettings() const
{
    Install::InstallSettings settings;
    settings.remoteIP = FBISettings::addressText(ui->RzComboBoxRemoteIP->currentText());
    settings.socketPort = FBISettings::socketPortFromText(ui->EditPort->text());
    settings.httpPort = FBISettings::httpPortFromText(ui->EditHttpPort->text());
    settings.bufferKiB = FBISettings::bufferSizeKiBFromText(ui->RzComboBoxBufSize->currentText());
    settings.fbiVersionIndex = ui->RzComboBoxFBIVersion->currentIndex();
    settings.fbiVersionText = ui->RzComboBoxFBIVersion->currentText();
    settings.computerIP = FBISettings::addressText(ui->RzComboBoxComputerIP->currentText());
    return settings;
}

int TMainForm::fileRowCount() const
{
    return ui->NextGridFileList->rowCount();
}

Install::RowFileDetails TMainForm::rowFileDetails(int row) const
{
    Install::RowFileDetails details;
    // An out-of-range row gives default details without reading the grid.
    if (row < 0 || row >= ui->NextGridFileList->rowCount())
        return details;
    details.icon = ui->NextGridFileList->cellObject(row, FileListColumnIcon);
    details.titleShort = ui->NextGridFileList->cellText(row, FileListColumnTitleShort);
    details.titleLong = ui->NextGridFileList->cellText(row, FileListColumnTitleLong);
    details.titleChs = ui->NextGridFileList->cellText(row, FileListColumnTitleChs);
    details.productCode = ui->NextGridFileList->cellText(row, FileListColumnProductCode);
    details.titleID = ui->NextGridFileList->cellText(row, FileListColumnTitleID);
    return details;
}

void TMainForm::setRowTransferCells(int row, std::optional<Install::TransferState> state,
                                    std::optional<int> percent)
{
    if (row < 0 || row >= ui->NextGridFileList->rowCount())
        return;
    Platform::GridUpdateLocker update(ui->NextGridFileList);
    // Only the parts that are given are written; std::nullopt leaves that cell as it is.
    if (state)
        ui->NextGridFileList->setCellText(row, FileListColumnTransferOperation, transferStateText(*state));
    if (percent)
        ui->NextGridFileList->setCellInt(row, FileListColumnTransferProgress, *percent);
}

QList<int> TMainForm::tickedRows() const
{
    QList<int> rows;
    for (int row = 0; row < ui->NextGridFileList->rowCount(); ++row) {
        if (ui->NextGridFileList->cellBool(row, FileListColumnChecked))
            rows.append(row);
    }
    return rows;
}

void TMainForm::warnNoTickedRows()
{
    Platform::messageBox(this, u"请先在列表中选择文件！"_s, u"温馨提示"_s, QMessageBox::Warning, QMessageBox::Ok);
}

// Each entry is a row index as decimal text; text that is not a number is skipped, and
// setRowTransferCells ignores rows out of range.
void TMainForm::setRowsReady(const QStringList &rowNumbers)
{
    if (rowNumbers.isEmpty())
        return;
    Platform::GridUpdateLocker update(ui->NextGridFileList);
    for (const QString &text : rowNumbers) {
        bool ok = false;
        const int row = text.toInt(&ok);
        if (ok)
            setRowTransferCells(row, Install::TransferState::Ready, 0);
    }
}

// mode is 0 from the main command and from the row link, and 1 from the QR code command; an empty
// set of rows gives a warning instead of the window.
void TMainForm::openUrlWindow(const QList<int> &rows, int mode)
{
    runModal(
        TransToFBI243Form, this,
        [&](TTransToFBI243Form &window) {
            window.FilePathNameList = rowFilePathNames(rows);
            if (window.FilePathNameList.isEmpty()) {
                warnNoTickedRows();
                return false;
            }
            window.ModeIndex = mode;
            return true;
        },
        [](TTransToFBI243Form &) {});
}

// Rows go to the window as decimal text and failed rows come back the same way; the list is empty
// when the window did not open.
QStringList TMainForm::openSocketPushWindow(const QList<int> &rows)
{
    QStringList failed;
    runModal(
        TransToFBIForm, this,
        [&](TTransToFBIForm &window) {
            window.FileListIndexList.clear();
            for (int row : rows)
                window.FileListIndexList.append(QString::number(row));
            if (window.FileListIndexList.isEmpty()) {
                warnNoTickedRows();
                return false;
            }
            return true;
        },
        [&](TTransToFBIForm &window) { failed = window.TransFailFileIndexList; });
    return failed;
}

void TMainForm::MMenuGoFBIClick()
{
    // An empty list returns silently, before any check; a failed preflight stops as well.
    if (ui->NextGridFileList->rowCount() == 0 || !PreflightCheck(kConfirmTransfer))
        return;
    if (ui->RzComboBoxFBIVersion->currentIndex() == FBISettings::UrlListVersionIndex) {
        openUrlWindow(tickedRows(), 0);
        return;
    }
    // Rows the push reports as failed go back to ready with progress 0.
    setRowsReady(openSocketPushWindow(tickedRows()));
}

void TMainForm::MMenuGoQRCodeClick()
{
    // Only for the version that uses a URL list, and without a preflight check.
    if (ui->NextGridFileList->rowCount() == 0
        || ui->RzComboBoxFBIVersion->currentIndex() != FBISettings::UrlListVersionIndex)
        return;
    openUrlWindow(tickedRows(), 1);
}

void TMainForm::MMenuGoSendURLClick()
{
    if (!PreflightCheck(QString()))
        return;
    runModal(
        SendURLForm, this, [](TSendURLForm &) { return true; }, [](TSendURLForm &) {});
}

void TMainForm::NxHyperlinkColumnClick(int row)
{
    // Only a row whose operation cell reads as ready can start a transfer from its link.
    if (row < 0 || row >= ui->NextGridFileList->rowCount()
        || transferStateOfText(ui->NextGridFileList->cellText(row, FileListColumnTransferOperation))
               != Install::TransferState::Ready)
        return;
    if (!PreflightCheck(kConfirmTransfer))
        return;
    // Marks the row as sending before the window opens, leaving its progress as it is.
    setRowTransferCells(row, Install::TransferState::Sending, std::nullopt);
    if (ui->RzComboBoxFBIVersion->currentIndex() == FBISettings::UrlListVersionIndex) {
        // The row keeps "传输中...": the console fetches the file on its own.
        openUrlWindow({row}, 0);
        return;
    }
    const QStringList failed = openSocketPushWindow({row});
    // Only a failure of this row sets it back to ready.
    if (failed.contains(QString::number(row)))
        setRowsReady({QString::number(row)});
}
