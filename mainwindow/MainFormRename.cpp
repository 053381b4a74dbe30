// Batch rename on the main window: the expression box, its tag buttons and
// delayed preview, and the rename of the ticked files.
#include "mainwindow/MainFormUnit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include "mainwindow/BatchRename.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormSettings.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;

// The timer ticks every 100 ms for the window's whole life; whether a tick does anything is left
// to BatchRename::typingTimerTick and TypeTimePoint. The box and its line edit both get this
// window's event filter, because either of them can hold focus and receive the keys.
void TMainForm::setUpRename()
{
    TimerInput = new QTimer(this);
    TimerInput->setObjectName(u"TimerInput"_s);
    TimerInput->setInterval(100);
    connect(TimerInput, &QTimer::timeout, this, &TMainForm::TimerInputTimer);
    TimerInput->start();

    QLineEdit *edit = ui->RzComboBoxCIARename->lineEdit();
    // textEdited is raised only for the user's own edits, not for setEditText, so the rewrite in
    // RzComboBoxCIARenameChange does not call itself again. activated covers picking a remembered
    // entry from the list.
    connect(edit, &QLineEdit::textEdited, this, &TMainForm::RzComboBoxCIARenameChange);
    connect(ui->RzComboBoxCIARename, &QComboBox::activated, this, &TMainForm::RzComboBoxCIARenameChange);
    edit->installEventFilter(this);
    ui->RzComboBoxCIARename->installEventFilter(this);

    // The preview runs when "rename" becomes chosen; "keep" restores the names.
    connect(ui->RadioButtonRename, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButtonRenameClick();
    });
    connect(ui->RadioButtonNoRename, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButtonNoRenameClick();
    });
}

// Returning true swallows Enter and Escape, so the combo box does not also act on them. Focus-out
// is never swallowed, so the change of focus itself goes on as usual.
bool TMainForm::renameBoxEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RzComboBoxCIARenameKeyPress();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            RzComboBoxCIARenameKeyDown();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        // Opening the box's own list is not leaving it.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            RzComboBoxCIARenameExit();
        return false;
    default:
        return false;
    }
}

void TMainForm::RzComboBoxCIARenameChange()
{
    // Every edit sets the counter back to 0, which restarts the delay before the timer previews.
    TypeTimePoint = 0;
    QLineEdit *edit = ui->RzComboBoxCIARename->lineEdit();
    const BatchRename::ExpressionEdit cleaned =
        BatchRename::removeExpressionInvalidChars(ui->RzComboBoxCIARename->currentText(), edit->cursorPosition());
    // The text is written back only when something was removed. setEditText moves the caret to the
    // end, so writing it back every time would throw away the user's caret position.
    if (!cleaned.changed)
        return;
    ui->RzComboBoxCIARename->setEditText(cleaned.text);
    edit->setCursorPosition(cleaned.caret);
}

void TMainForm::RzComboBoxCIARenameExit()
{
    // Values of 10 and above mean nothing is pending: 10 is the start value set in FormCreate, and
    // 11 is set here. So leaving the box previews only after an edit, and leaving it a second time
    // does not preview again.
    if (TypeTimePoint < 10) {
        RadioButtonRenameClick();
        TypeTimePoint = 11;
    }
}

void TMainForm::RzComboBoxCIARenameKeyDown()
{
    // Escape clears the box only while the box or its line edit has focus. Resetting the counter
    // lets the cleared text be previewed later like any other edit.
    if (ui->RzComboBoxCIARename->hasFocus() || ui->RzComboBoxCIARename->lineEdit()->hasFocus()) {
        ui->RzComboBoxCIARename->setEditText(QString());
        TypeTimePoint = 0;
    }
}

void TMainForm::RzComboBoxCIARenameKeyPress()
{
    RadioButtonRenameClick();
}

void TMainForm::TimerInputTimer()
{
    // Until the helper reports that the delay has passed, a tick does nothing.
    if (!BatchRename::typingTimerTick(TypeTimePoint))
        return;
    // A second after the last change the focused control gets an Enter; only
    // the expression box reacts to it, so the preview runs when it has focus.
    QWidget *focus = QApplication::focusWidget();
    if (focus == ui->RzComboBoxCIARename || focus == ui->RzComboBoxCIARename->lineEdit())
        RzComboBoxCIARenameKeyPress();
}

// The tag replaces the selected text, or is inserted at the caret when nothing is selected. For
// example, with "ab" and the caret at 1, start is 1 and length is 0, so the tag goes between a and
// b. Focus is set before the caret so the caret shows in the box. The final call cleans the new
// text and restarts the delay, since setEditText raises no textEdited.
void TMainForm::InsertTagToComboBox(QComboBox *Combo, const QString &Tag)
{
    QLineEdit *edit = Combo->lineEdit();
    const bool selected = edit->hasSelectedText();
    const int start = selected ? edit->selectionStart() : edit->cursorPosition();
    const int length = selected ? int(edit->selectedText().size()) : 0;
    const BatchRename::ExpressionEdit inserted = BatchRename::insertTag(Combo->currentText(), start, length, Tag);
    Combo->setEditText(inserted.text);
    Combo->setFocus();
    edit->setCursorPosition(inserted.caret);
    RzComboBoxCIARenameChange();
}

