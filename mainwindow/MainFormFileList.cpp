// The file list of the main window: loading rows, the reload, the display
// options and the three ways files arrive (open dialog, folder, drop).
#include "mainwindow/MainFormUnit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "mainwindow/DisplayRules.h"
#include "mainwindow/FileGathering.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/FileListRowBuilder.h"
#include "mainwindow/MainFormSettings.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"
#include "titleinfo/Tarnik_CIAInfo.h"
#include "titleinfo/Tarnik_TimeCounter.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;
namespace Settings = MainFormSettings;

namespace {

const QString kCiaExt = u".cia"_s;
// Text colour for rows whose built data says they have no SMDH.
const QColor kNoSmdhColor(0xFF, 0x00, 0xFF);

// The buttons are tested in the order given, so the first checked one wins; with none checked the
// result is None.
DisplayRules::Choice choiceOf(const QRadioButton *autoEng, const QRadioButton *autoJpn, const QRadioButton *user)
{
    if (autoEng->isChecked())
        return DisplayRules::Choice::AutoEng;
    if (autoJpn->isChecked())
        return DisplayRules::Choice::AutoJpn;
    if (user->isChecked())
        return DisplayRules::Choice::User;
    return DisplayRules::Choice::None;
}

} // namespace

// An empty stored folder falls back to the platform's program directory, so callers always get a
// folder.
QString TMainForm::programFolder() const
{
    return m_programFolder.isEmpty() ? Platform::programDir() : m_programFolder;
}

