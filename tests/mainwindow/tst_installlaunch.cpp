/*
 * Each test starts with a new main form whose settings file is in a temporary folder, FBI version
 * index 0 and remote address 127.0.0.1. Message boxes are recorded in m_messages and answered by
 * m_confirm. Tests install a modal hook that receives each install window instead of running it:
 * it copies the fields the form set, writes what the window would write back, and counts openings
 * in m_opened. cleanup releases the controls wrapper before the form it was made from, then
 * removes both hooks.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "MainFormControls.h"
#include "install/SendURLFormUnit.h"
#include "install/TransToFBI243FormUnit.h"
#include "install/TransToFBIFormUnit.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

// The commands that open the install windows: what they hand over and what
// they set back, and what the windows read of the main window and write into
// it. The windows themselves are answered through the modal hook.
class TestInstallLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_messages.clear();
        m_confirm = true;
        m_opened = 0;
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            m_messages.append(request.text);
            // Questions with a Yes button get Yes or No, questions with Cancel get OK or Cancel,
            // both following m_confirm; plain messages get OK.
            if (request.buttons & QMessageBox::Yes)
                return m_confirm ? QMessageBox::Yes : QMessageBox::No;
            if (request.buttons & QMessageBox::Cancel)
                return m_confirm ? QMessageBox::Ok : QMessageBox::Cancel;
            return QMessageBox::Ok;
        });
        m_form = std::make_unique<TMainForm>(m_dir.filePath(u"s.ini"_s));
        m_ui = std::make_unique<MainFormControls>(*m_form);
        // Picks version index 0 and runs the change handler so the form's state matches the combo.
        m_ui->RzComboBoxFBIVersion->setCurrentIndex(0);
        m_form->RzComboBoxFBIVersionChange();
        m_ui->RzComboBoxRemoteIP->setEditText(u"127.0.0.1"_s);
    }

    void cleanup()
    {
        m_ui.reset();
        m_form.reset();
        Platform::setMessageHook({});
        Platform::setModalHook({});
    }

    void emptyListDoesNothing()
    {
        // With no rows the command asks nothing and warns of nothing.
        m_form->MMenuGoFBIClick();
        QVERIFY(m_messages.isEmpty());
    }

    void noTickedRowAsksThenWarns()
    {
        addRows(3);
        // Counts the opening and returns 0 as the dialog's result, through the comma operator.
        Platform::setModalHook([this](QDialog *) { return ++m_opened, 0; });
        m_form->MMenuGoFBIClick();
        // Rows but none ticked: the confirmation comes first, answered yes, then the warning, and
        // no window opens.
        QCOMPARE(m_messages, (QStringList{u"即将与3DS连接并传输文件，继续吗？"_s, u"请先在列表中选择文件！"_s}));
        QCOMPARE(m_opened, 0);
    }

    void tickedRowsGoAndFailedRowsComeBack()
    {
        addRows(6);
        for (int row : {2, 5})
            grid()->setCellBool(row, FileListColumnChecked, true);
        // Row 5 shows as sending at 40 percent before the launch, so its reset after the failure
        // can be seen.
        grid()->setCellText(5, FileListColumnTransferOperation, u"传输中..."_s);
        grid()->setCellInt(5, FileListColumnTransferProgress, 40);
        QStringList handedOver;
        Platform::setModalHook([&](QDialog *dialog) {
            auto *window = static_cast<TTransToFBIForm *>(dialog);
            handedOver = window->FileListIndexList;
            // Rows are handed over as row numbers in text; the hook reports row 5 failed.
            window->TransFailFileIndexList = {u"5"_s};
            ++m_opened;
            return 0;
        });
        m_form->MMenuViewMode2Click(); // the FBI command is on in the transfer mode
        m_ui->ToolButtonTransAllToFBI->trigger();
        QCOMPARE(m_opened, 1);
        QCOMPARE(handedOver, (QStringList{u"2"_s, u"5"_s}));
        // After the window closes the failed row goes back to the ready text with progress 0, and
        // the global window pointer is cleared.
        QCOMPARE(grid()->cellText(5, FileListColumnTransferOperation), u"开始传输"_s);
        QCOMPARE(grid()->cellInt(5, FileListColumnTransferProgress), 0);
        QVERIFY(TransToFBIForm == nullptr);
    }

    void rowLinkSendsOneRow()
    {
        addRows(3);
        QStringList handedOver;
        Platform::setModalHook([&](QDialog *dialog) {
            handedOver = static_cast<TTransToFBIForm *>(dialog)->FileListIndexList;
            ++m_opened;
            return 0;
        });
        // Cancel at the question: the row stays ready and nothing opens.
        m_confirm = false;
        // The question is answered No, so the row stays ready and no window opens.
        m_form->NxHyperlinkColumnClick(1);
        QCOMPARE(m_opened, 0);
        QCOMPARE(grid()->cellText(1, FileListColumnTransferOperation), u"开始传输"_s);

        m_confirm = true;
        m_form->NxHyperlinkColumnClick(1);
        QCOMPARE(handedOver, QStringList{u"1"_s});
        // Nothing failed, so the row keeps what the window left.
        QCOMPARE(grid()->cellText(1, FileListColumnTransferOperation), u"传输中..."_s);

        // A row that is not ready ignores its link.
        m_form->NxHyperlinkColumnClick(1);
        // Still one opening, from the second click only.
        QCOMPARE(m_opened, 1);
    }

    void urlListCommandsHandOverPathsAndMode()
    {
        useUrlListVersion();
        addRows(4);
        for (int row : {1, 3})
            grid()->setCellBool(row, FileListColumnChecked, true);
        QStringList paths;
        int mode = -1;
        Platform::setModalHook([&](QDialog *dialog) {
            auto *window = static_cast<TTransToFBI243Form *>(dialog);
            paths = window->FilePathNameList;
            mode = window->ModeIndex;
            ++m_opened;
            return 0;
        });
        // Version index 2 gives the URL window; the QR code command hands it the ticked rows' full
        // paths and mode 1.
        m_form->MMenuGoQRCodeClick();
        QCOMPARE(mode, 1);
        QCOMPARE(paths, (QStringList{m_form->rowFilePathName(1), m_form->rowFilePathName(3)}));
        QVERIFY(m_messages.isEmpty()); // the QR code asks nothing

        m_form->MMenuGoFBIClick();
        QCOMPARE(m_opened, 2);
        // The FBI command opens the same window with mode 0, and the global pointer is cleared
        // after it closes.
        QCOMPARE(mode, 0);
        QVERIFY(TransToFBI243Form == nullptr);
    }

    void qrCodeNeedsTheUrlVersionAndTickedRows()
    {
        addRows(2);
        Platform::setModalHook([this](QDialog *) { return ++m_opened, 0; });
        m_form->MMenuGoQRCodeClick(); // version index 0: nothing at all
        QVERIFY(m_messages.isEmpty());
        useUrlListVersion();
        m_form->MMenuGoQRCodeClick();
        // With the URL version and no ticked row only the warning shows, with no confirmation
        // before it.
        QCOMPARE(m_messages, QStringList{u"请先在列表中选择文件！"_s});
        QCOMPARE(m_opened, 0);
    }

    void sendUrlRunsTheCheckWithoutRows()
    {
        bool sendUrlDialog = false;
        Platform::setModalHook([&](QDialog *dialog) {
            // qobject_cast checks the window is the send-URL one.
            sendUrlDialog = qobject_cast<TSendURLForm *>(dialog) != nullptr;
            return ++m_opened, 0;
        });
        m_form->MMenuGoSendURLClick();
        QCOMPARE(m_opened, 1);
        QVERIFY(sendUrlDialog);
        QVERIFY(SendURLForm == nullptr);
        // A bad 3DS address stops it at the check.
        m_ui->RzComboBoxRemoteIP->setEditText(u"not an address"_s);
        m_form->MMenuGoSendURLClick();
        // The count stays 1: no window opens after the failed check.
        QCOMPARE(m_opened, 1);
    }

    // Blanks around the addresses are not part of them: the windows get the
    // addresses alone, and the remembered lists keep them so.
    void addressBlanksAreNotKept()
    {
        useUrlListVersion();
        m_ui->RzComboBoxRemoteIP->setEditText(u" 127.0.0.1 "_s);
        m_ui->RzComboBoxComputerIP->setEditText(u"\t127.0.0.2 "_s);
        // installSettings strips the blanks around both addresses.
        const Install::InstallSettings settings = m_form->installSettings();
        QCOMPARE(settings.remoteIP, u"127.0.0.1"_s);
        QCOMPARE(settings.computerIP, u"127.0.0.2"_s);

        Platform::setModalHook([this](QDialog *) { return ++m_opened, 0; });
        m_form->MMenuGoSendURLClick();
        QCOMPARE(m_opened, 1);
        // After the command both combos show the stripped address and keep it as their first
        // remembered entry.
        QCOMPARE(m_ui->RzComboBoxRemoteIP->currentText(), u"127.0.0.1"_s);
        QCOMPARE(m_ui->RzComboBoxRemoteIP->itemText(0), u"127.0.0.1"_s);
        QCOMPARE(m_ui->RzComboBoxComputerIP->currentText(), u"127.0.0.2"_s);
        QCOMPARE(m_ui->RzComboBoxComputerIP->itemText(0), u"127.0.0.2"_s);
    }

    // The FBI page as the install windows get it: numbers that do not read
    // come as their defaults.
    void hostReadsTheFBIPage()
    {
        // "x" does not read as a number, so the socket port comes as its default, 5000.
        m_ui->EditPort->setText(u"x"_s);
        m_ui->EditHttpPort->setText(u"8081"_s);
        m_ui->RzComboBoxBufSize->setCurrentIndex(m_ui->RzComboBoxBufSize->findText(u"64K"_s));
        m_ui->RzComboBoxComputerIP->setEditText(u"127.0.0.2"_s);
        const Install::InstallSettings settings = m_form->installSettings();
        QCOMPARE(settings.remoteIP, u"127.0.0.1"_s);
        QCOMPARE(settings.socketPort, 5000);
        QCOMPARE(settings.httpPort, 8081);
        // The buffer size 64K comes as 64 KiB.
        QCOMPARE(settings.bufferKiB, 64);
        QCOMPARE(settings.fbiVersionIndex, 0);
        QCOMPARE(settings.fbiVersionText, u"1.4.17 及以下"_s);
        QCOMPARE(settings.computerIP, u"127.0.0.2"_s);
    }

    // A row's details come from its cells; the transfer states the windows
    // write show as the row's texts, the ready one being the row's link.
    void hostRowsAndTransferStates_data()
    {
        QTest::addColumn<Install::TransferState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("ready") << Install::TransferState::Ready << u"开始传输"_s;
        QTest::newRow("sending") << Install::TransferState::Sending << u"传输中..."_s;
        QTest::newRow("sent") << Install::TransferState::Sent << u"传输完毕"_s;
    }

    void hostRowsAndTransferStates()
    {
        QFETCH(Install::TransferState, state);
        QFETCH(QString, text);
        addRows(2);
        // A 4 by 4 red icon, compared by image below to see the row's picture handed over
        // unchanged.
        QPixmap icon(4, 4);
        icon.fill(Qt::red);
        grid()->setCellObject(1, FileListColumnIcon, icon);
        grid()->setCellText(1, FileListColumnTitleShort, u"Short"_s);
        grid()->setCellText(1, FileListColumnTitleLong, u"Long"_s);
        grid()->setCellText(1, FileListColumnTitleChs, u"中文名"_s);
        grid()->setCellText(1, FileListColumnProductCode, u"CTR-P-ABCD"_s);
        grid()->setCellText(1, FileListColumnTitleID, u"0004000000123400"_s);

        Install::InstallHost &host = *m_form;
        QCOMPARE(host.fileRowCount(), 2);
        QCOMPARE(host.rowFilePathName(1), m_dir.path() + u"/f1.cia"_s);
        const Install::RowFileDetails details = host.rowFileDetails(1);
        QCOMPARE(details.icon.toImage(), icon.toImage());
        QCOMPARE(details.titleShort, u"Short"_s);
        QCOMPARE(details.titleLong, u"Long"_s);
        QCOMPARE(details.titleChs, u"中文名"_s);
        QCOMPARE(details.productCode, u"CTR-P-ABCD"_s);
        QCOMPARE(details.titleID, u"0004000000123400"_s);
        // Row 2 does not exist, so its details come empty.
        QVERIFY(host.rowFileDetails(2).titleID.isEmpty());

        // A state without progress sets the link text, which transferStateOfText maps back to the
        // same state.
        host.setRowTransferCells(1, state, std::nullopt);
        QCOMPARE(grid()->cellText(1, FileListColumnTransferOperation), text);
        QCOMPARE(transferStateOfText(text), std::optional(state));
        // Progress without a state keeps the text and sets only the progress cell.
        host.setRowTransferCells(1, std::nullopt, 40);
        QCOMPARE(grid()->cellText(1, FileListColumnTransferOperation), text);
        QCOMPARE(grid()->cellInt(1, FileListColumnTransferProgress), 40);
        // Row 0 is not touched by changes to row 1.
        QCOMPARE(grid()->cellText(0, FileListColumnTransferOperation), u"开始传输"_s);
        host.setRowTransferCells(2, state, 10); // no such row: nothing
        QCOMPARE(grid()->rowCount(), 2);
    }

private:
    // The main form's file list grid, reached through the controls wrapper.
    Platform::Grid *grid() const { return m_ui->NextGridFileList; }

    void useUrlListVersion()
    {
        // Index 2 is the version that opens the URL window in the tests above.
        m_ui->RzComboBoxFBIVersion->setCurrentIndex(2);
        m_form->RzComboBoxFBIVersionChange();
        m_ui->RzComboBoxRemoteIP->setEditText(u"127.0.0.1"_s);
        m_ui->RzComboBoxComputerIP->setEditText(u"127.0.0.1"_s);
        // A port of this run's own, so parallel tests do not meet.
        m_ui->EditHttpPort->setText(QString::number(20000 + QCoreApplication::applicationPid() % 20000));
    }

    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int row = grid()->addRow();
            // Rows f0.cia, f1.cia and on, all in m_dir and all ready to send.
            grid()->setCellText(row, FileListColumnFileName, u"f%1.cia"_s.arg(i));
            grid()->setCellText(row, FileListColumnFolder, m_dir.path() + u'/');
            grid()->setCellText(row, FileListColumnTransferOperation, u"开始传输"_s);
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<MainFormControls> m_ui;
    // Texts of all messages shown, in order.
    QStringList m_messages;
    // Answer for questions: true gives Yes or OK, false gives No or Cancel.
    bool m_confirm = true;
    // How many install windows the modal hook received.
    int m_opened = 0;
};

QTEST_MAIN(TestInstallLaunch)
#include "tst_installlaunch.moc"
