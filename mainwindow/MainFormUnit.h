#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include "install/InstallHost.h"
#include "mainwindow/FileGathering.h"
#include "mainwindow/LayoutScale.h"
#include "platform/IniStore.h"

class QComboBox;
class QTimer;
class QLabel;

namespace Platform {
struct FileOperationResult;
class InputBlocker;
class WindowPlacement;
} // namespace Platform

namespace Ui {
class MainForm;
} // namespace Ui

// The main window. Its controls are the form's (forms/MainForm.ui), known
// by their object names; the handlers are its public slots.
class TMainForm final : public QMainWindow, public Install::InstallHost
{
    Q_OBJECT

public:
    // An empty path means the settings file beside the executable.
    explicit TMainForm(const QString &iniFilePathName = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Status bar panels 0 (load summary), 1 (elapsed time), 2 (mode or rename summary).
    QLabel *statusPanel(int index) const;
    void setStatusPanelText(int index, const QString &text);
    // What panel 0 shows while no file is loaded.
    static QString statusPanel0LayoutText();

    // Where the release list, the Chinese title list and the covers are
    // looked for: the program's folder unless set otherwise.
    QString programFolder() const;
    void setProgramFolder(const QString &folder);

    // rowFilePathName of several rows, in the order given.
    QStringList rowFilePathNames(const QList<int> &rows) const;

    // Install::InstallHost: what the install windows read and write.
    QWidget *hostWindow() override { return this; }
    Install::InstallSettings installSettings() const override;
    int fileRowCount() const override;
    QString rowFilePathName(int row) const override;
    Install::RowFileDetails rowFileDetails(int row) const override;
    void setRowTransferCells(int row, std::optional<Install::TransferState> state,
                             std::optional<int> percent) override;

    // The settings file path for an executable: its folder + its name
    // without the last extension + ".ini".
    static QString settingsPathForExecutable(const QString &executablePath);

    // Shows the progress panel and refuses input to the window until the
    // returned object is destroyed, also when an error passes. A cancellable
    // operation's panel has a Cancel button (Escape presses it), the one
    // input that still passes.
    class ProgressScope;
    std::unique_ptr<ProgressScope> beginProgress(const QString &caption, bool cancellable = false);

    // The settings as they stand in memory, to be written at close.
    const Platform::IniStore &settings() const;
    // The sizes set in code, at the scale the window was laid out at.
    const LayoutScale::MainFormSizes &layoutSizes() const;
    // The full path of every file handed to the loader since the list was
    // last cleared, in the order added.
    const QStringList &loadedFilePathNames() const;
    // Files with readable title information among those the load summary
    // counts (since the list was last cleared or reloaded).
    int smdhFileCount() const;

public slots:
    void MMenuFileExitClick();
    void MMenuHelpOfficialWebSiteClick();
    void MMenuHelpAboutClick();
    void RzURLLabel2Click();

    void MMenuFileAddFilesClick();
    void MMenuFileAddAFolderClick();
    void ToolButtonReloadClick();
    void RzURLLabelSomeMessageClick();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void RadioButtonReadDataClick();
    void RadioButtonExternalDataClick();
    void RzComboBox3Change();
    void RzComboBox4Change();

    void RzComboBoxCIARenameChange();
    void RzComboBoxCIARenameExit();
    void RzComboBoxCIARenameKeyDown();
    void RzComboBoxCIARenameKeyPress();
    void TimerInputTimer();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void RadioButtonRenameClick();
    void RadioButtonNoRenameClick();
    void MMenuGoRenameClick();

    void MMenuGoFBIClick();
    void MMenuGoQRCodeClick();
    void MMenuGoSendURLClick();
    void NxHyperlinkColumnClick(int row);

    void PopupMenuFileListPopup();
    void NextGridFileListEditAccept(int row);
    void PopupMenuFileListSelectAllClick();
    void PopupMenuFileListSelectReverseClick();
    void PopupMenuFileListSelectedCheckedTrueClick();
    void PopupMenuFileListSelectedCheckedFalseClick();
    void PopupMenuFileListCheckedAllTrueClick();
    void PopupMenuFileListCheckedAllFalseClick();
    void PopupMenuFileListCheckedReverseClick();
    void PopupMenuFileListSelectedDeleteClick();
    void PopupMenuFileListSelectedMoveUpClick();
    void PopupMenuFileListSelectedMoveDownClick();
    void PopupMenuFileListSelectedMoveToTopClick();
    void PopupMenuFileListSelectedMoveToBottomClick();
    void PopupMenuFileListSelectedFileCopyClick();
    void PopupMenuFileListSelectedFileMoveClick();
    void PopupMenuFileListSelectedFileDeleteClick();
    void PopupMenuFileListSelectedOpenByExplorerClick();
    void PopupMenuFileListSelectedOpenByCMDClick();
    void MMenuFileFileListClearClick();
    void SpeedButtonAutoFitClick();

    void MMenuViewMode0Click();
    void MMenuViewMode1Click();
    void MMenuViewMode2Click();

    void CheckBoxFlagFindDeepinClick();
    void CheckBoxAutoCheckedClick();
    void Edit2Change();
    void CheckBox1Click();
    void RzComboBoxBufSizeChange();
    void RzComboBoxFBIVersionChange();
    void ButtonRemoteIPClick();
    void ButtonComputerIPClick();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void StatusBarResize();
    void RzGroupBox1Resize();
    void RzToolbarResize();

    void AddCIAFilesToList(const QStringList &List);
    bool RemoveDuplicateFiles(QStringList &List);
    // skippedNames: dropped items already left out for names that cannot be
    // spelled exactly (FileGathering::spellsName).
    void WMDropFiles(const QStringList &dropped, qsizetype skippedNames = 0);
    void reportSkippedNames(qsizetype count);
    void reportSkippedPicks(const QList<FileGathering::SkippedPick> &skipped);
    FileGathering::GatherProgress gatherProgress(std::unique_ptr<ProgressScope> &scope);
    void writeTitleChoice(bool autoEng, bool autoJpn, bool user);
    void writeAgeChoice(bool autoEng, bool autoJpn, bool user);
    void writeSourceChoice(bool readData);

    bool PreflightCheck(const QString &ConfirmText);
    QList<int> tickedRows() const;
    void warnNoTickedRows();
    // Rows given by number read "开始传输" with no progress again.
    void setRowsReady(const QStringList &rowNumbers);
    // Returns the rows (as numbers) whose files were not sent.
    QStringList openSocketPushWindow(const QList<int> &rows);
    // Mode 0 pushes the URL list of the rows' files, mode 1 shows it as a QR code.
    void openUrlWindow(const QList<int> &rows, int mode);

    void setUpRename();
    bool renameBoxEvent(QEvent *event);
    void InsertTagToComboBox(QComboBox *Combo, const QString &Tag);

    void setRowTicked(int row, bool ticked);
    // Unset: each row's tick is inverted.
    void setTicks(const QList<int> &rows, std::optional<bool> ticked);
    QList<int> allRows() const;
    // Takes rows out of the grid and their entries out of the loaded paths.
    void removeRows(const QList<int> &rows);
    void showFileListPopup(const QPoint &position);
    void copyOrMoveSelectedFiles(bool move);
    // A cancelled operation shows no success, and of its failures only those
    // the cancel did not cause.
    void finishFileOperation(const QList<int> &rows, const Platform::FileOperationResult &result,
                             const QString &doneText, const QString &failedText, bool cancelled = false);

    void SetFunctionMode(int Mode);
    void writeFunctionMode(int mode);

    // `section`: one of MainFormSettings' history sections.
    void AddComboHistory(QStringView section, QComboBox *combo);
    void SaveComboBoxItems(QStringView section, const QStringList &items);
    void LoadComboBoxItems(QStringView section, QComboBox *combo);

    void readOptions();
    void setUpStatusBar();
    void setUpToolbarIcons();
    void setUpFileListClearButton();

    std::unique_ptr<Ui::MainForm> ui;
    Platform::IniStore RzRegIniFile;
    LayoutScale::MainFormSizes m_sizes;
    QString ApplicationIniFilePathName;
    QStringList AllFilePathNameList;
    int HasNoSMDHNumInTotal = 0;
    int HasSMDHNumInTotal = 0;
    int TypeTimePoint = 10;

    std::unique_ptr<Platform::WindowPlacement> RzFormState;
    QLabel *m_statusPanels[3] = {};
    QWidget *m_fileListClearButton = nullptr;
    QTimer *TimerInput = nullptr;
    QString m_programFolder;
    bool m_shownOnce = false;
    bool m_closed = false;
};

class TMainForm::ProgressScope final
{
public:
    ProgressScope(TMainForm &form, const QString &caption, bool cancellable);
    ~ProgressScope();
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    // Lets the window repaint and timers run between items.
    void pumpMessages();
    // Whole percent of done / total, truncated.
    void setProgress(qint64 done, qint64 total);
    bool cancelled() const { return m_cancelled; }

private:
    static constexpr qint64 kPumpIntervalMs = 10;

    TMainForm &m_form;
    std::unique_ptr<Platform::InputBlocker> m_blocker;
    QElapsedTimer m_sincePump;
    QMetaObject::Connection m_cancelConnection;
    bool m_cancelled = false;
};
