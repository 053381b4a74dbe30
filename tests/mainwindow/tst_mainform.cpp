#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "mainwindow/AboutFormUnit.h"
#include "mainwindow/MainFormUnit.h"
#include "mainwindow/ToolbarIcons.h"
#include "platform/Dialogs.h"
#include "platform/IniStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList g_connectWarnings;

void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(u"QObject::connect"_s))
        g_connectWarnings.append(message);
}

QMap<QString, QString> sectionOf(const QString &path, const QString &section)
{
    Platform::IniStore store;
    store.setFilePath(path);
    QMap<QString, QString> values;
    for (const QString &key : store.keys(section))
        values.insert(key, store.readString(section, key));
    return values;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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
        QFile::remove(m_ini);
        m_messages.clear();
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            m_messages.append(request);
            return QMessageBox::Ok;
        });
    }

    void cleanup() { Platform::setMessageHook({}); }

    void layoutAndCaption()
    {
        g_connectWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        TMainForm form(m_ini);
        qInstallMessageHandler(previous);
        QVERIFY2(g_connectWarnings.isEmpty(), qPrintable(g_connectWarnings.join(u'\n')));

        QCOMPARE(form.windowTitle(), u"TARNIK Sorvane 1.3"_s);
        QCOMPARE(form.DPI, 1.0);
        QCOMPARE(form.DPI_OriginalFormWidth, 884);
        QCOMPARE(form.DPI_RzPageControlMode2Height, 25);
        QCOMPARE(form.statusPanel(1)->text(), u"36000.888 秒"_s);
        QVERIFY(form.RzPageControl->tabBar()->isHidden());
        QVERIFY(form.PanelRzProgressBar->parent() == form.StatusBar);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(884, 600));
        QVERIFY(!form.PanelRzProgressBar->isVisible());
    }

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
            TMainForm form(m_ini);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(!QFile::exists(m_ini)); // nothing reaches the disk before the close
            form.MMenuFileExitClick();
            QVERIFY(!form.isVisible());
        }
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));

        Platform::IniStore store;
        store.setFilePath(m_ini);
        QCOMPARE(store.sections(), QStringList{u"Config"_s});
        const auto config = sectionOf(m_ini, u"Config"_s);
        QCOMPARE(config.value(u"AutoChecked"_s), u"0"_s);
        QCOMPARE(config.value(u"BufferSize"_s), u"2"_s);
        QCOMPARE(config.value(u"3DSIP"_s), QString());
        QCOMPARE(config.value(u"SocketPort"_s), u"5000"_s);
        QCOMPARE(config.value(u"HTTPPort"_s), u"8080"_s);
        QCOMPARE(config.value(u"Saved"_s), u"1"_s);
        QCOMPARE(config.value(u"Maximized"_s), u"0"_s);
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
        writeFile(m_ini, "[Config]\nFindDeepin=0\nAutoChecked=1\nGameNameShowAutoEng=0\n"
                         "GameNameShowAutoJpn=1\nGameAgeShowAutoEng=0\nGameAgeShowAutoJpn=0\n"
                         "GameAgeShowUser=0\nGameNameShowUserIndex=3\nMaohaoReplaceText=-\n"
                         "Use0FillNumber=0\nBufferSize=0\n3DSIP=192.168.1.20\nSocketPort=5001\n"
                         "HTTPPort=abc\n");
        TMainForm form(m_ini);
        QVERIFY(!form.CheckBoxFlagFindDeepin->isChecked());
        QVERIFY(form.CheckBoxAutoChecked->isChecked());
        QVERIFY(form.RadioButton5->isChecked());
        QVERIFY(!form.RadioButton4->isChecked());
        QVERIFY(!form.RadioButton1->isChecked() && !form.RadioButton2->isChecked()
                && !form.RadioButton3->isChecked());
        QCOMPARE(form.RzComboBox4->currentIndex(), 3);
        QCOMPARE(form.Edit2->text(), u"-"_s);
        QVERIFY(!form.CheckBox1->isChecked());
        QCOMPARE(form.RzComboBoxBufSize->currentIndex(), 0);
        QCOMPARE(form.RzComboBoxRemoteIP->currentText(), u"192.168.1.20"_s);
        QCOMPARE(form.EditPort->text(), u"5001"_s);
        QCOMPARE(form.EditHttpPort->text(), u"abc"_s);
        // Changed controls wrote their keys again, into memory only; the title
        // choice that became selected ran its click and wrote its group.
        QCOMPARE(form.RzRegIniFile.readString(u"Config"_s, u"MaohaoReplaceText"_s), u"-"_s);
        QCOMPARE(form.RzRegIniFile.readString(u"Config"_s, u"GameNameShowUser"_s), u"0"_s);
        QVERIFY(!form.RzComboBox4->isEnabled());
        // No age choice is stored as selected, so none ran and none is selected.
        QVERIFY(!form.RzRegIniFile.valueExists(u"Config"_s, u"GameAgeShowUser"_s)
                || form.RzRegIniFile.readString(u"Config"_s, u"GameAgeShowUser"_s) == u"0"_s);
    }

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
        form.RzComboBoxFBIVersion->setCurrentIndex(fbiVersion);
        QAction *const menu[] = {form.MMenuViewMode0, form.MMenuViewMode1, form.MMenuViewMode2};
        QAction *const buttons[] = {form.ToolButtonMode0, form.ToolButtonMode1, form.ToolButtonMode2};
        // Menu item and tool button do the same.
        for (QAction *trigger : {menu[mode], buttons[mode]}) {
            trigger->trigger();
            QCOMPARE(form.RzPageControl->currentWidget()->objectName(), page);
            QCOMPARE(form.statusPanel(2)->text(), panel2);
            QCOMPARE(form.RzRegIniFile.readInteger(u"Config"_s, u"FunctionMode"_s, -1), mode);
            QCOMPARE(form.RzPageControl->height(), mode == 2 ? 25 : 80);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(menu[i]->isChecked(), i == mode);
                QCOMPARE(buttons[i]->isChecked(), i == mode);
            }
            QCOMPARE((QList<bool>{form.MMenuGoRename->isEnabled(), form.MMenuGoFBI->isEnabled(),
                                  form.MMenuGoQRCode->isEnabled(), form.MMenuGoSendURL->isEnabled()}),
                     enabled);
            QCOMPARE(form.ToolButtonRename->isEnabled(), enabled[0]);
            QCOMPARE(form.ToolButtonFBIURL->isEnabled(), enabled[3]);
            QCOMPARE((QList<bool>{form.NextGridFileList->isColumnVisible(4),
                                  form.NextGridFileList->isColumnVisible(10),
                                  form.NextGridFileList->isColumnVisible(11)}),
                     columns);
        }
    }

    void storedModeOutsideRangeKeepsTheLayout()
    {
        writeFile(m_ini, "[Config]\nFunctionMode=7\n");
        TMainForm form(m_ini);
        QCOMPARE(form.RzPageControl->currentWidget(), form.TabSheetRename);
        QVERIFY(form.MMenuViewMode0->isChecked());
        QVERIFY(form.ToolButtonMode0->isChecked());
        QVERIFY(form.MMenuGoRename->isEnabled() && form.MMenuGoFBI->isEnabled());
        QCOMPARE(form.statusPanel(2)->text(), QString());
        for (int column = 0; column < 22; ++column)
            QVERIFY(form.NextGridFileList->isColumnVisible(column));
    }

    void storedFbiVersionAppliesWhenShown()
    {
        writeFile(m_ini, "[Config]\nFunctionMode=0\nFBIVersion=2\n");
        TMainForm form(m_ini);
        // Before the window shows, the mode left the URL commands off.
        QVERIFY(!form.MMenuGoQRCode->isEnabled());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.MMenuGoQRCode->isEnabled() && form.ToolButtonFBIURL->isEnabled());
        QVERIFY(!form.RzComboBoxComputerIP->isHidden() && !form.EditHttpPort->isHidden());
        QVERIFY(form.RzComboBoxBufSize->isHidden());
        // The next mode change decides again.
        form.MMenuViewMode1Click();
        QVERIFY(!form.MMenuGoQRCode->isEnabled());
    }

    void storedModeIsApplied()
    {
        writeFile(m_ini, "[Config]\nFunctionMode=2\n");
        TMainForm form(m_ini);
        QCOMPARE(form.RzPageControl->currentWidget(), form.TabSheetFBI);
        QVERIFY(form.MMenuViewMode2->isChecked());
    }

    void garbageSettingsStartWithDefaults()
    {
        QByteArray garbage = QByteArrayLiteral("\xff\xfe\x00[[[Config\n=\n\x01\x02\x03FindDeepin\nBufferSize=0x\n");
        for (int i = 0; i < 2000; ++i)
            garbage.append(char(i * 37 % 256));
        writeFile(m_ini, garbage);
        TMainForm form(m_ini);
        QVERIFY(form.CheckBoxFlagFindDeepin->isChecked());
        QVERIFY(!form.CheckBoxAutoChecked->isChecked());
        QVERIFY(form.RadioButton4->isChecked());
        QCOMPARE(form.RzComboBoxBufSize->currentIndex(), 2);
        QCOMPARE(form.EditPort->text(), u"5000"_s);
    }

    void rememberedListsSurviveRestart()
    {
        {
            TMainForm form(m_ini);
            form.RzRegIniFile.writeInteger(u"Operation Config"_s, u"ComboBoxSavedNum"_s, 3);
            for (const QString &folder : {u"/data/a"_s, u"/data/My Games"_s, u"/data/c"_s, u"/data/D"_s}) {
                form.RzComboBoxPath->setEditText(folder);
                form.AddComboHistory(u"DATAStore_RzComboBoxPath"_s, form.RzComboBoxPath);
            }
            form.RzComboBoxPath->setEditText(u"/DATA/MY GAMES"_s);
            form.AddComboHistory(u"DATAStore_RzComboBoxPath"_s, form.RzComboBoxPath);
            QCOMPARE(form.RzComboBoxPath->currentText(), u"/data/My Games"_s);
            form.RzComboBoxPath->setEditText(QString());
            form.AddComboHistory(u"DATAStore_RzComboBoxPath"_s, form.RzComboBoxPath);
            form.close();
        }
        TMainForm form(m_ini);
        QStringList items;
        for (int i = 0; i < form.RzComboBoxPath->count(); ++i)
            items.append(form.RzComboBoxPath->itemText(i));
        QCOMPARE(items, (QStringList{u"/data/My Games"_s, u"/data/D"_s, u"/data/c"_s}));
        QCOMPARE(form.RzRegIniFile.readString(u"DATAStore_RzComboBoxPath"_s, u"0"_s), u"/data/My<20>Games"_s);
    }

    void rememberedEntriesAreNotCompletedInline()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox *box : {form.RzComboBoxPath, form.RzComboBoxCIARename}) {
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
        QTRY_VERIFY(form.isMaximized());
        QCOMPARE(form.normalGeometry().topLeft(), normal.topLeft());
    }

    void resizeHandlersFollowTheWindow()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int pathWidth = form.RzComboBoxPath->width();
        const int miniLeft = form.PanelMiniToolbarRename->x();
        const int progressWidth = form.PanelRzProgressBar->width();
        form.resize(form.width() + 100, form.height());
        QTRY_COMPARE(form.RzComboBoxPath->width(), pathWidth + 100);
        QTRY_COMPARE(form.PanelMiniToolbarRename->x(), miniLeft + 100);
        QTRY_COMPARE(form.PanelRzProgressBar->width(), progressWidth + 100);
        QCOMPARE(form.PanelMiniToolbarRename->x() + form.PanelMiniToolbarRename->width(),
                 form.RzGroupBox1->width());
    }

    void progressRefusesInputAndEndsClean()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CheckBoxAutoChecked->setChecked(false);
        {
            auto progress = form.beginProgress(u"分析文件结构"_s);
            QVERIFY(form.PanelRzProgressBar->isVisible());
            QCOMPARE(form.RzStatusPaneStatusBar->text(), u"分析文件结构"_s);
            QTest::mouseClick(form.CheckBoxAutoChecked, Qt::LeftButton);
            QVERIFY(!form.CheckBoxAutoChecked->isChecked());
            progress->setProgress(2, 3);
            QCOMPARE(form.RzProgressBar->value(), 66);
            progress->pumpMessages();
        }
        QVERIFY(!form.PanelRzProgressBar->isVisible());
        QTest::mouseClick(form.CheckBoxAutoChecked, Qt::LeftButton);
        QVERIFY(form.CheckBoxAutoChecked->isChecked());
    }

    void fileListClearButtonIsIndeterminateAndKeepsItsHint()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget *clear = form.ToolBar->widgetForAction(form.ToolButtonFileListClear);
        QVERIFY(clear->isEnabled());
        // An enabled button draws its icon's normal picture: here the disabled look.
        const QSize size = form.ToolBar->iconSize();
        QCOMPARE(form.ToolButtonFileListClear->icon().pixmap(size, QIcon::Normal).toImage(),
                 ToolbarIcons::icon(ToolbarIcons::ClearList).pixmap(size, QIcon::Disabled).toImage());

        const auto tipOf = [](QWidget *button) {
            QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(button, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipOf(clear), QString());
        QCOMPARE(tipOf(form.ToolBar->widgetForAction(form.ToolButtonAddFiles)), u"载入CIA文件"_s);
        QToolTip::hideText();
    }

    void progressPanelHidesStatusPanelsOneAndTwo()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setStatusPanelText(2, u"批量更名模式"_s);
        auto progress = form.beginProgress(u"载入CIA游戏文件至列表"_s);
        const QRect area = form.PanelRzProgressBar->geometry();
        QVERIFY(area.left() <= form.statusPanel(1)->x());
        QVERIFY(area.right() >= form.statusPanel(2)->x() + form.statusPanel(2)->fontMetrics().horizontalAdvance(form.statusPanel(2)->text()));
        // Nothing of the panels below shows through the progress panel.
        const QImage seen = form.StatusBar->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = form.PanelRzProgressBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(seen, alone);
    }

    void aboutBoxShowsTheVersionCentredOnTheMainWindow()
    {
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(100, 80);
        QString version;
        QPoint topLeft;
        int boxWidth = 0;
        int shown = 0;
        Platform::setModalHook([&](QDialog *dialog) -> int {
            ++shown;
            auto *box = static_cast<TAboutForm *>(dialog);
            box->show();
            QCoreApplication::processEvents();
            box->activateWindow();
            QTest::qWait(20);
            version = box->LabelMsgVersion->text();
            topLeft = box->pos();
            boxWidth = box->width();
            // A second command while the box is open shows nothing more.
            form.MMenuHelpAboutClick();
            box->ButtonCloseClick();
            return box->result();
        });
        form.ToolButtonAbout->trigger();
        Platform::setModalHook({});
        QCOMPARE(shown, 1);
        QVERIFY(version.startsWith(u"v1.3 for Linux "_s));
        QCOMPARE(topLeft.x(), form.geometry().left() - (boxWidth - form.geometry().width()) / 2);
        QVERIFY(AboutForm == nullptr);
    }

    void failedSaveReportsAndStillCloses()
    {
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
        writeFile(m_ini, "[Config]\nFBIVersion=2\n");
        QVERIFY(QFile::resize(m_ini, Platform::IniStore::MaxFileSize + 1));
        TMainForm form(m_ini);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.MMenuFileExitClick();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().kind, Platform::MessageRequest::Kind::Error);
        QCOMPARE(m_messages.first().text, u"启动时无法读取设置文件“%1”（文件大于 64 MiB），为免覆盖其中的设置，"
                                          u"本次运行的设置没有保存。"_s.arg(m_ini));
        QCOMPARE(QFileInfo(m_ini).size(), Platform::IniStore::MaxFileSize + 1);
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(21), QByteArray("[Config]\nFBIVersion=2"));
    }

    // Files other editors write: UTF-16 without a byte-order mark is read
    // (its address and port survive the close), and a file with NUL bytes
    // that is no text is kept untouched, with one message.
    void settingsFromOtherEditors()
    {
        const QString text = u"[Config]\r\n3DSIP=192.168.1.77\r\nSocketPort=5077\r\n"_s;
        QStringEncoder utf16(QStringConverter::Utf16LE);
        writeFile(m_ini, utf16.encode(text));
        {
            TMainForm form(m_ini);
            QCOMPARE(form.RzComboBoxRemoteIP->currentText(), u"192.168.1.77"_s);
            QCOMPARE(form.EditPort->text(), u"5077"_s);
            form.show();
            form.MMenuFileExitClick();
        }
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(sectionOf(m_ini, u"Config"_s).value(u"3DSIP"_s), u"192.168.1.77"_s);
        QCOMPARE(sectionOf(m_ini, u"Config"_s).value(u"SocketPort"_s), u"5077"_s);

        const QByteArray noText = QByteArrayLiteral("[Config]\n3DSIP=192.168.1.77\0\0\nX=1\n");
        writeFile(m_ini, noText);
        {
            TMainForm form(m_ini);
            form.show();
            form.MMenuFileExitClick();
        }
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().text, u"启动时无法读取设置文件“%1”（不是可识别的文本），为免覆盖其中的设置，"
                                          u"本次运行的设置没有保存。"_s.arg(m_ini));
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), noText);
    }

private:
    QTemporaryDir m_dir;
    QString m_ini;
    QList<Platform::MessageRequest> m_messages;
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
