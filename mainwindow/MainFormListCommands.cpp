// The file list's own commands: ticking, selecting, moving and removing
// rows, clearing the list and fitting the columns.
#include "mainwindow/MainFormUnit.h"

#include <cerrno>
#include <numeric>

#include <QDir>
#include <QMenu>

#include "mainwindow/FileGathering.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormSettings.h"
#include "platform/DesktopLaunch.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Grey used for the new name of an unticked row.
const QColor kUntickedNameColor(0x80, 0x80, 0x80);

} // namespace

// Each tick change also recolours the new-name cell, using the palette's window text colour when
// ticked and grey when not, so ticking through here keeps the two in step.
void TMainForm::setRowTicked(int row, bool ticked)
{
    ui->NextGridFileList->setCellBool(row, FileListColumnChecked, ticked);
    ui->NextGridFileList->setCellTextColor(row, FileListColumnFileNameNew,
                                           ticked ? palette().color(QPalette::WindowText) : kUntickedNameColor);
}

void TMainForm::setTicks(const QList<int> &rows, std::optional<bool> ticked)
{
    // One update lock covers the whole batch.
    Platform::GridUpdateLocker update(ui->NextGridFileList);
    // With no value each row flips its own state: row 0 ticked and row 1 unticked become unticked
    // and ticked.
    for (int row : rows)
        setRowTicked(row, ticked.value_or(!ui->NextGridFileList->cellBool(row, FileListColumnChecked)));
}

