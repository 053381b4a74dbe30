#include "mainwindow/MainFormUnit.h"

#include <cmath>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>

#include "mainwindow/AboutFormUnit.h"
#include "mainwindow/ComboHistory.h"
#include "mainwindow/FBISettings.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/LayoutScale.h"
#include "mainwindow/MainFormSettings.h"
#include "mainwindow/ProgramVersion.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/Dialogs.h"
#include "platform/InputBlocker.h"
#include "platform/WindowPlacement.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;
namespace Settings = MainFormSettings;

namespace {

// There is no web site of our own; the link leads to the documentation of
// the files this program manages.
const QUrl kHomePage(u"https://www.3dbrew.org/wiki/CIA"_s);

const QString kStatusPanel0Layout =
    u"请载入CIA游戏文件（支持选择文件载入、选择文件夹载入和资源管理器拖拽载入）"_s;

// Sets a radio button from the settings: becoming checked raises its click,
// and a hand-edited file may leave a group with no button checked at all.
void setRadioChecked(QRadioButton *button, bool checked)
{
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

void setBoldCaption(QGroupBox *box)
{
    // The children get their plain font first, so they never take the
    // caption's weight, not even for a moment (a combo box would lay out its
    // items again in a bold face it never shows).
    QFont plain = box->font();
    plain.setBold(false);
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setFont(plain);
    QFont bold = plain;
    bold.setBold(true);
    box->setFont(bold);
}

// The column widths were chosen for a narrow 8-point font in which a Title ID
// (16 hex digits) takes about 96 pixels; text columns widen with the font
// actually used so that their usual contents stay readable.
Platform::GridColumns scaledToFont(Platform::GridColumns columns, const QFontMetrics &metrics)
{
    const double factor = qMax(1.0, metrics.horizontalAdvance(u"0123456789ABCDEF"_s) / 96.0);
    for (Platform::GridColumn &column : columns) {
        const bool text = column.kind == Platform::GridColumnKind::Text
            || column.kind == Platform::GridColumnKind::Number;
        if (text && column.width > 0)
            column.width = int(std::ceil(column.width * factor));
    }
    return columns;
}

// The main tool bar: no frame, and a white to sky blue gradient in place of
// the style's own panel. Drawn by code: a style sheet would also re-polish
// and restyle every button on the bar.
class ToolBarStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ToolBarFrameWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element != CE_ToolBar) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor(0x87, 0xce, 0xeb));
        painter->fillRect(option->rect, gradient);
    }
};

// The tool bars' white-to-colour vertical gradient.
void paintGradient(QWidget *bar, const QColor &bottom)
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, bottom);
    QPalette palette = bar->palette();
    palette.setBrush(QPalette::Window, gradient);
    bar->setPalette(palette);
    bar->setAutoFillBackground(true);
}

void setComboIndex(QComboBox *combo, int index)
{
    // An index outside the items leaves the box without a selection.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

} // namespace

TMainForm::TMainForm(const QString &iniFilePathName, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainForm>())
{
    ui->setupUi(this);
    setUpToolbarIcons();
    setUpFileListClearButton();
    setUpStatusBar();
    ui->NextGridFileList->setColumns(scaledToFont(fileListColumns(), ui->NextGridFileList->fontMetrics()));
    ui->NextGridFileList->setRowHeight(kFileListRowHeight);
    connect(ui->NextGridFileList, &Platform::Grid::customContextMenuRequested, this, &TMainForm::showFileListPopup);
    connect(ui->NextGridFileList, &Platform::Grid::hyperlinkClicked, this,
            [this](int row, int) { NxHyperlinkColumnClick(row); });
    connect(ui->NextGridFileList, &Platform::Grid::checkBoxToggled, this,
            [this](int row, int, bool) { NextGridFileListEditAccept(row); });
    // The popup's shortcuts work before the menu was ever opened. F5 is the
    // View menu's already; a second owner would make it ambiguous.
    for (QAction *item : ui->PopupMenuFileList->actions()) {
        if (item != ui->PopupMenuFileListReload && !item->isSeparator())
            addAction(item);
    }
    RzFormState = std::make_unique<Platform::WindowPlacement>(RzRegIniFile, Settings::Config.toString());
    for (QGroupBox *box : {ui->GroupBox1, ui->GroupBox2, ui->GroupBox3})
        setBoldCaption(box);
    // Port boxes take digits only.
    for (QLineEdit *port : {ui->EditPort, ui->EditHttpPort})
        port->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), port));

    // The path strip takes its width from the window, never from its
    // contents (the path box follows the strip).
    ui->RzToolbar->setMinimumSize(1, ui->RzToolbar->minimumHeight());
    ui->RzComboBoxPath->setMinimumWidth(0);
    // What is typed stays as typed: no inline completion from the remembered
    // entries (an editable box gets a completer of its own).
    for (QComboBox *box : {ui->RzComboBoxPath, ui->RzComboBoxCIARename})
        box->setCompleter(nullptr);

    setUpRename();

    ui->StatusBar->installEventFilter(this);
    ui->RzGroupBox1->installEventFilter(this);
    ui->RzToolbar->installEventFilter(this);

    ApplicationIniFilePathName = iniFilePathName.isEmpty()
        ? settingsPathForExecutable(QCoreApplication::applicationFilePath())
        : iniFilePathName;
    FormCreate();
    RzFormState->createStep(this);
}

