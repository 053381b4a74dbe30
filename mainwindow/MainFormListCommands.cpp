// The file list's own commands: ticking, selecting, moving and removing
// rows, clearing the list and fitting the columns.
#include "mainwindow/MainFormUnit.h"

#include <numeric>

#include <QHash>
#include <QMenu>

#include "mainwindow/FileGathering.h"
#include "mainwindow/FileListColumns.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kUntickedNameColor(0x80, 0x80, 0x80);

} // namespace

void TMainForm::setRowTicked(int row, bool ticked)
{
    NextGridFileList->setCellBool(row, FileListColumnChecked, ticked);
    NextGridFileList->setCellTextColor(row, FileListColumnFileNameNew,
                                       ticked ? palette().color(QPalette::WindowText) : kUntickedNameColor);
}

void TMainForm::setTicks(const QList<int> &rows, std::optional<bool> ticked)
{
    Platform::GridUpdateLocker update(NextGridFileList);
    for (int row : rows)
        setRowTicked(row, ticked.value_or(!NextGridFileList->cellBool(row, FileListColumnChecked)));
}

QList<int> TMainForm::allRows() const
{
    QList<int> rows(NextGridFileList->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

void TMainForm::PopupMenuFileListPopup()
{
    const bool rows = NextGridFileList->rowCount() > 0;
    const bool selection = NextGridFileList->selectedCount() > 0;
    const bool current = NextGridFileList->currentRow() >= 0;
    for (QAction *item : {PopupMenuFileListReload, PopupMenuFileListSelectAll, PopupMenuFileListCheckedAllTrue,
                          PopupMenuFileListCheckedAllFalse, PopupMenuFileListCheckedReverse})
        item->setEnabled(rows);
    for (QAction *item :
         {PopupMenuFileListSelectReverse, PopupMenuFileListSelectedCheckedTrue, PopupMenuFileListSelectedCheckedFalse,
          PopupMenuFileListSelectedDelete, PopupMenuFileListSelectedMoveUp, PopupMenuFileListSelectedMoveDown,
          PopupMenuFileListSelectedMoveToTop, PopupMenuFileListSelectedMoveToBottom, PopupMenuFileListSelectedFileCopy,
          PopupMenuFileListSelectedFileMove, PopupMenuFileListSelectedFileDelete})
        item->setEnabled(selection);
    for (QAction *item : {PopupMenuFileListSelectedOpenByExplorer, PopupMenuFileListSelectedOpenByCMD})
        item->setEnabled(current);
}

void TMainForm::showFileListPopup(const QPoint &position)
{
    PopupMenuFileListPopup();
    PopupMenuFileList->popup(NextGridFileList->viewport()->mapToGlobal(position));
}

void TMainForm::NextGridFileListEditAccept(int row)
{
    // The grid has already stored the click; only the new name's colour follows it.
    setRowTicked(row, NextGridFileList->cellBool(row, FileListColumnChecked));
}

void TMainForm::PopupMenuFileListCheckedAllTrueClick()
{
    if (NextGridFileList->rowCount() > 0)
        setTicks(allRows(), true);
}

void TMainForm::PopupMenuFileListCheckedAllFalseClick()
{
    if (NextGridFileList->rowCount() > 0)
        setTicks(allRows(), false);
}

void TMainForm::PopupMenuFileListCheckedReverseClick()
{
    if (NextGridFileList->rowCount() > 0)
        setTicks(allRows(), std::nullopt);
}

void TMainForm::PopupMenuFileListSelectedCheckedTrueClick()
{
    if (NextGridFileList->selectedCount() > 0)
        setTicks(NextGridFileList->selectedRows(), true);
}

void TMainForm::PopupMenuFileListSelectedCheckedFalseClick()
{
    if (NextGridFileList->selectedCount() > 0)
        setTicks(NextGridFileList->selectedRows(), false);
}

void TMainForm::PopupMenuFileListSelectAllClick()
{
    if (NextGridFileList->rowCount() > 0)
        NextGridFileList->selectAll();
}

void TMainForm::PopupMenuFileListSelectReverseClick()
{
    const QList<int> selected = NextGridFileList->selectedRows();
    if (selected.isEmpty())
        return;
    QList<int> inverted;
    const int rows = NextGridFileList->rowCount();
    for (int row = 0, next = 0; row < rows; ++row) {
        if (next < selected.size() && selected.at(next) == row)
            ++next;
        else
            inverted.append(row);
    }
    NextGridFileList->setSelectedRows(inverted);
}

void TMainForm::PopupMenuFileListSelectedMoveUpClick()
{
    NextGridFileList->moveSelectedRowsUp();
}

void TMainForm::PopupMenuFileListSelectedMoveDownClick()
{
    NextGridFileList->moveSelectedRowsDown();
}

void TMainForm::PopupMenuFileListSelectedMoveToTopClick()
{
    NextGridFileList->moveSelectedRowsToTop();
}

void TMainForm::PopupMenuFileListSelectedMoveToBottomClick()
{
    NextGridFileList->moveSelectedRowsToBottom();
}

void TMainForm::removeRows(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    QStringList paths;
    paths.reserve(rows.size());
    for (int row : rows)
        paths.append(rowFilePathName(row));
    removeLoadedPaths(paths);
    NextGridFileList->deleteRows(rows);
}

void TMainForm::removeLoadedPaths(const QStringList &paths)
{
    // Each path takes out the first listed entry equal to it, ignoring case.
    QHash<QString, int> pending;
    for (const QString &path : paths)
        ++pending[FileGathering::pathKey(path)];
    AllFilePathNameList.removeIf([&pending](const QString &entry) {
        const auto it = pending.find(FileGathering::pathKey(entry));
        if (it == pending.end() || it.value() == 0)
            return false;
        --it.value();
        return true;
    });
}

void TMainForm::PopupMenuFileListSelectedDeleteClick()
{
    removeRows(NextGridFileList->selectedRows());
}

void TMainForm::MMenuFileFileListClearClick()
{
    if (NextGridFileList->rowCount() == 0)
        return;
    if (Platform::messageBox(this, u"即将清空列表内的文件，是否继续？"_s, u"温馨提示"_s, QMessageBox::Information,
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    AllFilePathNameList.clear();
    NextGridFileList->clearRows();
    HasNoSMDHNumInTotal = 0;
    HasSMDHNumInTotal = 0;
    RadioButtonNoRename->setChecked(true);
    setStatusPanelText(0, statusPanel0LayoutText());
}

void TMainForm::SpeedButtonAutoFitClick()
{
    for (int column : {FileListColumnFileName, FileListColumnFileNameNew, FileListColumnTitleLong,
                       FileListColumnTitleShort, FileListColumnTitleChs, FileListColumnPublisher,
                       FileListColumnRegionLockout, FileListColumnAgeRating, FileListColumnFolder})
        NextGridFileList->bestFitColumn(column);
}