void TMainForm::SpeedButton1Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(1)); }
void TMainForm::SpeedButton2Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(2)); }
void TMainForm::SpeedButton3Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(3)); }
void TMainForm::SpeedButton4Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(4)); }
void TMainForm::SpeedButton5Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(5)); }
void TMainForm::SpeedButton6Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(6)); }
void TMainForm::SpeedButton7Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(7)); }
void TMainForm::SpeedButton8Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(8)); }
void TMainForm::SpeedButton9Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(9)); }
void TMainForm::SpeedButton10Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(10)); }
void TMainForm::SpeedButton11Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(11)); }
void TMainForm::SpeedButton12Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(12)); }
void TMainForm::SpeedButton13Click() { InsertTagToComboBox(ui->RzComboBoxCIARename, BatchRename::tagOfSpeedButton(13)); }

// This preview runs from Enter, from the timer, on leaving the box and when "rename" is chosen. An
// empty grid returns before the expression is added to the history. Each preview that does run
// stores the typed expression as the newest history entry.
void TMainForm::RadioButtonRenameClick()
{
    const int rows = ui->NextGridFileList->rowCount();
    if (rows == 0)
        return;
    AddComboHistory(MainFormSettings::RenameHistory, ui->RzComboBoxCIARename);
    const QString expression = ui->RzComboBoxCIARename->currentText();
    const bool rename = ui->RadioButtonRename->isChecked();
    const BatchRename::RenameOptions options{ui->Edit2->text(), ui->CheckBox1->isChecked()};
    Platform::GridUpdateLocker update(ui->NextGridFileList);
    QStringList cells;
    for (int row = 0; row < rows; ++row) {
        // When "keep" is chosen or the row is unticked, the new-name column simply repeats the
        // current name.
        if (!rename || !ui->NextGridFileList->cellBool(row, FileListColumnChecked)) {
            ui->NextGridFileList->setCellText(row, FileListColumnFileNameNew,
                                              ui->NextGridFileList->cellText(row, FileListColumnFileName));
            continue;
        }
        // One list is reused for every row and cleared first, so it holds exactly this row's
        // columns in column order. The index passed is 1-based: the first of 25 rows is passed as
        // 1 with a total of 25.
        cells.clear();
        for (int column = 0; column < FileListColumnCount; ++column)
            cells.append(ui->NextGridFileList->cellText(row, column));
        ui->NextGridFileList->setCellText(row, FileListColumnFileNameNew,
                                          BatchRename::previewName(expression, cells, row + 1, rows, options));
    }
}

void TMainForm::RadioButtonNoRenameClick()
{
    const int rows = ui->NextGridFileList->rowCount();
    if (rows == 0)
        return;
    Platform::GridUpdateLocker update(ui->NextGridFileList);
    for (int row = 0; row < rows; ++row)
        ui->NextGridFileList->setCellText(row, FileListColumnFileNameNew,
                                          ui->NextGridFileList->cellText(row, FileListColumnFileName));
}

// A snapshot of every row is taken before any rename, so the grid cells written by the callback
// cannot change the input of later rows.
void TMainForm::MMenuGoRenameClick()
{
    const int rows = ui->NextGridFileList->rowCount();
    if (rows == 0)
        return;
    QList<BatchRename::RenameRow> renameRows;
    renameRows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        renameRows.append({ui->NextGridFileList->cellBool(row, FileListColumnChecked),
                           ui->NextGridFileList->cellText(row, FileListColumnFolder),
                           ui->NextGridFileList->cellText(row, FileListColumnFileName),
                           ui->NextGridFileList->cellText(row, FileListColumnFileNameNew)});
    }

    BatchRename::RenameSummary summary;
    QList<BatchRename::PathChange> changes;
    {
        // The block ends the progress display and the grid lock before the summary is shown. The
        // guard, declared last, runs first and also runs when an exception leaves the block.
        auto progress = beginProgress(u"正在批量更名"_s);
        Platform::GridUpdateLocker update(ui->NextGridFileList);
        // Renames already done are recorded even when an error ends the run.
        const auto record = qScopeGuard([&] { BatchRename::replaceLoadedPaths(AllFilePathNameList, changes); });
        summary = BatchRename::renameRows(renameRows, [&](int row, const BatchRename::RenameRowResult &result) {
            // Both name columns take the new name, so a later preview starts from the name the
            // file now has.
            if (result.outcome == BatchRename::RenameOutcome::Succeeded) {
                ui->NextGridFileList->setCellText(row, FileListColumnFileName, result.newFileName);
                ui->NextGridFileList->setCellText(row, FileListColumnFileNameNew, result.newFileName);
                changes.append({result.oldPath, result.newPath});
            }
            // Progress follows the row count. For example, after the third of 8 rows it shows
            // 3*100/8, which is 37 percent.
            progress->setProgress(row + 1, rows);
        });
    }
    setStatusPanelText(2, BatchRename::summaryText(summary));
}