TMainForm::~TMainForm() = default;

QString TMainForm::settingsPathForExecutable(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    return info.absolutePath() + u'/' + info.completeBaseName() + u".ini"_s;
}

QString TMainForm::statusPanel0LayoutText()
{
    return kStatusPanel0Layout;
}

const Platform::IniStore &TMainForm::settings() const
{
    return RzRegIniFile;
}

const LayoutScale::MainFormSizes &TMainForm::layoutSizes() const
{
    return m_sizes;
}

const QStringList &TMainForm::loadedFilePathNames() const
{
    return AllFilePathNameList;
}

int TMainForm::smdhFileCount() const
{
    return HasSMDHNumInTotal;
}

QLabel *TMainForm::statusPanel(int index) const
{
    return index >= 0 && index < 3 ? m_statusPanels[index] : nullptr;
}

void TMainForm::setStatusPanelText(int index, const QString &text)
{
    if (QLabel *panel = statusPanel(index))
        panel->setText(text);
}

void TMainForm::setUpStatusBar()
{
    static const int widths[3] = {450, 85, 50};
    const QString texts[3] = {kStatusPanel0Layout, u"36000.888 秒"_s, QString()};
    ui->StatusBar->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(texts[i], ui->StatusBar);
        panel->setObjectName(u"StatusBarPanel%1"_s.arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i < 2)
            panel->setFixedWidth(widths[i]);
        ui->StatusBar->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
}

void TMainForm::setUpToolbarIcons()
{
    QAction *const actions[] = {ui->ToolButtonAddFiles, ui->ToolButtonAddAFolder, ui->ToolButtonFileListClear,
                                ui->ToolButtonMode0, ui->ToolButtonMode1, ui->ToolButtonMode2,
                                ui->ToolButtonReload, ui->ToolButtonRename, ui->ToolButtonTransAllToFBI,
                                ui->ToolButtonQRCode, ui->ToolButtonFBIURL, ui->ToolButtonAbout};
    for (int i = 0; i < ToolbarIcons::Count; ++i)
        actions[i]->setIcon(ToolbarIcons::icon(ToolbarIcons::Index(i)));
    // Owned by the window and made after the bar, so it outlives the bar.
    auto *barStyle = new ToolBarStyle;
    barStyle->setParent(this);
    ui->ToolBar->setStyle(barStyle);
    paintGradient(ui->RzToolbar, QColor(0xdb, 0xe9, 0xf6));
}

void TMainForm::setUpFileListClearButton()
{
    // The clear button works like the others but is drawn in the
    // indeterminate look: its disabled picture on a dithered face. Its hint
    // is kept, not shown.
    const QPixmap grey = ToolbarIcons::icon(ToolbarIcons::ClearList)
                             .pixmap(ui->ToolBar->iconSize(), devicePixelRatio(), QIcon::Disabled);
    QIcon indeterminate;
    indeterminate.addPixmap(grey, QIcon::Normal);
    indeterminate.addPixmap(grey, QIcon::Disabled);
    ui->ToolButtonFileListClear->setIcon(indeterminate);
    m_fileListClearButton = ui->ToolBar->widgetForAction(ui->ToolButtonFileListClear);
    QPalette palette = m_fileListClearButton->palette();
    palette.setBrush(QPalette::Button, QBrush(palette.color(QPalette::Light), Qt::Dense4Pattern));
    m_fileListClearButton->setPalette(palette);
    m_fileListClearButton->setAutoFillBackground(true);
    m_fileListClearButton->installEventFilter(this);
}