QList<int> TMainForm::allRows() const
{
    // The indices 0 to rowCount - 1 in order; empty when the list has no rows.
    QList<int> rows(ui->NextGridFileList->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// Items fall into three groups: those that need any row, those that need a selection, and the two
// that act on the current row.
void TMainForm::PopupMenuFileListPopup()
{
    const bool rows = ui->NextGridFileList->rowCount() > 0;
    const bool selection = ui->NextGridFileList->selectedCount() > 0;
    const bool current = ui->NextGridFileList->currentRow() >= 0;
    for (QAction *item : {ui->PopupMenuFileListReload, ui->PopupMenuFileListSelectAll,
                          ui->PopupMenuFileListCheckedAllTrue, ui->PopupMenuFileListCheckedAllFalse,
                          ui->PopupMenuFileListCheckedReverse})
        item->setEnabled(rows);
    for (QAction *item :
         {ui->PopupMenuFileListSelectReverse, ui->PopupMenuFileListSelectedCheckedTrue,
          ui->PopupMenuFileListSelectedCheckedFalse, ui->PopupMenuFileListSelectedDelete,
          ui->PopupMenuFileListSelectedMoveUp, ui->PopupMenuFileListSelectedMoveDown,
          ui->PopupMenuFileListSelectedMoveToTop, ui->PopupMenuFileListSelectedMoveToBottom,
          ui->PopupMenuFileListSelectedFileCopy, ui->PopupMenuFileListSelectedFileMove,
          ui->PopupMenuFileListSelectedFileDelete})
        item->setEnabled(selection);
    for (QAction *item : {ui->PopupMenuFileListSelectedOpenByExplorer, ui->PopupMenuFileListSelectedOpenByCMD})
        item->setEnabled(current);
}

void TMainForm::showFileListPopup(const QPoint &position)
{
    // Enabled states are recomputed on each popup; the position is in viewport coordinates and is
    // mapped to the screen.
    PopupMenuFileListPopup();
    ui->PopupMenuFileList->popup(ui->NextGridFileList->viewport()->mapToGlobal(position));
}

void TMainForm::NextGridFileListEditAccept(int row)
{
    // The grid has already stored the click; only the new name's colour follows it.
    setRowTicked(row, ui->NextGridFileList->cellBool(row, FileListColumnChecked));
}

void TMainForm::PopupMenuFileListCheckedAllTrueClick()
{
    if (ui->NextGridFileList->rowCount() > 0)
        setTicks(allRows(), true);
}

void TMainForm::PopupMenuFileListCheckedAllFalseClick()
{
    if (ui->NextGridFileList->rowCount() > 0)
        setTicks(allRows(), false);
}

void TMainForm::PopupMenuFileListCheckedReverseClick()
{
    if (ui->NextGridFileList->rowCount() > 0)
        setTicks(allRows(), std::nullopt);
}

void TMainForm::PopupMenuFileListSelectedCheckedTrueClick()
{
    if (ui->NextGridFileList->selectedCount() > 0)
        setTicks(ui->NextGridFileList->selectedRows(), true);
}

void TMainForm::PopupMenuFileListSelectedCheckedFalseClick()
{
    if (ui->NextGridFileList->selectedCount() > 0)
        setTicks(ui->NextGridFileList->selectedRows(), false);
}

void TMainForm::PopupMenuFileListSelectAllClick()
{
    if (ui->NextGridFileList->rowCount() > 0)
        ui->NextGridFileList->selectAll();
}

void TMainForm::PopupMenuFileListSelectReverseClick()
{
    // The walk below relies on selectedRows being in ascending order.
    const QList<int> selected = ui->NextGridFileList->selectedRows();
    if (selected.isEmpty())
        return;
    QList<int> inverted;
    const int rows = ui->NextGridFileList->rowCount();
    // This merges all rows against the sorted selection: with 5 rows and {1, 3} selected, next
    // steps past 1 and 3 and the result is {0, 2, 4}.
    for (int row = 0, next = 0; row < rows; ++row) {
        if (next < selected.size() && selected.at(next) == row)
            ++next;
        else
            inverted.append(row);
    }
    ui->NextGridFileList->setSelectedRows(inverted);
}

void TMainForm::PopupMenuFileListSelectedMoveUpClick()
{
    ui->NextGridFileList->moveSelectedRowsUp();
}

void TMainForm::PopupMenuFileListSelectedMoveDownClick()
{
    ui->NextGridFileList->moveSelectedRowsDown();
}

void TMainForm::PopupMenuFileListSelectedMoveToTopClick()
{
    ui->NextGridFileList->moveSelectedRowsToTop();
}

void TMainForm::PopupMenuFileListSelectedMoveToBottomClick()
{
    ui->NextGridFileList->moveSelectedRowsToBottom();
}

void TMainForm::removeRows(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    // Paths are read from the cells before the rows are deleted, and they leave the loaded-path
    // list so they can be added again later.
    FileGathering::removeLoadedPaths(AllFilePathNameList, rowFilePathNames(rows));
    ui->NextGridFileList->deleteRows(rows);
}

void TMainForm::PopupMenuFileListSelectedDeleteClick()
{
    removeRows(ui->NextGridFileList->selectedRows());
}

void TMainForm::MMenuFileFileListClearClick()
{
    if (ui->NextGridFileList->rowCount() == 0)
        return;
    if (Platform::messageBox(this, u"即将清空列表内的文件，是否继续？"_s, u"温馨提示"_s, QMessageBox::Information,
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Clearing resets the loaded paths, the totals and the rename choice, and puts back the
    // layout's status text.
    AllFilePathNameList.clear();
    ui->NextGridFileList->clearRows();
    HasNoSMDHNumInTotal = 0;
    HasSMDHNumInTotal = 0;
    ui->RadioButtonNoRename->setChecked(true);
    setStatusPanelText(0, statusPanel0LayoutText());
}

void TMainForm::SpeedButtonAutoFitClick()
{
    // Columns not listed keep their widths.
    for (int column : {FileListColumnFileName, FileListColumnFileNameNew, FileListColumnTitleLong,
                       FileListColumnTitleShort, FileListColumnTitleChs, FileListColumnPublisher,
                       FileListColumnRegionLockout, FileListColumnAgeRating, FileListColumnFolder})
        ui->NextGridFileList->bestFitColumn(column);
}

namespace {

// The files a user's cancel stopped are no failure to report.
bool stoppedByCancel(const Platform::FileOperationItem &item, bool cancelled)
{
    // Items stopped with ECANCELED are left out only when the user did cancel; the same code
    // without a cancel is reported.
    return cancelled && item.outcome.error().code == ECANCELED;
}

// The lead-in names the operation and the target folder once; each failed
// file follows on a line of its own with the system's reason. Empty when
// nothing failed but what the cancel stopped.
QString failureText(const QString &leadIn, const Platform::FileOperationResult &result, bool cancelled)
{
    QStringList lines{leadIn};
    for (const Platform::FileOperationItem &item : result.items) {
        // Only failed items are read for their error; each line has the native path and the
        // system's reason.
        if (!item.outcome && !stoppedByCancel(item, cancelled))
            lines.append(QDir::toNativeSeparators(item.source) + u"：" + item.outcome.error().text);
    }
    // When only the lead-in is left nothing failed, so an empty text tells the caller to show no
    // box.
    return lines.size() > 1 ? lines.join(u'\n') : QString();
}

} // namespace

void TMainForm::finishFileOperation(const QList<int> &rows, const Platform::FileOperationResult &result,
                                    const QString &doneText, const QString &failedText, bool cancelled)
{
    // Rows whose file left go, also when others failed: their files are
    // no longer where the rows say.
    QList<int> gone;
    // Rows and result items are paired by index, stopping at the shorter list; e.g. rows {4, 7}
    // with only 7's file moved remove row 7.
    for (qsizetype i = 0; i < rows.size() && i < result.items.size(); ++i) {
        if (result.items.at(i).sourceRemoved)
            gone.append(rows.at(i));
    }
    // All rows go in one call so the indices gathered above stay valid; deleting them one by one
    // would shift the later rows.
    removeRows(gone);
    // The done message needs the whole result to be ok and no cancel; otherwise only real failures
    // are shown, and a cancel with none of them shows nothing.
    if (result.ok() && !cancelled) {
        Platform::messageBox(this, doneText, u"温馨提示"_s, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    if (const QString failures = failureText(failedText, result, cancelled); !failures.isEmpty())
        Platform::messageBox(this, failures, u"温馨提示"_s, QMessageBox::Warning, QMessageBox::Ok);
}

// Copy and move share this path; move only changes the texts and the platform call.
void TMainForm::copyOrMoveSelectedFiles(bool move)
{
    const QList<int> rows = ui->NextGridFileList->selectedRows();
    // An empty selection gives a message naming the action instead of a folder dialog.
    if (rows.isEmpty()) {
        Platform::messageBox(this,
                             move ? u"请先在文件列表中选择要移动的文件项。"_s : u"请先在文件列表中选择要复制的文件项。"_s,
                             u"温馨提示"_s, QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    namespace Settings = MainFormSettings;
    // These dialog settings are separate from the add-folder dialog's and are written back only
    // when a target is chosen.
    QSize size(Settings::SelectFolderDialogShellFormWidth.read(RzRegIniFile),
               Settings::SelectFolderDialogShellFormHeight.read(RzRegIniFile));
    const QString target = Platform::getExistingDirectory(
        this, u"请选择目标文件夹"_s, Settings::SelectFolderDialogShellInitFolderName.read(RzRegIniFile),
        &size, Platform::FolderDialogButtons::WithNewFolder);
    if (target.isEmpty())
        return;
    Settings::SelectFolderDialogShellInitFolderName.write(RzRegIniFile, target);
    Settings::SelectFolderDialogShellFormWidth.write(RzRegIniFile, size.width());
    Settings::SelectFolderDialogShellFormHeight.write(RzRegIniFile, size.height());

    // Sources are taken in the same order as rows, so finishFileOperation can pair the results
    // with rows by index.
    const QStringList sources = rowFilePathNames(rows);
    Platform::FileOperationResult result;
    bool cancelled = false;
    {
        auto progress = beginProgress(move ? u"正在移动文件"_s : u"正在复制文件"_s, true);
        const auto report = [&progress](quint64 done, quint64 total) {
            progress->pumpMessages();
            // Bytes are shown in KiB: 3 MiB done of 10 MiB gives 3072 of 10240.
            progress->setProgress(qint64(done / 1024), qint64(total / 1024));
            // Returning false asks the operation to stop once the user has cancelled.
            return !progress->cancelled();
        };
        result = move ? Platform::moveFilesToFolder(sources, target, report)
                      : Platform::copyFilesToFolder(sources, target, report);
        // Read before the block ends and the progress window is destroyed.
        cancelled = progress->cancelled();
    }
    const QString folder = QDir::toNativeSeparators(target);
    finishFileOperation(rows, result, move ? u"所选文件移动完毕。"_s : u"所选文件复制完毕。"_s,
                        move ? u"以下文件未能移动到“%1”："_s.arg(folder) : u"以下文件未能复制到“%1”："_s.arg(folder),
                        cancelled);
}

void TMainForm::PopupMenuFileListSelectedFileCopyClick()
{
    copyOrMoveSelectedFiles(false);
}

void TMainForm::PopupMenuFileListSelectedFileMoveClick()
{
    copyOrMoveSelectedFiles(true);
}

void TMainForm::PopupMenuFileListSelectedFileDeleteClick()
{
    const QList<int> rows = ui->NextGridFileList->selectedRows();
    if (rows.isEmpty())
        return;
    // The question the desktop asks before it takes files to the trash.
    const QString question = rows.size() == 1
        ? u"确实要把“%1”放入回收站吗？"_s.arg(ui->NextGridFileList->cellText(rows.first(), FileListColumnFileName))
        : u"确实要把这 %1 项放入回收站吗？"_s.arg(rows.size());
    // A single row names its file and more rows give the count; any answer but Yes stops.
    if (Platform::messageBox(this, question, u"删除文件"_s, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // No cancel flag is given here; rows whose files reached the trash leave the list.
    finishFileOperation(rows, Platform::moveFilesToTrash(rowFilePathNames(rows)), u"所选文件删除完毕。"_s,
                        u"以下文件未能放入回收站："_s);
}

void TMainForm::PopupMenuFileListSelectedOpenByExplorerClick()
{
    const int row = ui->NextGridFileList->currentRow();
    // Acts on the current row, not on the selection.
    if (row >= 0)
        Platform::showInFileManager(rowFilePathName(row));
}

void TMainForm::PopupMenuFileListSelectedOpenByCMDClick()
{
    const int row = ui->NextGridFileList->currentRow();
    if (row >= 0)
        // The command has no message of its own: a terminal that does not
        // start simply does not appear.
        static_cast<void>(Platform::openTerminal(ui->NextGridFileList->cellText(row, FileListColumnFolder)));
}
