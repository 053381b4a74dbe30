/*
 * Checks the main form's construction, settings round trips, mode switching, layout, tooltips and
 * progress behaviour. Each test uses a settings file in a temporary folder, and init deletes that
 * file first. The message hook records every request and answers Ok, so tests can count and read
 * the errors a close reports. Most tests build a TMainForm on m_ini and read its controls through
 * MainFormControls. They then either inspect the controls directly, or close the form and read the
 * file back with sectionOf or with a second form.
 */
#include <functional>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "MainFormControls.h"
#include "TestSupport.h"
#include "install/InstallDefaults.h"
#include "mainwindow/AboutFormUnit.h"
#include "mainwindow/FBISettings.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormSettings.h"
#include "mainwindow/MainFormUnit.h"
#include "mainwindow/ProgramVersion.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/Dialogs.h"
#include "platform/IniStore.h"

#include "ui_MainForm.h"

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;
using TestSupport::writeFile;

namespace {

// Reads every key of one section into a map; a key absent from the file reads back as an empty
// QString through value().
QMap<QString, QString> sectionOf(const QString &path, const QString &section)
{
    Platform::IniStore store;
    store.setFilePath(path);
    QMap<QString, QString> values;
    for (const QString &key : store.keys(section))
        values.insert(key, store.readString(section, key));
    return values;
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_ini = m_dir.filePath(u"Sorvane.ini"_s);
        // Each test starts with no settings file, so a form falls back to defaults unless the test
        // writes a file first.
        QFile::remove(m_ini);
        m_messages.clear();
        // Collects every message and answers Ok, so no message blocks and tests can count them
        // afterwards.
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            m_messages.append(request);
            return QMessageBox::Ok;
        });
    }

    void cleanup()
    {
        // Both hooks are cleared so lambdas capturing this or test locals do not outlive the test
        // that set them.
        Platform::setMessageHook({});
        Platform::setFileDialogHook({});
    }

    void layoutAndCaption()
    {
        std::unique_ptr<TMainForm> built;
        // Warnings printed while the form connects its signals are collected; an empty list means
        // every connection found its target.
        const QStringList warnings =
            TestSupport::connectionWarnings([&] { built = std::make_unique<TMainForm>(m_ini); });
        TMainForm &form = *built;
        const MainFormControls ui(form);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));

        QVERIFY(!ProgramVersion.isEmpty());
        QCOMPARE(form.windowTitle(), u"TARNIK Sorvane "_s + ProgramVersion);
        // At scale 1.0, the form keeps its designed width of 884 and shows at 884 by 600.
        QCOMPARE(form.layoutSizes().DPI, 1.0);
        QCOMPARE(form.layoutSizes().DPI_OriginalFormWidth, 884);
        QCOMPARE(form.layoutSizes().DPI_RzPageControlMode2Height, 25);
        QCOMPARE(form.statusPanel(1)->text(), u"36000.888 秒"_s);
        // The page control's tabs are hidden; pages change only through the mode commands.
        QVERIFY(ui.RzPageControl->tabBar()->isHidden());
        // The progress panel sits inside the status bar and stays hidden until progress begins.
        QVERIFY(ui.PanelRzProgressBar->parent() == ui.StatusBar);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(884, 600));
        QVERIFY(!ui.PanelRzProgressBar->isVisible());
    }

    // The form's own texts and the settings' defaults read as the declared
    // defaults, so that a fresh settings file shows what the install windows
    // fall back to.
    void formAndSettingsDefaultsAreTheDeclaredOnes()
    {
        QMainWindow bare;
        Ui::MainForm form;
        // The form's slots are the main window's; a bare window has none.
        TestSupport::connectionWarnings([&] { form.setupUi(&bare); });
        namespace Settings = MainFormSettings;
        // The ports' defaults come from the install defaults, and both the designed edits and the
        // settings declarations must agree with them.
        const QString socketPort = QString::number(Install::DefaultSocketPort);
        const QString httpPort = QString::number(Install::DefaultHttpPort);
        QCOMPARE(form.EditPort->text(), socketPort);
        QCOMPARE(form.EditHttpPort->text(), httpPort);
        QCOMPARE(Settings::SocketPort.defaultValue.toString(), socketPort);
        QCOMPARE(Settings::HTTPPort.defaultValue.toString(), httpPort);
        // The buffer combo's designed index equals the settings default, and its text parses to
        // the default size in KiB.
        QCOMPARE(form.RzComboBoxBufSize->currentIndex(), Settings::BufferSize.defaultValue);
        QCOMPARE(FBISettings::bufferSizeKiBFromText(form.RzComboBoxBufSize->currentText()),
                 Install::DefaultBufferSizeKiB);
    }

    // Only the final extension is replaced: a dot in a folder name or an earlier dot in the file
    // name stays, and a name with no extension gets .ini appended.
    void settingsPathReplacesLastExtension_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("ini");
        QTest::newRow("plain") << u"/opt/tools/Sorvane"_s << u"/opt/tools/Sorvane.ini"_s;
        QTest::newRow("two dots") << u"/opt/A.B/tool.old.exe"_s << u"/opt/A.B/tool.old.ini"_s;
    }

    void settingsPathReplacesLastExtension()
    {
        QFETCH(QString, exe);
        QFETCH(QString, ini);
        QCOMPARE(TMainForm::settingsPathForExecutable(exe), ini);
    }

    void firstRunWritesOnlyTheExpectedKeys()
    {
        {
            // The form is destroyed at the end of the block, after the exit command has saved.
            TMainForm form(m_ini);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(!QFile::exists(m_ini)); // nothing reaches the disk before the close
            form.MMenuFileExitClick();
            QVERIFY(!form.isVisible());
        }
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file starts with the UTF-8 byte-order mark.
        QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));

        Platform::IniStore store;
        store.setFilePath(m_ini);
        // Only the Config section is written, with exactly the twelve keys listed below. 3DSIP is
        // among them, with an empty value.
        QCOMPARE(store.sections(), QStringList{u"Config"_s});
        const auto config = sectionOf(m_ini, u"Config"_s);
        QCOMPARE(config.value(u"AutoChecked"_s), u"0"_s);
        QCOMPARE(config.value(u"BufferSize"_s), u"2"_s);
        QCOMPARE(config.value(u"3DSIP"_s), QString());
        QCOMPARE(config.value(u"SocketPort"_s), u"5000"_s);
        QCOMPARE(config.value(u"HTTPPort"_s), u"8080"_s);
        QCOMPARE(config.value(u"Saved"_s), u"1"_s);
        QCOMPARE(config.value(u"Maximized"_s), u"0"_s);
        // Both lists are sorted so the comparison ignores the order of writing.
        QStringList keys = config.keys();
        keys.sort();
        QCOMPARE(config.value(u"FBIVersion"_s), u"0"_s);
        QStringList expected{u"3DSIP"_s, u"AutoChecked"_s, u"Bottom"_s, u"BufferSize"_s, u"FBIVersion"_s, u"HTTPPort"_s,
                             u"Left"_s, u"Maximized"_s, u"Right"_s, u"Saved"_s, u"SocketPort"_s, u"Top"_s};
        expected.sort();
        QCOMPARE(keys, expected);
    }

    void storedOptionsReachTheControls()
    {
        // HTTPPort=abc is not a number yet is shown as stored, and GameNameShowAutoJpn=1 selects
        // RadioButton5.
        QVERIFY(writeFile(m_ini, "[Config]\nFindDeepin=0\nAutoChecked=1\nGameNameShowAutoEng=0\n"
                                 "GameNameShowAutoJpn=1\nGameAgeShowAutoEng=0\nGameAgeShowAutoJpn=0\n"
                                 "GameAgeShowUser=0\nGameNameShowUserIndex=3\nMaohaoReplaceText=-\n"
                                 "Use0FillNumber=0\nBufferSize=0\n3DSIP=192.168.1.20\nSocketPort=5001\n"
                                 "HTTPPort=abc\n"));
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        QVERIFY(!ui.CheckBoxFlagFindDeepin->isChecked());
        QVERIFY(ui.CheckBoxAutoChecked->isChecked());
        QVERIFY(ui.RadioButton5->isChecked());
        QVERIFY(!ui.RadioButton4->isChecked());
        QVERIFY(!ui.RadioButton1->isChecked() && !ui.RadioButton2->isChecked()
                && !ui.RadioButton3->isChecked());
        // The title entry index is restored, while its combo stays disabled because a non-user
        // title choice is selected.
        QCOMPARE(ui.RzComboBox4->currentIndex(), 3);
        QCOMPARE(ui.Edit2->text(), u"-"_s);
        QVERIFY(!ui.CheckBox1->isChecked());
        QCOMPARE(ui.RzComboBoxBufSize->currentIndex(), 0);
        QCOMPARE(ui.RzComboBoxRemoteIP->currentText(), u"192.168.1.20"_s);
        QCOMPARE(ui.EditPort->text(), u"5001"_s);
        QCOMPARE(ui.EditHttpPort->text(), u"abc"_s);
        // Changed controls wrote their keys again, into memory only; the title
        // choice that became selected ran its click and wrote its group.
        QCOMPARE(form.settings().readString(u"Config"_s, u"MaohaoReplaceText"_s), u"-"_s);
        QCOMPARE(form.settings().readString(u"Config"_s, u"GameNameShowUser"_s), u"0"_s);
        QVERIFY(!ui.RzComboBox4->isEnabled());
        // No age choice is stored as selected, so none ran and none is selected.
        QVERIFY(!form.settings().valueExists(u"Config"_s, u"GameAgeShowUser"_s)
                || form.settings().readString(u"Config"_s, u"GameAgeShowUser"_s) == u"0"_s);
    }

    // Every option a control changes is in that control again at the next
    // start: what a handler writes is what the start reads.
    void changedOptionsComeBackAfterRestart()
    {
        using Controls = const MainFormControls &;
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand to run the handler.
        const auto pick = [](QComboBox *combo, int index) {
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        };
        // Each case names an option, a change away from its default and a check that the change
        // shows in the controls.
        const struct {
            const char *option;
            std::function<void(Controls)> change; // away from the default
            std::function<bool(Controls)> kept;
        } cases[] = {
            {"mode", [](Controls ui) { ui.MMenuViewMode1->trigger(); },
             [](Controls ui) {
                 return ui.MMenuViewMode1->isChecked() && ui.RzPageControl->currentWidget() == ui.TabSheetRename;
             }},
            {"find deep", [](Controls ui) { ui.CheckBoxFlagFindDeepin->setChecked(false); },
             [](Controls ui) { return !ui.CheckBoxFlagFindDeepin->isChecked(); }},
            {"auto checked", [](Controls ui) { ui.CheckBoxAutoChecked->setChecked(true); },
             [](Controls ui) { return ui.CheckBoxAutoChecked->isChecked(); }},
            {"title choice", [](Controls ui) { ui.RadioButton6->setChecked(true); },
             [](Controls ui) { return ui.RadioButton6->isChecked() && !ui.RadioButton4->isChecked(); }},
            {"title entry", [&pick](Controls ui) { pick(ui.RzComboBox4, 5); },
             [](Controls ui) { return ui.RzComboBox4->currentIndex() == 5; }},
            {"age choice", [](Controls ui) { ui.RadioButton2->setChecked(true); },
             [](Controls ui) { return ui.RadioButton2->isChecked() && !ui.RadioButton1->isChecked(); }},
            {"age entry", [&pick](Controls ui) { pick(ui.RzComboBox3, 4); },
             [](Controls ui) { return ui.RzComboBox3->currentIndex() == 4; }},
            {"source", [](Controls ui) { ui.RadioButtonExternalData->setChecked(true); },
             [](Controls ui) {
                 return ui.RadioButtonExternalData->isChecked() && !ui.RadioButtonReadData->isChecked();
             }},
            {"colon text", [](Controls ui) { ui.Edit2->setText(u"-"_s); },
             [](Controls ui) { return ui.Edit2->text() == u"-"_s; }},
            {"zero fill", [](Controls ui) { ui.CheckBox1->setChecked(false); },
             [](Controls ui) { return !ui.CheckBox1->isChecked(); }},
            {"FBI version", [&pick](Controls ui) { pick(ui.RzComboBoxFBIVersion, 1); },
             [](Controls ui) { return ui.RzComboBoxFBIVersion->currentIndex() == 1; }},
            {"buffer size", [&pick](Controls ui) { pick(ui.RzComboBoxBufSize, 0); },
             [](Controls ui) { return ui.RzComboBoxBufSize->currentIndex() == 0; }},
            {"3DS address", [](Controls ui) { ui.RzComboBoxRemoteIP->setEditText(u"192.168.1.20"_s); },
             [](Controls ui) { return ui.RzComboBoxRemoteIP->currentText() == u"192.168.1.20"_s; }},
            {"socket port", [](Controls ui) { ui.EditPort->setText(u"5001"_s); },
             [](Controls ui) { return ui.EditPort->text() == u"5001"_s; }},
            {"HTTP port", [](Controls ui) { ui.EditHttpPort->setText(u"8081"_s); },
             [](Controls ui) { return ui.EditHttpPort->text() == u"8081"_s; }},
        };
        {
            TMainForm form(m_ini);
            const MainFormControls ui(form);
            for (const auto &c : cases) {
                // Checking first proves the change differs from the default, so a pass after
                // restart means the value was stored and read back.
                QVERIFY2(!c.kept(ui), c.option); // a change, not the default again
                c.change(ui);
            }
            // Closing saves; the block ends the first form before the second one reads the same
            // file.
            form.close();
        }
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        for (const auto &c : cases)
            QVERIFY2(c.kept(ui), c.option);
    }

    // The version index matters only in mode 2: index 1 leaves QR code and send URL off, index 2
    // turns them on. Mode 2 also shows columns 10 and 11 and hides column 4.
    void modesSwitchPagesCommandsAndColumns_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("fbiVersion");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("panel2");
        QTest::addColumn<QList<bool>>("enabled"); // rename, FBI, QR code, send URL
        QTest::addColumn<QList<bool>>("columns"); // 4, 10, 11 visible
        QTest::newRow("information") << 0 << 2 << u"TabSheetInfo"_s << u"信息查看模式"_s
                                     << QList<bool>{false, false, false, false} << QList<bool>{false, false, false};
        QTest::newRow("rename") << 1 << 2 << u"TabSheetRename"_s << u"批量更名模式"_s
                                << QList<bool>{true, false, false, false} << QList<bool>{true, false, false};
        QTest::newRow("fbi old version") << 2 << 1 << u"TabSheetFBI"_s << u"FBI无线传输模式"_s
                                         << QList<bool>{false, true, false, false} << QList<bool>{false, true, true};
        QTest::newRow("fbi 2.4.3") << 2 << 2 << u"TabSheetFBI"_s << u"FBI无线传输模式"_s
                                   << QList<bool>{false, true, true, true} << QList<bool>{false, true, true};
    }

    void modesSwitchPagesCommandsAndColumns()
    {
        QFETCH(int, mode);
        QFETCH(int, fbiVersion);
        QFETCH(QString, page);
        QFETCH(QString, panel2);
        QFETCH(QList<bool>, enabled);
        QFETCH(QList<bool>, columns);
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        ui.RzComboBoxFBIVersion->setCurrentIndex(fbiVersion);
        QAction *const menu[] = {ui.MMenuViewMode0, ui.MMenuViewMode1, ui.MMenuViewMode2};
        QAction *const buttons[] = {ui.ToolButtonMode0, ui.ToolButtonMode1, ui.ToolButtonMode2};
        // Menu item and tool button do the same.
        for (QAction *trigger : {menu[mode], buttons[mode]}) {
            trigger->trigger();
            QCOMPARE(ui.RzPageControl->currentWidget()->objectName(), page);
            QCOMPARE(form.statusPanel(2)->text(), panel2);
            // Each trigger stores the mode at once under FunctionMode, and the page control is 25
            // high in mode 2 against 80 otherwise.
            QCOMPARE(form.settings().readInteger(u"Config"_s, u"FunctionMode"_s, -1), mode);
            QCOMPARE(ui.RzPageControl->height(), mode == 2 ? 25 : 80);
            // Exactly one of the three menu items and one of the three buttons is checked, the
            // pair for the chosen mode.
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(menu[i]->isChecked(), i == mode);
                QCOMPARE(buttons[i]->isChecked(), i == mode);
            }
            QCOMPARE((QList<bool>{ui.MMenuGoRename->isEnabled(), ui.MMenuGoFBI->isEnabled(),
                                  ui.MMenuGoQRCode->isEnabled(), ui.MMenuGoSendURL->isEnabled()}),
                     enabled);
            QCOMPARE(ui.ToolButtonRename->isEnabled(), enabled[0]);
            QCOMPARE(ui.ToolButtonFBIURL->isEnabled(), enabled[3]);
            QCOMPARE((QList<bool>{ui.NextGridFileList->isColumnVisible(FileListColumnFileNameNew),
                                  ui.NextGridFileList->isColumnVisible(FileListColumnTransferOperation),
                                  ui.NextGridFileList->isColumnVisible(FileListColumnTransferProgress)}),
                     columns);
        }
    }

    // An out-of-range mode applies nothing: the layout stays as designed, with the rename page,
    // mode 0 checked, rename and transfer commands enabled, no mode text and every column visible.
    void storedModeOutsideRangeKeepsTheLayout()
    {
        QVERIFY(writeFile(m_ini, "[Config]\nFunctionMode=7\n"));
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        QCOMPARE(ui.RzPageControl->currentWidget(), ui.TabSheetRename);
        QVERIFY(ui.MMenuViewMode0->isChecked());
        QVERIFY(ui.ToolButtonMode0->isChecked());
        QVERIFY(ui.MMenuGoRename->isEnabled() && ui.MMenuGoFBI->isEnabled());
        QCOMPARE(form.statusPanel(2)->text(), QString());
        for (int column = 0; column < FileListColumnCount; ++column)
            QVERIFY(ui.NextGridFileList->isColumnVisible(column));
    }

    // The stored version takes effect at show. Until then, mode 0 had left the URL commands off;
    // at show they are enabled, the address and HTTP port controls appear and the buffer combo is
    // hidden.
    void storedFbiVersionAppliesWhenShown()
    {
        QVERIFY(writeFile(m_ini, "[Config]\nFunctionMode=0\nFBIVersion=2\n"));
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        // Before the window shows, the mode left the URL commands off.
        QVERIFY(!ui.MMenuGoQRCode->isEnabled());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(ui.MMenuGoQRCode->isEnabled() && ui.ToolButtonFBIURL->isEnabled());
        QVERIFY(!ui.RzComboBoxComputerIP->isHidden() && !ui.EditHttpPort->isHidden());
        QVERIFY(ui.RzComboBoxBufSize->isHidden());
        // The next mode change decides again.
        form.MMenuViewMode1Click();
        QVERIFY(!ui.MMenuGoQRCode->isEnabled());
    }

    // A stored mode within range selects its page and checks its menu item at construction.
    void storedModeIsApplied()
    {
        QVERIFY(writeFile(m_ini, "[Config]\nFunctionMode=2\n"));
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        QCOMPARE(ui.RzPageControl->currentWidget(), ui.TabSheetFBI);
        QVERIFY(ui.MMenuViewMode2->isChecked());
    }

    // The file opens with a UTF-16 little-endian byte-order mark and broken lines, followed by
    // 2000 generated bytes; every control checked still shows its default.
    void garbageSettingsStartWithDefaults()
    {
        QByteArray garbage = QByteArrayLiteral("\xff\xfe\x00[[[Config\n=\n\x01\x02\x03FindDeepin\nBufferSize=0x\n");
        for (int i = 0; i < 2000; ++i)
            garbage.append(char(i * 37 % 256));
        QVERIFY(writeFile(m_ini, garbage));
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        QVERIFY(ui.CheckBoxFlagFindDeepin->isChecked());
        QVERIFY(!ui.CheckBoxAutoChecked->isChecked());
        QVERIFY(ui.RadioButton4->isChecked());
        QCOMPARE(ui.RzComboBoxBufSize->currentIndex(), 2);
        QCOMPARE(ui.EditPort->text(), u"5000"_s);
    }

    void rememberedListsSurviveRestart()
    {
        // None of these folders exists, so each scan finds nothing.
        const QString data = m_dir.filePath(u"data"_s);
        // The remembered-path list is capped at three entries.
        QVERIFY(writeFile(m_ini, "[Operation Config]\nComboBoxSavedNum=3\n"));
        QString picked;
        Platform::setFileDialogHook([&picked](const Platform::FileDialogRequest &) {
            return picked.isEmpty() ? QStringList() : QStringList{picked};
        });
        {
            TMainForm form(m_ini);
            const MainFormControls ui(form);
            // Each add puts its folder at the front of the path combo.
            for (const QString &folder : {u"/a"_s, u"/My Games"_s, u"/c"_s, u"/D"_s}) {
                picked = data + folder;
                form.MMenuFileAddAFolderClick();
            }
            // The same folder in another case matches the existing My Games entry, which moves to
            // the front with its first spelling instead of being added again.
            picked = data.toUpper() + u"/MY GAMES"_s;
            form.MMenuFileAddAFolderClick();
            QCOMPARE(ui.RzComboBoxPath->currentText(), data + u"/My Games"_s);
            picked.clear(); // the dialog cancelled: nothing to remember
            form.MMenuFileAddAFolderClick();
            form.close();
        }
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        QStringList items;
        for (int i = 0; i < ui.RzComboBoxPath->count(); ++i)
            items.append(ui.RzComboBoxPath->itemText(i));
        // Most recent first and capped at three: /My Games, /D, /c, with /a dropped.
        QCOMPARE(items, (QStringList{data + u"/My Games"_s, data + u"/D"_s, data + u"/c"_s}));
        // In the stored value, the space is written as <20>.
        QCOMPARE(form.settings().readString(u"DATAStore_RzComboBoxPath"_s, u"0"_s), data + u"/My<20>Games"_s);
    }

    // Typing a prefix of a remembered entry leaves the text as typed: neither the path combo nor
    // the rename combo completes it inline.
    void rememberedEntriesAreNotCompletedInline()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox *box : {ui.RzComboBoxPath, ui.RzComboBoxCIARename}) {
            box->addItem(u"My Games"_s);
            box->setEditText(QString());
            box->lineEdit()->setFocus();
            QTest::keyClicks(box->lineEdit(), u"My G"_s);
            QCOMPARE(box->currentText(), u"My G"_s);
        }
    }

    void maximisedWindowComesBackMaximised()
    {
        QRect normal;
        {
            TMainForm form(m_ini);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.setGeometry(40, 50, 900, 640);
            // The normal geometry is taken before maximising, because the saved Left and the
            // restored normal place are compared with it.
            normal = form.geometry();
            form.showMaximized();
            QTRY_VERIFY(form.isMaximized());
            form.close();
        }
        const auto config = sectionOf(m_ini, u"Config"_s);
        QCOMPARE(config.value(u"Maximized"_s), u"1"_s);
        QCOMPARE(config.value(u"Left"_s).toInt(), normal.left());
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Maximising happens after show, through the window system, so the check waits.
        QTRY_VERIFY(form.isMaximized());
        QCOMPARE(form.normalGeometry().topLeft(), normal.topLeft());
    }

    // Widening by 100 grows the path combo and the progress panel by 100 and shifts the mini
    // toolbar right by 100, keeping its right edge on the group box's right edge.
    void resizeHandlersFollowTheWindow()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int pathWidth = ui.RzComboBoxPath->width();
        const int miniLeft = ui.PanelMiniToolbarRename->x();
        const int progressWidth = ui.PanelRzProgressBar->width();
        form.resize(form.width() + 100, form.height());
        // The resize handlers run after the resize event arrives, so each check waits.
        QTRY_COMPARE(ui.RzComboBoxPath->width(), pathWidth + 100);
        QTRY_COMPARE(ui.PanelMiniToolbarRename->x(), miniLeft + 100);
        QTRY_COMPARE(ui.PanelRzProgressBar->width(), progressWidth + 100);
        QCOMPARE(ui.PanelMiniToolbarRename->x() + ui.PanelMiniToolbarRename->width(),
                 ui.RzGroupBox1->width());
    }

    void progressRefusesInputAndEndsClean()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ui.CheckBoxAutoChecked->setChecked(false);
        {
            // While the returned object lives, the progress panel shows and input is refused;
            // leaving the block ends both.
            auto progress = form.beginProgress(u"分析文件结构"_s);
            QVERIFY(ui.PanelRzProgressBar->isVisible());
            QCOMPARE(ui.RzStatusPaneStatusBar->text(), u"分析文件结构"_s);
            // The click is refused, so the box stays unticked.
            QTest::mouseClick(ui.CheckBoxAutoChecked, Qt::LeftButton);
            QVERIFY(!ui.CheckBoxAutoChecked->isChecked());
            progress->setProgress(2, 3);
            // 2 of 3 gives 66, that is 200 / 3 rounded down.
            QCOMPARE(ui.RzProgressBar->value(), 66);
            progress->pumpMessages();
        }
        // With the progress ended, the same click now ticks the box.
        QVERIFY(!ui.PanelRzProgressBar->isVisible());
        QTest::mouseClick(ui.CheckBoxAutoChecked, Qt::LeftButton);
        QVERIFY(ui.CheckBoxAutoChecked->isChecked());
    }

    void fileListClearButtonIsIndeterminateAndKeepsItsHint()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The toolbar's widget for the action is what receives the tooltip event.
        QWidget *clear = ui.ToolBar->widgetForAction(ui.ToolButtonFileListClear);
        QVERIFY(clear->isEnabled());
        // An enabled button draws its icon's normal picture: here the disabled look.
        const QSize size = ui.ToolBar->iconSize();
        // The icon's normal pixmap equals ClearList's disabled pixmap, so the enabled button draws
        // with the disabled look.
        QCOMPARE(ui.ToolButtonFileListClear->icon().pixmap(size, QIcon::Normal).toImage(),
                 ToolbarIcons::icon(ToolbarIcons::ClearList).pixmap(size, QIcon::Disabled).toImage());

        // Sends a tooltip help event at the button as the pointer would, and reads back whatever
        // tooltip appeared, or an empty string when none shows.
        const auto tipOf = [](QWidget *button) {
            QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(button, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The clear button shows no tooltip, while the add-files button shows its hint.
        QCOMPARE(tipOf(clear), QString());
        QCOMPARE(tipOf(ui.ToolBar->widgetForAction(ui.ToolButtonAddFiles)), u"载入CIA文件"_s);
        // The tooltip is hidden so that it does not carry into the next test.
        QToolTip::hideText();
    }

    void progressPanelHidesStatusPanelsOneAndTwo()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Panel 2 gets text so the area check can reach the end of that text.
        form.setStatusPanelText(2, u"批量更名模式"_s);
        auto progress = form.beginProgress(u"载入CIA游戏文件至列表"_s);
        const QRect area = ui.PanelRzProgressBar->geometry();
        // The progress panel spans from panel 1's left edge to past the end of panel 2's text.
        QVERIFY(area.left() <= form.statusPanel(1)->x());
        QVERIFY(area.right() >= form.statusPanel(2)->x() + form.statusPanel(2)->fontMetrics().horizontalAdvance(form.statusPanel(2)->text()));
        // Nothing of the panels below shows through the progress panel.
        const QImage seen = ui.StatusBar->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = ui.PanelRzProgressBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The status bar grabbed over that area must equal the progress panel grabbed alone, pixel
        // for pixel.
        QCOMPARE(seen, alone);
    }

    void aboutBoxShowsTheVersionCentredOnTheMainWindow()
    {
        TMainForm form(m_ini);
        const MainFormControls ui(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(100, 80);
        QString version;
        QPoint topLeft;
        int boxWidth = 0;
        int shown = 0;
        // The hook stands in for the modal run: it shows the box, records its version, place and
        // width, tries a second About, closes the box and returns its result.
        Platform::setModalHook([&](QDialog *dialog) -> int {
            ++shown;
            auto *box = static_cast<TAboutForm *>(dialog);
            box->show();
            QCoreApplication::processEvents();
            box->activateWindow();
            QTest::qWait(20);
            version = child<QLabel>(box, u"LabelMsgVersion"_s)->text();
            topLeft = box->pos();
            boxWidth = box->width();
            // A second command while the box is open shows nothing more.
            form.MMenuHelpAboutClick();
            box->ButtonCloseClick();
            return box->result();
        });
        ui.ToolButtonAbout->trigger();
        Platform::setModalHook({});
        // Only one box was shown, despite the second command.
        QCOMPARE(shown, 1);
        QVERIFY2(version.startsWith(u"v"_s + ProgramVersion + u" for Linux "_s), qPrintable(version));
        // Centred horizontally: with the form at x 100 and 884 wide and a box 400 wide, x is 100 -
        // (400 - 884) / 2 = 342.
        QCOMPARE(topLeft.x(), form.geometry().left() - (boxWidth - form.geometry().width()) / 2);
        // The global AboutForm pointer is cleared once the box closes.
        QVERIFY(AboutForm == nullptr);
    }

    void failedSaveReportsAndStillCloses()
    {
        // The settings file's folder does not exist, so the save on exit fails, giving one error
        // message while the window still closes.
        TMainForm form(m_dir.filePath(u"gone/Sorvane.ini"_s));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.MMenuFileExitClick();
        QVERIFY(!form.isVisible());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().kind, Platform::MessageRequest::Kind::Error);
    }

    // A settings file the program cannot read is kept as it is, and the
    // user hears it once, at close, instead of finding the defaults saved.
    void unreadableSettingsAreKept()
    {
        QVERIFY(writeFile(m_ini, "[Config]\nFBIVersion=2\n"));
        // Growing the file one byte past the store's limit makes it unreadable at start.
        QVERIFY(QFile::resize(m_ini, Platform::IniStore::MaxFileSize + 1));
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.MMenuFileExitClick();
        // Exactly one error comes at close, naming the file and the reason.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().kind, Platform::MessageRequest::Kind::Error);
        QCOMPARE(m_messages.first().text, u"启动时无法读取设置文件“%1”（文件大于 64 MiB），为免覆盖其中的设置，"
                                          u"本次运行的设置没有保存。"_s.arg(m_ini));
        QCOMPARE(QFileInfo(m_ini).size(), Platform::IniStore::MaxFileSize + 1);
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first 21 bytes, [Config] plus its newline (9) and FBIVersion=2 (12), are unchanged,
        // as is the size.
        QCOMPARE(file.read(21), QByteArray("[Config]\nFBIVersion=2"));
    }

    // Files other editors write: UTF-16 without a byte-order mark is read
    // (its address and port survive the close), and a file with NUL bytes
    // that is no text is kept untouched, with one message.
    void settingsFromOtherEditors()
    {
        // The text uses CRLF line ends and is encoded as UTF-16LE; QStringEncoder writes no
        // byte-order mark unless asked.
        const QString text = u"[Config]\r\n3DSIP=192.168.1.77\r\nSocketPort=5077\r\n"_s;
        QStringEncoder utf16(QStringConverter::Utf16LE);
        QVERIFY(writeFile(m_ini, utf16.encode(text)));
        {
            TMainForm form(m_ini);
            const MainFormControls ui(form);
            QCOMPARE(ui.RzComboBoxRemoteIP->currentText(), u"192.168.1.77"_s);
            QCOMPARE(ui.EditPort->text(), u"5077"_s);
            form.show();
            form.MMenuFileExitClick();
        }
        // The readable UTF-16 file produced no message, and its values were saved back.
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(sectionOf(m_ini, u"Config"_s).value(u"3DSIP"_s), u"192.168.1.77"_s);
        QCOMPARE(sectionOf(m_ini, u"Config"_s).value(u"SocketPort"_s), u"5077"_s);

        // QByteArrayLiteral keeps the embedded NUL bytes, which make the file unrecognised as
        // text.
        const QByteArray noText = QByteArrayLiteral("[Config]\n3DSIP=192.168.1.77\0\0\nX=1\n");
        QVERIFY(writeFile(m_ini, noText));
        {
            TMainForm form(m_ini);
            form.show();
            form.MMenuFileExitClick();
        }
        // There is exactly one message, since the first part left the list empty.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().text, u"启动时无法读取设置文件“%1”（不是可识别的文本），为免覆盖其中的设置，"
                                          u"本次运行的设置没有保存。"_s.arg(m_ini));
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is byte for byte what was written.
        QCOMPARE(file.readAll(), noText);
    }

private:
    // Shared by every test; init removes only the settings file inside it.
    QTemporaryDir m_dir;
    QString m_ini;
    // Every message request since init, in order of arrival.
    QList<Platform::MessageRequest> m_messages;
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