void TMainForm::FormCreate()
{
    setWindowTitle(u"TARNIK Sorvane "_s + ProgramVersion);

    m_sizes = LayoutScale::mainFormSizes(LayoutScale::factorFromReferenceTop(ui->SpeedButton13->y()));

    HasNoSMDHNumInTotal = 0;
    HasSMDHNumInTotal = 0;
    AllFilePathNameList.clear();
    TypeTimePoint = 10;

    RzRegIniFile.setFilePath(QString());
    RzRegIniFile.setFilePath(ApplicationIniFilePathName);

    ui->PanelRzProgressBar->hide();
    ui->PanelRzProgressBar->setParent(ui->StatusBar);
    ui->PanelRzProgressBar->setMaximumHeight(QWIDGETSIZE_MAX);
    const int edge = LayoutScale::scaled(1, m_sizes.DPI);
    ui->PanelRzProgressBar->setGeometry(m_statusPanels[0]->width() + m_sizes.DPI_PanelRzProgressBarPadding1, edge,
                                        ui->PanelRzProgressBar->width(), ui->StatusBar->height() - edge);

    ui->RzPageControl->tabBar()->hide();

    const int mode = Settings::FunctionMode.read(RzRegIniFile);
    if (mode >= 0 && mode <= 2)
        SetFunctionMode(mode);

    readOptions();

    LoadComboBoxItems(Settings::PathHistory, ui->RzComboBoxPath);
    LoadComboBoxItems(Settings::RemoteIPHistory, ui->RzComboBoxRemoteIP);
    LoadComboBoxItems(Settings::ComputerIPHistory, ui->RzComboBoxComputerIP);
    LoadComboBoxItems(Settings::RenameHistory, ui->RzComboBoxCIARename);

    setAcceptDrops(true);
}

void TMainForm::readOptions()
{
    const auto read = [this](const auto &setting) { return setting.read(RzRegIniFile); };

    ui->CheckBoxFlagFindDeepin->setChecked(read(Settings::FindDeepin));
    ui->CheckBoxAutoChecked->setChecked(read(Settings::AutoChecked));

    setRadioChecked(ui->RadioButton4, read(Settings::GameNameShowAutoEng));
    setRadioChecked(ui->RadioButton5, read(Settings::GameNameShowAutoJpn));
    setRadioChecked(ui->RadioButton6, read(Settings::GameNameShowUser));
    setComboIndex(ui->RzComboBox4, read(Settings::GameNameShowUserIndex));

    setRadioChecked(ui->RadioButton1, read(Settings::GameAgeShowAutoEng));
    setRadioChecked(ui->RadioButton2, read(Settings::GameAgeShowAutoJpn));
    setRadioChecked(ui->RadioButton3, read(Settings::GameAgeShowUser));
    setComboIndex(ui->RzComboBox3, read(Settings::GameAgeShowUserIndex));

    setRadioChecked(ui->RadioButtonReadData, read(Settings::ReadDataInfoShow));
    setRadioChecked(ui->RadioButtonExternalData, read(Settings::ExternalDataInfoShow));

    ui->Edit2->setText(read(Settings::MaohaoReplaceText));
    ui->CheckBox1->setChecked(read(Settings::Use0FillNumber));

    setComboIndex(ui->RzComboBoxFBIVersion, read(Settings::FBIVersion));
    ui->RzComboBoxRemoteIP->setEditText(read(Settings::RemoteIP));
    ui->EditPort->setText(read(Settings::SocketPort));
    setComboIndex(ui->RzComboBoxBufSize, read(Settings::BufferSize));
    RzComboBoxBufSizeChange();
    ui->EditHttpPort->setText(read(Settings::HTTPPort));
}

void TMainForm::FormClose()
{
    AllFilePathNameList.clear();
    Settings::RemoteIP.write(RzRegIniFile, FBISettings::addressText(ui->RzComboBoxRemoteIP->currentText()));
    Settings::SocketPort.write(RzRegIniFile, ui->EditPort->text());
    Settings::HTTPPort.write(RzRegIniFile, ui->EditHttpPort->text());
    if (const Platform::Result<void> saved = RzRegIniFile.save(); !saved)
        Platform::showError(saved.error().text);
}

void TMainForm::setVisible(bool visible)
{
    // The stored placement is applied before the window first appears.
    const bool first = visible && !m_shownOnce;
    if (first) {
        m_shownOnce = true;
        RzFormState->showStep(this);
    }
    QMainWindow::setVisible(visible);
    if (first)
        FormShow();
}

