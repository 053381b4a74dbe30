#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "platform/Result.h"

// Batch rename of the ticked rows of the file list: the rename expression,
// the preview names of the new-name column and the rename on disk. Nothing
// here needs a widget; the window gathers the cells, calls these and
// writes back.
namespace BatchRename {

// The tag each tag button inserts: 1..12 give "<#A>".."<#L>", 13 gives
// "<NAME>"; anything else gives an empty text.
QString tagOfSpeedButton(int number);

// Characters the expression may not hold while typed: U+0000..U+001F and
// " * / : ? \ |. The angle brackets stay for the tags.
bool isExpressionInvalidChar(QChar c);
// Characters taken out of a new name before the rename: U+0000..U+001F and
// * / : < > ? \ |. The quotation mark may stay.
bool isFileNameInvalidChar(QChar c);
QString removeFileNameInvalidChars(const QString &name);

// The text and caret of the expression box after an edit step. When
// `changed` is false the box keeps its text and caret as they are.
struct ExpressionEdit {
    QString text;
    int caret = 0;
    bool changed = false;
};

// Takes the invalid characters out of the expression. When any went, the
// caret goes back one place from where it was, however many went (so a
// typed colon vanishes with the caret where it was typed).
ExpressionEdit removeExpressionInvalidChars(const QString &text, int caret);

// Puts `tag` in place of the selection (or at the caret when nothing is
// selected); the caret lands just after the tag. The box must then run its
// change handler, which also filters the text.
ExpressionEdit insertTag(const QString &text, int selectionStart, int selectionLength, const QString &tag);

// What replaces every ":" in a new name, and whether the list number is
// filled with "0" to the width of the row count (settings
// "MaohaoReplaceText" and "Use0FillNumber").
struct RenameOptions {
    QString colonReplacement = QStringLiteral(u"\uFF1A");
    bool zeroFillNumber = true;
};

// The name as the file system will store it: each lone half of a UTF-16
// surrogate pair (damaged or crafted tag data) becomes U+FFFD, as the
// UTF-8 file name encoding writes it.
QString asStoredName(const QString &name);

// "<NAME>": the name before its last ".", or all of it without a ".".
QString fileNameWithoutExtension(const QString &fileName);

// "<#L>": the row number (from 1) in decimal, with `zeroFill` padded on the
// left with "0" to as many digits as `rowCount` has.
QString listNumberText(int rowNumber, int rowCount, bool zeroFill);

// The new-name text of a ticked row under "rename by expression": every tag
// (any letter case) replaced by its cell, every ":" by the colon
// replacement, then ".cia". `cells` holds the row's cell texts indexed by
// FileListColumn; cells past its end read as empty. Tags that tag data
// brings in are replaced too by the later passes (A..K, again A..K, L, L).
// The result is spelled as the file system will store it (asStoredName).
QString previewName(const QString &expression, const QStringList &cells, int rowNumber, int rowCount,
                    const RenameOptions &options);

// One row as the rename sees it.
struct RenameRow {
    bool ticked = false;
    QString folder;   // FileListColumnFolder, with its trailing "/"
    QString fileName; // FileListColumnFileName
    QString newName;  // FileListColumnFileNameNew
};

enum class RenameOutcome { Skipped, Succeeded, Failed };

struct RenameRowResult {
    RenameOutcome outcome = RenameOutcome::Skipped;
    QString oldPath;     // folder + old name
    QString newPath;     // on success: folder + the name the file has now
    QString newFileName; // on success: the text for the name and new-name cells
    Platform::Error error; // on failure: why the system refused the rename
};

struct RenameSummary {
    int succeeded = 0;
    int failed = 0;
    int skipped = 0;
};

// "更名完毕（成功: s 个，失败: f 个，跳过: k 个）" for status bar panel 2.
QString summaryText(const RenameSummary &summary);

// Renames the ticked rows in row order, each in its own folder, to the name
// of its new-name cell with the file-name invalid characters taken out and
// spelled as stored (asStoredName):
//  - unticked rows, and rows whose new name is their name or whose target is
//    their own path (tested before the clash search), are skipped;
//  - a trimmed name of exactly ".cia" becomes "(null).cia";
//  - a name that another row's path holds (ignoring letter case, as the
//    paths stand when the row comes up) gets "_1", "_2"... before ".cia";
//  - a file already on disk under the target name is never replaced
//    (Platform::renameInFolder): that row fails, as does any rename the
//    system refuses.
// `onRow(row, result)` runs after every row, ticked or not, in row order,
// so the window can update the row, the loaded-path list and the progress
// (row + 1 rows done). An exception from it ends the run.
RenameSummary renameRows(const QList<RenameRow> &rows,
                         const std::function<void(int row, const RenameRowResult &result)> &onRow = {});

// Replaces the entries of renamed files in the loaded-path list, in the
// order of the renames, with one pass over the list: each old path's entry
// is the first spelled exactly as it (a path differing only in letter case
// is another file); an old path without an entry changes nothing.
struct PathChange {
    QString oldPath;
    QString newPath;
};
void replaceLoadedPaths(QStringList &list, const QList<PathChange> &changes);

// The delayed preview: one step of the 100 ms timer on the typing counter
// (11 idle, 0..9 pending, 10 due). Returns true on the tick that makes it
// 10, when the window sends Enter to the focused control.
bool typingTimerTick(int &typeTimePoint);

} // namespace BatchRename