void TMainForm::setProgramFolder(const QString &folder)
{
    // Stores the folder with a trailing slash so names can be appended directly: "/opt/app"
    // becomes "/opt/app/" while "/opt/app/" is kept as it is.
    m_programFolder = folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TMainForm::rowFilePathName(int row) const
{
    // The two cells are joined with no separator, so the folder cell must end with '/'; e.g.
    // "/a/b/" and "x.cia" give "/a/b/x.cia".
    return ui->NextGridFileList->cellText(row, FileListColumnFolder)
        + ui->NextGridFileList->cellText(row, FileListColumnFileName);
}

QStringList TMainForm::rowFilePathNames(const QList<int> &rows) const
{
    QStringList paths;
    paths.reserve(rows.size());
    for (int row : rows)
        paths.append(rowFilePathName(row));
    return paths;
}

// The callbacks capture scope by reference, so scope must outlive every use of the result; callers
// declare it in the same block. begin opens a progress window, end closes it, and pump and
// progress do nothing while none is open.
FileGathering::GatherProgress TMainForm::gatherProgress(std::unique_ptr<ProgressScope> &scope)
{
    FileGathering::GatherProgress progress;
    progress.begin = [this, &scope](const QString &caption) { scope = beginProgress(caption); };
    progress.end = [&scope] { scope.reset(); };
    progress.pump = [&scope] {
        if (scope)
            scope->pumpMessages();
    };
    progress.progress = [&scope](qint64 done, qint64 total) {
        if (scope)
            scope->setProgress(done, total);
    };
    return progress;
}

// An empty list returns at once, leaving the totals and the status text as they were.
void TMainForm::AddCIAFilesToList(const QStringList &List)
{
    if (List.isEmpty())
        return;

    DisplayRules::Options options;
    options.title = choiceOf(ui->RadioButton4, ui->RadioButton5, ui->RadioButton6);
    options.titleUserIndex = ui->RzComboBox4->currentIndex();
    options.age = choiceOf(ui->RadioButton1, ui->RadioButton2, ui->RadioButton3);
    options.ageUserIndex = ui->RzComboBox3->currentIndex();
    options.source = ui->RadioButtonReadData->isChecked()       ? DisplayRules::Source::ReadData
        : ui->RadioButtonExternalData->isChecked() ? DisplayRules::Source::ExternalData
                                               : DisplayRules::Source::None;
    // The display options and release data are loaded once for the whole batch, not once for each
    // file.
    const FileListRowBuilder::BatchContext context =
        FileListRowBuilder::BatchContext::load(programFolder(), options);

    TCIAInfo info;
    // Every new row gets the auto-tick box's state, read once before the loop.
    const bool autoChecked = ui->CheckBoxAutoChecked->isChecked();
    {
        auto progress = beginProgress(u"载入CIA游戏文件至列表"_s);
        Platform::GridUpdateLocker update(ui->NextGridFileList);
        // Rows of one folder share its text, and rows of one picture (the
        // default icon) share the pixmap.
        QString folder;
        // Zero and a null pixmap mean that no picture has been converted yet.
        qint64 pictureKey = 0;
        QPixmap picture;
        const qsizetype count = List.size();
        for (qsizetype k = 0; k < count; ++k) {
            progress->pumpMessages();
            const QString &path = List.at(k);
            info.Clear();
            info.LoadFromFile(path);
            // Files the reader does not take as CIA get no row and are counted in neither total.
            if (!info.IsCIA)
                continue;

            // The reader looked the file up just before reading it; that
            // gives the size, the modification time and the attribute
            // letters without a look-up of their own.
            const Platform::RegularFileStatus &status = info.fileStatus();
            Platform::FileSummary summary =
                Platform::regularFileSummary(path, status.size, status.modifiedSeconds,
                                             status.modifiedNanoseconds, status.ownerWritable);
            FileListRowBuilder::FileFacts facts;
            facts.path = path;
            // The folder part keeps its trailing slash, so "/a/b/x.cia" gives "/a/b/"; a path with
            // no slash gives an empty folder, because lastIndexOf returns -1.
            const QStringView pathFolder = QStringView(path).first(path.lastIndexOf(u'/') + 1);
            // Only a change of folder makes a new string; consecutive files of one folder reuse
            // the same one.
            if (folder != pathFolder)
                folder = pathFolder.toString();
            facts.folder = folder;
            facts.size = summary.size;
            facts.modified = std::move(summary.modified);
            facts.attributes = std::move(summary.attributes);
            FileListRowBuilder::FileListRowData data =
                FileListRowBuilder::buildRow(info, context.releases.find(info.TitleID), context, facts);

            const int row = ui->NextGridFileList->addRow();
            // These totals add up over calls and are reset only by the reload and by clearing the
            // list, so the summary covers the whole list.
            if (data.hasNoSmdh)
                ++HasNoSMDHNumInTotal;
            else
                ++HasSMDHNumInTotal;
            ui->NextGridFileList->setCellBool(row, FileListColumnChecked, autoChecked);
            // A null icon always gets a new conversion; otherwise a repeated cache key reuses the
            // last pixmap, so ten rows sharing the default icon convert it once.
            if (data.icon.isNull() || data.icon.cacheKey() != pictureKey) {
                pictureKey = data.icon.cacheKey();
                // The file's own icon stays in its three bytes a pixel.
                const Qt::ImageConversionFlags flags =
                    data.icon.format() == QImage::Format_BGR888 ? Qt::NoFormatConversion : Qt::AutoColor;
                picture = QPixmap::fromImage(std::move(data.icon), flags);
            }
            ui->NextGridFileList->setCellObject(row, FileListColumnIcon, picture);
            // Every column from the file name on takes its text from the built row, except the
            // transfer progress, which starts at the number 0.
            for (int column = FileListColumnFileName; column < FileListColumnCount; ++column) {
                if (column == FileListColumnTransferProgress)
                    ui->NextGridFileList->setCellInt(row, column, 0);
                else
                    ui->NextGridFileList->setCellText(row, column, data.cells[column]);
            }
            if (data.hasNoSmdh)
                ui->NextGridFileList->setRowTextColor(row, kNoSmdhColor);
            // This is reported before the step counts as done, so the last file shows count - 1 of
            // count, e.g. 4 of 5.
            progress->setProgress(k, count);
        }
    }
    // Runs after the inner block has closed the progress window and released the grid lock.
    setStatusPanelText(0, FileListRowBuilder::loadSummaryText(ui->NextGridFileList->rowCount(),
                                                              HasNoSMDHNumInTotal, HasSMDHNumInTotal));
}

// Rebuilds every row from its path in the same order, so changed display options take effect;
// ticks return to the auto-tick setting.
void TMainForm::ToolButtonReloadClick()
{
    StartTimeCounter(0);
    // AddCIAFilesToList only adds to the totals, so they are zeroed before the rows are rebuilt.
    HasNoSMDHNumInTotal = 0;
    HasSMDHNumInTotal = 0;
    // The paths are read from the cells, so this must happen before the rows are cleared.
    const QStringList paths = rowFilePathNames(allRows());
    ui->NextGridFileList->clearRows();
    AddCIAFilesToList(paths);
    StopTimeCounter(0);
    setStatusPanelText(1, GetTimeCounterText(0));
}

void TMainForm::RzURLLabelSomeMessageClick()
{
    Platform::messageBox(this, FileListRowBuilder::someMessageText(), FileListRowBuilder::someMessageCaption(),
                         QMessageBox::Information, QMessageBox::Ok);
}

// Stores the three flags, enables the user list only for the user choice, and reloads so that
// every row follows the new rule.
void TMainForm::writeTitleChoice(bool autoEng, bool autoJpn, bool user)
{
    Settings::GameNameShowAutoEng.write(RzRegIniFile, autoEng);
    Settings::GameNameShowAutoJpn.write(RzRegIniFile, autoJpn);
    Settings::GameNameShowUser.write(RzRegIniFile, user);
    ui->RzComboBox4->setEnabled(user);
    ToolButtonReloadClick();
}

void TMainForm::writeAgeChoice(bool autoEng, bool autoJpn, bool user)
{
    Settings::GameAgeShowAutoEng.write(RzRegIniFile, autoEng);
    Settings::GameAgeShowAutoJpn.write(RzRegIniFile, autoJpn);
    Settings::GameAgeShowUser.write(RzRegIniFile, user);
    ui->RzComboBox3->setEnabled(user);
    ToolButtonReloadClick();
}

void TMainForm::writeSourceChoice(bool readData)
{
    Settings::ReadDataInfoShow.write(RzRegIniFile, readData);
    Settings::ExternalDataInfoShow.write(RzRegIniFile, !readData);
    ToolButtonReloadClick();
}

// A radio button's handler runs only when it becomes selected.
void TMainForm::RadioButton1Click()
{
    if (ui->RadioButton1->isChecked())
        writeAgeChoice(true, false, false);
}

void TMainForm::RadioButton2Click()
{
    if (ui->RadioButton2->isChecked())
        writeAgeChoice(false, true, false);
}

void TMainForm::RadioButton3Click()
{
    if (ui->RadioButton3->isChecked())
        writeAgeChoice(false, false, true);
}

void TMainForm::RadioButton4Click()
{
    if (ui->RadioButton4->isChecked())
        writeTitleChoice(true, false, false);
}

void TMainForm::RadioButton5Click()
{
    if (ui->RadioButton5->isChecked())
        writeTitleChoice(false, true, false);
}

void TMainForm::RadioButton6Click()
{
    if (ui->RadioButton6->isChecked())
        writeTitleChoice(false, false, true);
}

void TMainForm::RadioButtonReadDataClick()
{
    if (ui->RadioButtonReadData->isChecked())
        writeSourceChoice(true);
}

void TMainForm::RadioButtonExternalDataClick()
{
    if (ui->RadioButtonExternalData->isChecked())
        writeSourceChoice(false);
}

void TMainForm::RzComboBox3Change()
{
    Settings::GameAgeShowUserIndex.write(RzRegIniFile, ui->RzComboBox3->currentIndex());
    ToolButtonReloadClick();
}

void TMainForm::RzComboBox4Change()
{
    Settings::GameNameShowUserIndex.write(RzRegIniFile, ui->RzComboBox4->currentIndex());
    ToolButtonReloadClick();
}

// First deletes the rows whose paths removeVanishedPaths reports, then lets FileGathering drop
// from List what is already loaded; callers add List only when this returns true.
bool TMainForm::RemoveDuplicateFiles(QStringList &List)
{
    const QList<int> vanished =
        FileGathering::removeVanishedPaths(rowFilePathNames(allRows()), AllFilePathNameList);
    if (!vanished.isEmpty())
        ui->NextGridFileList->deleteRows(vanished);

    std::unique_ptr<ProgressScope> scope;
    // Any progress window the gathering opened closes when scope is destroyed on return.
    return FileGathering::RemoveDuplicateFiles(this, List, AllFilePathNameList, gatherProgress(scope));
}

void TMainForm::MMenuFileAddFilesClick()
{
    const QStringList picked = Platform::getOpenFileNames(
        this, u"打开一个或多个CIA文件"_s, QString(), u"CIA文件 (*.cia);;所有文件 (*)"_s);
    if (picked.isEmpty())
        return;
    QList<FileGathering::SkippedPick> skipped;
    // Picks that withoutMisspelledNames leaves out are collected in skipped and reported after
    // loading, even when nothing was loaded.
    QStringList list = FileGathering::withoutMisspelledNames(picked, &skipped);
    if (!list.isEmpty() && RemoveDuplicateFiles(list))
        AddCIAFilesToList(list);
    reportSkippedPicks(skipped);
}

void TMainForm::MMenuFileAddAFolderClick()
{
    // The start folder and dialog size are read here and written back only after a folder is
    // chosen; a cancel returns before the timer starts.
    const QString start = Settings::SelectFolderDialogInitFolderName.read(RzRegIniFile);
    QSize size(Settings::SelectFolderDialogFormWidth.read(RzRegIniFile),
               Settings::SelectFolderDialogFormHeight.read(RzRegIniFile));
    const QString folder = Platform::getExistingDirectory(this, u"请选择一个文件夹"_s, start, &size);
    if (folder.isEmpty())
        return;
    StartTimeCounter(0);
    Settings::SelectFolderDialogInitFolderName.write(RzRegIniFile, folder);
    Settings::SelectFolderDialogFormWidth.write(RzRegIniFile, size.width());
    Settings::SelectFolderDialogFormHeight.write(RzRegIniFile, size.height());
    ui->RzComboBoxPath->setEditText(folder);
    AddComboHistory(Settings::PathHistory, ui->RzComboBoxPath);

    QStringList list;
    std::unique_ptr<ProgressScope> scope;
    qsizetype skippedNames = 0;
    // Each step runs only if the previous one returned true; scope is declared outside so one
    // progress window can span the search and the duplicate check.
    if (FileGathering::FindFilesInFolder(folder, kCiaExt, ui->CheckBoxFlagFindDeepin->isChecked(), list,
                                         gatherProgress(scope), &skippedNames)
        && RemoveDuplicateFiles(list))
        AddCIAFilesToList(list);
    // The timer and the skipped-name report run whether or not any file was added.
    StopTimeCounter(0);
    setStatusPanelText(1, GetTimeCounterText(0));
    reportSkippedNames(skippedNames);
}

void TMainForm::reportSkippedNames(qsizetype count)
{
    if (count > 0)
        Platform::messageBox(this, u"有 %1 个文件或文件夹的名称不是有效的 UTF-8 文字，无法准确指向，已跳过。"_s.arg(count),
                             u"温馨提示"_s, QMessageBox::Information, QMessageBox::Ok);
}

void TMainForm::reportSkippedPicks(const QList<FileGathering::SkippedPick> &skipped)
{
    if (skipped.isEmpty())
        return;
    QStringList lines{u"以下所选文件没有载入：所在文件夹中另有一个名称不是有效 UTF-8 文字的文件，"
                      u"对话框中显示的名称与它相同，无法分辨选中的是哪一个。"_s};
    for (const FileGathering::SkippedPick &pick : skipped)
        lines.append(u"%1（另一个文件：%2）"_s.arg(pick.picked, FileGathering::visibleBytes(pick.lookalike)));
    Platform::messageBox(this, lines.join(u'\n'), u"温馨提示"_s, QMessageBox::Information, QMessageBox::Ok);
}

// skippedNames arrives with the count from the drop and FindFilesInList may add to it, so one
// message covers both.
void TMainForm::WMDropFiles(const QStringList &dropped, qsizetype skippedNames)
{
    StartTimeCounter(0);
    if (!dropped.isEmpty()) {
        const QString &first = dropped.first();
        // The path box shows the first dropped item's folder with its slash, e.g. "/a/b/c.cia"
        // gives "/a/b/".
        ui->RzComboBoxPath->setEditText(first.left(first.lastIndexOf(u'/') + 1));
        QStringList list;
        std::unique_ptr<ProgressScope> scope;
        if (FileGathering::FindFilesInList(dropped, kCiaExt, ui->CheckBoxFlagFindDeepin->isChecked(), list,
                                           gatherProgress(scope), &skippedNames)
            && RemoveDuplicateFiles(list))
            AddCIAFilesToList(list);
    }
    StopTimeCounter(0);
    setStatusPanelText(1, GetTimeCounterText(0));
    reportSkippedNames(skippedNames);
}

namespace {

// The local paths of dropped URLs. A URL carries the name's bytes
// percent-encoded; one whose bytes do not decode exactly is counted in
// *skipped instead.
QStringList localPathsOf(const QMimeData *mime, qsizetype *skipped = nullptr)
{
    QStringList paths;
    // A null or URL-less payload gives an empty list and leaves *skipped unchanged.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        // URLs that are not local files are ignored and not counted.
        if (!url.isLocalFile())
            continue;
        // The name's bytes are recovered from the fully percent-encoded path and checked with
        // spellsName; only names it accepts are turned into local paths.
        if (FileGathering::spellsName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())))
            paths.append(url.toLocalFile());
        else if (skipped != nullptr)
            ++*skipped;
    }
    return paths;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    qsizetype skipped = 0;
    // A drag whose every name was skipped is still accepted, so the drop can report them.
    if (!localPathsOf(event->mimeData(), &skipped).isEmpty() || skipped > 0)
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    qsizetype skipped = 0;
    const QStringList paths = localPathsOf(event->mimeData(), &skipped);
    // With nothing usable and nothing skipped, the drop is left unaccepted.
    if (paths.isEmpty() && skipped == 0)
        return;
    event->acceptProposedAction();
    WMDropFiles(paths, skipped);
}