void TMainForm::FormShow()
{
    RzComboBoxFBIVersionChange();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        RzFormState->closeStep(this);
        FormClose();
    }
    event->accept();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->RzComboBoxCIARename || watched == ui->RzComboBoxCIARename->lineEdit()) && renameBoxEvent(event))
        return true;
    if (watched == m_fileListClearButton && event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Resize) {
        if (watched == ui->StatusBar)
            StatusBarResize();
        else if (watched == ui->RzGroupBox1)
            RzGroupBox1Resize();
        else if (watched == ui->RzToolbar)
            RzToolbarResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::StatusBarResize()
{
    const int width = this->width() - (m_statusPanels[0]->width() + m_sizes.DPI_PanelRzProgressBarPadding1)
        - m_sizes.DPI_PanelRzProgressBarPadding2;
    const int edge = LayoutScale::scaled(1, m_sizes.DPI);
    ui->PanelRzProgressBar->setGeometry(m_statusPanels[0]->width() + m_sizes.DPI_PanelRzProgressBarPadding1, edge,
                                        qMax(0, width), ui->StatusBar->height() - edge);
}

void TMainForm::RzGroupBox1Resize()
{
    // The grid fills the frame below its banner.
    ui->NextGridFileList->setGeometry(ui->RzGroupBox1->contentsRect());
    ui->PanelMiniToolbarRename->move(ui->RzGroupBox1->width() - ui->PanelMiniToolbarRename->width(),
                                     ui->PanelMiniToolbarRename->y());
}

void TMainForm::RzToolbarResize()
{
    // Qt has no negative widths; below zero the box simply vanishes.
    const int width = m_sizes.DPI_RzToolbarPath + (ui->RzToolbar->width() - m_sizes.DPI_OriginalFormWidth);
    ui->RzComboBoxPath->setFixedWidth(qMax(0, width));
}

void TMainForm::MMenuFileExitClick()
{
    close();
}

void TMainForm::MMenuHelpAboutClick()
{
    // One box at a time; it goes when it closes, also when an error passes.
    if (AboutForm)
        return;
    std::unique_ptr<TAboutForm> box = std::make_unique<TAboutForm>(this);
    AboutForm = box.get();
    const auto reset = qScopeGuard([] { AboutForm = nullptr; });
    Platform::execModal(box.get());
}

void TMainForm::MMenuHelpOfficialWebSiteClick()
{
    QDesktopServices::openUrl(kHomePage);
}

void TMainForm::RzURLLabel2Click()
{
    QDesktopServices::openUrl(kHomePage);
}

void TMainForm::SetFunctionMode(int Mode)
{
    if (Mode != 1 && Mode != 2)
        Mode = 0;
    QAction *const menuItems[] = {ui->MMenuViewMode0, ui->MMenuViewMode1, ui->MMenuViewMode2};
    QAction *const toolButtons[] = {ui->ToolButtonMode0, ui->ToolButtonMode1, ui->ToolButtonMode2};
    menuItems[Mode]->setChecked(true);
    for (int i = 0; i < 3; ++i)
        toolButtons[i]->setChecked(i == Mode);

    ui->MMenuGoRename->setEnabled(Mode == 1);
    ui->ToolButtonRename->setEnabled(Mode == 1);
    ui->MMenuGoFBI->setEnabled(Mode == 2);
    ui->ToolButtonTransAllToFBI->setEnabled(Mode == 2);
    const bool urlCommands = Mode == 2 && ui->RzComboBoxFBIVersion->currentIndex() == 2;
    for (QAction *command : {ui->MMenuGoQRCode, ui->ToolButtonQRCode, ui->MMenuGoSendURL, ui->ToolButtonFBIURL})
        command->setEnabled(urlCommands);

    QWidget *const pages[] = {ui->TabSheetInfo, ui->TabSheetRename, ui->TabSheetFBI};
    ui->RzPageControl->setCurrentWidget(pages[Mode]);
    ui->NextGridFileList->setColumnVisible(FileListColumnFileNameNew, Mode == 1);
    ui->NextGridFileList->setColumnVisible(FileListColumnTransferOperation, Mode == 2);
    ui->NextGridFileList->setColumnVisible(FileListColumnTransferProgress, Mode == 2);
    const int heights[] = {m_sizes.DPI_RzPageControlMode0Height, m_sizes.DPI_RzPageControlMode1Height,
                           m_sizes.DPI_RzPageControlMode2Height};
    ui->RzPageControl->setFixedHeight(heights[Mode]);
    static const QString names[] = {u"信息查看模式"_s, u"批量更名模式"_s, u"FBI无线传输模式"_s};
    setStatusPanelText(2, names[Mode]);
}

void TMainForm::writeFunctionMode(int mode)
{
    Settings::FunctionMode.write(RzRegIniFile, mode);
    SetFunctionMode(mode);
}

void TMainForm::MMenuViewMode0Click()
{
    writeFunctionMode(0);
}

void TMainForm::MMenuViewMode1Click()
{
    writeFunctionMode(1);
}

void TMainForm::MMenuViewMode2Click()
{
    writeFunctionMode(2);
}

void TMainForm::CheckBoxFlagFindDeepinClick()
{
    Settings::FindDeepin.write(RzRegIniFile, ui->CheckBoxFlagFindDeepin->isChecked());
}

void TMainForm::CheckBoxAutoCheckedClick()
{
    Settings::AutoChecked.write(RzRegIniFile, ui->CheckBoxAutoChecked->isChecked());
}

void TMainForm::Edit2Change()
{
    Settings::MaohaoReplaceText.write(RzRegIniFile, ui->Edit2->text());
}

void TMainForm::CheckBox1Click()
{
    Settings::Use0FillNumber.write(RzRegIniFile, ui->CheckBox1->isChecked());
}

void TMainForm::RzComboBoxBufSizeChange()
{
    Settings::BufferSize.write(RzRegIniFile, ui->RzComboBoxBufSize->currentIndex());
}

void TMainForm::AddComboHistory(QStringView section, QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    const QString typed = combo->currentText();
    const int maxCount = Settings::ComboBoxSavedNum.read(RzRegIniFile);
    const QString head = ComboHistory::addEntry(items, typed, maxCount);
    if (head.isNull())
        return;
    // Refilling the list sets the box's text anew, which puts the caret at
    // the end; in a box the user is typing in, the caret and the selection
    // stay where the typing left them.
    QLineEdit *edit = combo->lineEdit();
    const bool typing = edit && (combo->hasFocus() || edit->hasFocus());
    const int caret = edit ? edit->cursorPosition() : 0;
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
    combo->setEditText(head);
    if (typing) {
        if (selectionStart >= 0 && selectionLength > 0) {
            // A selection made leftwards keeps its caret at its start.
            const bool caretAtStart = caret == selectionStart;
            edit->setSelection(caretAtStart ? selectionStart + selectionLength : selectionStart,
                               caretAtStart ? -selectionLength : selectionLength);
        } else {
            edit->setCursorPosition(caret);
        }
    }
    SaveComboBoxItems(section, items);
}

void TMainForm::SaveComboBoxItems(QStringView section, const QStringList &items)
{
    ComboHistory::SaveComboBoxItems(RzRegIniFile, section.toString(), items);
}

void TMainForm::LoadComboBoxItems(QStringView section, QComboBox *combo)
{
    QStringList items;
    if (!ComboHistory::LoadComboBoxItems(RzRegIniFile, section.toString(), items))
        return;
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    // Loading the entries does not change what an editable box shows.
    if (combo->isEditable())
        combo->setEditText(text);
}

std::unique_ptr<TMainForm::ProgressScope> TMainForm::beginProgress(const QString &caption, bool cancellable)
{
    return std::make_unique<ProgressScope>(*this, caption, cancellable);
}

TMainForm::ProgressScope::ProgressScope(TMainForm &form, const QString &caption, bool cancellable)
    : m_form(form)
{
    m_form.ui->RzProgressBar->setValue(0);
    m_form.ui->ProgressCancelButton->setVisible(cancellable);
    m_form.ui->ProgressCancelButton->setEnabled(cancellable);
    if (cancellable)
        m_cancelConnection = QObject::connect(m_form.ui->ProgressCancelButton, &QAbstractButton::clicked,
                                              [this] { m_cancelled = true; });
    m_form.ui->PanelRzProgressBar->show();
    m_form.ui->PanelRzProgressBar->raise();
    m_form.ui->RzStatusPaneStatusBar->setText(caption);
    m_form.ui->RzStatusPaneStatusBar->repaint();
    m_blocker = std::make_unique<Platform::InputBlocker>(&m_form);
    if (cancellable)
        m_blocker->setCancelButton(m_form.ui->ProgressCancelButton);
}

TMainForm::ProgressScope::~ProgressScope()
{
    QObject::disconnect(m_cancelConnection);
    m_form.ui->PanelRzProgressBar->hide();
    m_form.ui->ProgressCancelButton->hide();
    m_blocker.reset();
}

void TMainForm::ProgressScope::pumpMessages()
{
    // Between items the window gets its paint and timer events. Pumping more
    // often than the screen refreshes shows nothing new and, with thousands
    // of small items, costs more than the items themselves.
    if (m_sincePump.isValid() && m_sincePump.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sincePump.start();
}

void TMainForm::ProgressScope::setProgress(qint64 done, qint64 total)
{
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    m_form.ui->RzProgressBar->setValue(qBound(0, percent, 100));
}
