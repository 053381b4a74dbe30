/*
 * Drives the main form's file-list commands end to end. Each test starts from a fresh folder of
 * five generated CIA files, loaded through the add-folder command. The message and folder dialogs
 * are replaced by hooks that count questions, record the last text and answer from m_answer and
 * m_dialogAnswer. Commands are called directly or through shortcuts, tool buttons and progress-bar
 * signals. Outcomes are read back from the grid's rows, the loaded path list, the status panels
 * and the files on disk. Trash goes to a private XDG data folder, and copies, moves and cancels
 * use temporary target folders, some on a second file system.
 */
#include <cerrno>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "ScratchMount.h"
#include "MainFormControls.h"
#include "TestSupport.h"
#include "mainwindow/ApplicationSetup.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "titleinfo/CiaFixture.h"

using namespace Qt::Literals::StringLiterals;
using TestSupport::entries;
using TestSupport::otherFileSystemBase;

// Qt Test runs the private slots in declaration order, calling initTestCase once before all of
// them and init and cleanup around each one.
class TestListCommands : public QObject
{
    Q_OBJECT

private slots:
    // Set once, before the first form is built, so every trash operation in the run uses the same
    // private data folder.
    void initTestCase()
    {
        // The trash goes to a folder of the test's own, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_trashHome.path()));
    }

    // Order matters here: files first, then hooks, then the form, because the add-folder call
    // below already asks the file dialog hook for a folder.
    void init()
    {
        // Five CIA files named r0.cia .. r4.cia, new for every test since
        // some tests move them away.
        m_filesDir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < 5; ++i) {
            CiaFixture::Cia cia;
            // Each file gets its own title ID, 0x100 apart; for example, r2.cia gets
            // 0x0004000000100200.
            cia.ticketTitleId = cia.tmdTitleId = 0x0004000000100000ULL + (quint64(i) << 8);
            QVERIFY(cia.write(QDir(m_filesDir->path()).filePath(u"r%1.cia"_s.arg(i))));
        }
        // Hook state is reset so that a test that changed the answer or the dialog folder leaves
        // nothing behind; the default dialog folder is the one holding the five files.
        m_answer = QMessageBox::Yes;
        m_asked = 0;
        m_lastText.clear();
        m_dialogAnswer = m_filesDir->path();
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            ++m_asked;
            m_lastText = request.text;
            return m_answer;
        });
        // An empty m_dialogAnswer stands for a cancelled dialog: the hook then returns no path at
        // all.
        Platform::setFileDialogHook([this](const Platform::FileDialogRequest &) {
            return m_dialogAnswer.isEmpty() ? QStringList() : QStringList{m_dialogAnswer};
        });
        // The settings file lives in m_settings, a folder that outlives every form built in the
        // run.
        m_form = std::make_unique<TMainForm>(m_settings.filePath(u"s.ini"_s));
        m_ui = std::make_unique<MainFormControls>(*m_form);
        m_form->setProgramFolder(m_settings.path());
        // With the hook answering the files folder, this loads all five files; the count check
        // below guards every later row index.
        m_form->MMenuFileAddAFolderClick();
        QCOMPARE(grid()->rowCount(), 5);
        // Listing order is the file system's; sort by name for predictable rows.
        grid()->sortByColumn(FileListColumnFileName, Qt::AscendingOrder);
        m_form->show();
        // Tests that send keys or mouse clicks need the window exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        // The controls view was built from the form, so it goes first; the hooks are then cleared
        // so their lambdas, which capture this, are not called between tests.
        m_ui.reset();
        m_form.reset();
        Platform::setMessageHook({});
        Platform::setFileDialogHook({});
    }

    // Expected orders are rowOrder strings. Selected rows already at the edge stay put while the
    // others move past unselected rows: up with 0, 1, 4 leaves 0 and 1 at the top and swaps 4 with
    // 3, giving 01243. Top with 2, 4 keeps their relative order, giving 24013.
    void moves_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("command"); // 0 up, 1 down, 2 top, 3 bottom
        QTest::addColumn<QString>("order");
        QTest::newRow("up with 0, 1, 4") << QList<int>{0, 1, 4} << 0 << u"01243"_s;
        QTest::newRow("down with 2, 3, 4") << QList<int>{2, 3, 4} << 1 << u"01234"_s;
        QTest::newRow("down with 1, 3, 4") << QList<int>{1, 3, 4} << 1 << u"02134"_s;
        QTest::newRow("top with 2, 4") << QList<int>{2, 4} << 2 << u"24013"_s;
        QTest::newRow("bottom with 0, 2") << QList<int>{0, 2} << 3 << u"13402"_s;
        QTest::newRow("single up") << QList<int>{3} << 0 << u"01324"_s;
    }

    void moves()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, command);
        QFETCH(QString, order);
        grid()->setSelectedRows(selected);
        switch (command) {
        case 0: m_form->PopupMenuFileListSelectedMoveUpClick(); break;
        case 1: m_form->PopupMenuFileListSelectedMoveDownClick(); break;
        case 2: m_form->PopupMenuFileListSelectedMoveToTopClick(); break;
        // Any command value other than 0, 1 or 2 means move to bottom.
        default: m_form->PopupMenuFileListSelectedMoveToBottomClick(); break;
        }
        QCOMPARE(rowOrder(), order);
    }

    // The shortcuts work from construction, without the popup ever shown. Ctrl+U moves current row
    // 3 up to give 01324, and Ctrl+T ticks every row.
    void shortcutsWorkBeforeThePopupOpened()
    {
        grid()->setFocus();
        grid()->setSelectedRows({3});
        grid()->setCurrentRow(3);
        QTest::keyClick(m_form.get(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(rowOrder(), u"01324"_s);
        QTest::keyClick(m_form.get(), Qt::Key_T, Qt::ControlModifier);
        for (int row = 0; row < 5; ++row)
            QVERIFY(grid()->cellBool(row, FileListColumnChecked));
        // Nothing selected: the move shortcut reaches a handler that does nothing.
        grid()->setSelectedRows({});
        QTest::keyClick(m_form.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(rowOrder(), u"01324"_s);
    }

    // Unticked rows show their new name in grey, 0x808080; ticked rows use the palette's window
    // text colour.
    void tickCommandsColourTheNewName()
    {
        const QColor grey(0x80, 0x80, 0x80);
        // SpeedButton14 ticks all five rows, the same as the popup's tick-all command.
        m_ui->SpeedButton14->click(); // the mini tool bar does what the popup does
        for (int row = 0; row < 5; ++row)
            QVERIFY(grid()->cellBool(row, FileListColumnChecked));
        grid()->setSelectedRows({1, 3});
        m_form->PopupMenuFileListSelectedCheckedFalseClick();
        QVERIFY(!grid()->cellBool(1, FileListColumnChecked));
        QCOMPARE(grid()->cellTextColor(1, FileListColumnFileNameNew), grey);
        QVERIFY(grid()->cellBool(2, FileListColumnChecked));
        // Reverse flips each row: rows 1 and 3 were unticked and become ticked, while row 0 was
        // ticked and turns grey.
        m_form->PopupMenuFileListCheckedReverseClick();
        QVERIFY(grid()->cellBool(1, FileListColumnChecked) && grid()->cellBool(3, FileListColumnChecked));
        QVERIFY(!grid()->cellBool(0, FileListColumnChecked));
        QCOMPARE(grid()->cellTextColor(0, FileListColumnFileNameNew), grey);
        // A click on the check box itself.
        grid()->setCellBool(0, FileListColumnChecked, true);
        // After the cell is set, the row's edit-accept handler applies the colour of a ticked row.
        m_form->NextGridFileListEditAccept(0);
        QCOMPARE(grid()->cellTextColor(0, FileListColumnFileNameNew),
                 m_form->palette().color(QPalette::WindowText));
    }

    // An empty selection stays empty rather than becoming all rows; otherwise each row's selection
    // flips.
    void invertSelection_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("none stays none") << QList<int>{} << QList<int>{};
        QTest::newRow("one of five") << QList<int>{2} << QList<int>{0, 1, 3, 4};
        QTest::newRow("two of five") << QList<int>{0, 4} << QList<int>{1, 2, 3};
    }

    void invertSelection()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, after);
        grid()->setSelectedRows(selected);
        m_form->PopupMenuFileListSelectReverseClick();
        QCOMPARE(grid()->selectedRows(), after);
    }

    void removeRowsAndClearTheList()
    {
        // Row 1's path is taken before the delete, since the rows below shift up afterwards.
        const QString removed = m_form->rowFilePathName(1);
        grid()->setSelectedRows({1, 2});
        // Deleting rows only drops them from the grid and the loaded paths; the files stay on disk
        // and smdhFileCount keeps 5.
        m_form->PopupMenuFileListSelectedDeleteClick();
        QCOMPARE(grid()->rowCount(), 3);
        QCOMPARE(m_form->loadedFilePathNames().size(), 3);
        QVERIFY(!m_form->loadedFilePathNames().contains(removed));
        const QString summary = m_form->statusPanel(0)->text();
        QCOMPARE(m_form->smdhFileCount(), 5); // removing rows keeps the counters

        // Answering No to the clear question leaves the rows and the first status panel as they
        // were.
        m_answer = QMessageBox::No;
        m_form->MMenuFileFileListClearClick();
        QCOMPARE(grid()->rowCount(), 3);
        QCOMPARE(m_form->statusPanel(0)->text(), summary);

        m_answer = QMessageBox::Yes;
        // The rename option is set first to show that a confirmed clear resets it to no rename.
        // The clear also empties rows, paths and counters and restores the first panel's layout
        // text.
        m_ui->RadioButtonRename->setChecked(true);
        m_form->MMenuFileFileListClearClick();
        QCOMPARE(grid()->rowCount(), 0);
        QVERIFY(m_form->loadedFilePathNames().isEmpty());
        QCOMPARE(m_form->smdhFileCount(), 0);
        QVERIFY(m_ui->RadioButtonNoRename->isChecked());
        QCOMPARE(m_form->statusPanel(0)->text(), TMainForm::statusPanel0LayoutText());
        const int asked = m_asked;
        m_form->MMenuFileFileListClearClick(); // an empty list asks nothing
        QCOMPARE(m_asked, asked);
    }

    void copyMoveAndRecycleTheSelectedFiles()
    {
        QTemporaryDir target;
        // Copy keeps all rows and stores the chosen folder under the Config key used by the next
        // folder dialog.
        m_dialogAnswer = target.path();
        grid()->setSelectedRows({0, 1});
        m_form->PopupMenuFileListSelectedFileCopyClick();
        QCOMPARE(m_lastText, u"所选文件复制完毕。"_s);
        QVERIFY(QFile::exists(QDir(target.path()).filePath(u"r0.cia"_s)));
        QCOMPARE(grid()->rowCount(), 5);
        QCOMPARE(m_form->settings().readString(u"Config"_s, u"SelectFolderDialogShellInitFolderName"_s),
                 target.path());

        // The same names again: moved under numbered names, never over the copies.
        grid()->setSelectedRows({0, 1});
        // Rows 0 and 1 are r0 and r1 again, so the move finds r0.cia already in the target and
        // writes r0 (2).cia. The two moved rows leave the list, taking it from 5 rows to 3.
        m_form->PopupMenuFileListSelectedFileMoveClick();
        QCOMPARE(m_lastText, u"所选文件移动完毕。"_s);
        QCOMPARE(grid()->rowCount(), 3);
        QCOMPARE(m_form->loadedFilePathNames().size(), 3);
        QVERIFY(QFile::exists(QDir(target.path()).filePath(u"r0 (2).cia"_s)));
        QVERIFY(QFile::exists(QDir(target.path()).filePath(u"r0.cia"_s)));

        // A cancelled question leaves everything; Yes takes the file to the trash.
        grid()->setSelectedRows({0});
        // After the move, the first row holds r2.cia.
        const QString first = m_form->rowFilePathName(0);
        m_answer = QMessageBox::No;
        m_form->PopupMenuFileListSelectedFileDeleteClick();
        QVERIFY(QFile::exists(first));
        m_answer = QMessageBox::Yes;
        // With Yes, the file goes to the trash under the private XDG data folder, and its row
        // leaves the list.
        m_form->PopupMenuFileListSelectedFileDeleteClick();
        QVERIFY(!QFile::exists(first));
        QCOMPARE(m_lastText, u"所选文件删除完毕。"_s);
        QCOMPARE(grid()->rowCount(), 2);

        // Nothing selected: the copy says so and asks for no folder.
        grid()->setSelectedRows({});
        // With an empty dialog answer, any folder prompt would come back cancelled; the text
        // checked is the request to select files first.
        m_dialogAnswer.clear();
        m_form->PopupMenuFileListSelectedFileCopyClick();
        QCOMPARE(m_lastText, u"请先在文件列表中选择要复制的文件项。"_s);
    }

    void failuresKeepRowsAndSayWhy()
    {
        // A move onto a full disk: the lead-in names the target folder, the
        // line the file and the disk's reason, each once.
        ScratchMount disk(256);
        // Without a small mount, the full-disk half is passed over here, and the skip is reported
        // only at the end so the trash half still runs.
        if (disk.isMounted()) {
            // The mount is filled so no byte of the moved file fits.
            QVERIFY(disk.fill());
            m_dialogAnswer = disk.path();
            grid()->setSelectedRows({0});
            const QString file = m_form->rowFilePathName(0);
            m_form->PopupMenuFileListSelectedFileMoveClick();
            // The reason is the system's text for a device with no space left; the file stays and
            // all five rows remain.
            QCOMPARE(m_lastText, u"以下文件未能移动到“%1”：\n%2：%3"_s.arg(disk.path(), file, u"设备中已没有剩余空间"_s));
            QCOMPARE(grid()->rowCount(), 5);
            QVERIFY(QFile::exists(file));
        }

        // A trash that cannot take the file: the file and its row stay.
        const QString trash = m_trashHome.filePath(u"Trash"_s);
        // The trash is rebuilt with info, where the trash keeps each file's record, as a plain
        // file instead of a folder, so the trash cannot take the file.
        QDir(trash).removeRecursively();
        QVERIFY(QDir().mkpath(trash + u"/files"_s));
        QVERIFY(TestSupport::writeFile(trash + u"/info"_s, {}));
        grid()->setSelectedRows({1});
        const QString file = m_form->rowFilePathName(1);
        m_form->PopupMenuFileListSelectedFileDeleteClick();
        // The broken trash is removed before the checks, so a failing check does not leave it for
        // later tests.
        QVERIFY(QDir(trash).removeRecursively());
        QVERIFY(QFile::exists(file));
        QCOMPARE(grid()->rowCount(), 5);
        QCOMPARE(m_lastText, u"以下文件未能放入回收站：\n"_s + file + u"：不是文件夹"_s);
        if (!disk.isMounted())
            QSKIP("cannot mount a small tmpfs here for the full disk (needs root or CAP_SYS_ADMIN)");
    }

    void moveLeavesAFileAnotherProgramWrites()
    {
        // A download that another program has open for writing, idle for the
        // moment, moved to another file system together with a file at rest.
        const QString held = m_form->rowFilePathName(0);
        const QString atRest = m_form->rowFilePathName(1);
        // Leases let the program learn that another process holds the file open for writing;
        // without them that case cannot be told apart, so it is skipped.
        if (!TestSupport::leasesGranted(held))
            QSKIP("this file system grants no leases, so a writer elsewhere cannot be told");
        const QString otherBase = otherFileSystemBase(m_filesDir->path());
        if (otherBase.isEmpty())
            QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
        // The target lies on another file system, so the move is a copy followed by a delete, the
        // path where an open writer matters.
        QTemporaryDir target(otherBase + u"/tst_listcommands-XXXXXX"_s);
        QVERIFY(target.isValid());
        // The content before the writer runs is kept, to check later that its bytes were appended
        // to this same file.
        const QByteArray before = TestSupport::readFile(held);

        QProcess writer;
        // The shell opens held for appending on descriptor 3, prints ready, waits for one line,
        // then writes later through that descriptor. The extra sh argument fills $0, so $1 is the
        // path.
        writer.start(u"sh"_s, {u"-c"_s, u"exec 3>>\"$1\" && echo ready && read go && printf later >&3"_s, u"sh"_s, held});
        QVERIFY(writer.waitForReadyRead(10000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

        m_dialogAnswer = target.path();
        grid()->setSelectedRows({0, 1});
        m_form->PopupMenuFileListSelectedFileMoveClick();
        // Only held fails. r1.cia, which is at rest, is moved, so its row goes and the order
        // becomes 0234, while held keeps its row and its loaded path.
        QCOMPARE(m_lastText, u"以下文件未能移动到“%1”：\n%2：文件正被其他程序写入，已留在原处"_s.arg(target.path(), held));
        QCOMPARE(entries(target.path()), QStringList{u"r1.cia"_s});
        QVERIFY(!QFile::exists(atRest));
        QCOMPARE(rowOrder(), u"0234"_s);
        QVERIFY(m_form->loadedFilePathNames().contains(held));

        // The writer's next bytes reach the file its row names.
        writer.write("go\n");
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);
        // Had the move copied and deleted held, these bytes would have gone to an unlinked file
        // instead of the one the row names.
        QCOMPARE(TestSupport::readFile(held), before + "later");
    }

    void cancelStopsACopyOrMove_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("escape"); // else the button is clicked
        QTest::newRow("copy, button") << false << false;
        QTest::newRow("copy, Escape") << false << true;
        QTest::newRow("move to another file system, button") << true << false;
        QTest::newRow("move to another file system, Escape") << true << true;
    }

    void cancelStopsACopyOrMove()
    {
        QFETCH(bool, move);
        QFETCH(bool, escape);
        // The optional lets the temporary folder be made on either file system while still being
        // removed at the end of the test.
        std::optional<QTemporaryDir> target;
        if (move) {
            const QString otherBase = otherFileSystemBase(m_filesDir->path());
            if (otherBase.isEmpty())
                QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
            target.emplace(otherBase + u"/tst_listcommands-XXXXXX"_s);
        } else {
            target.emplace();
        }
        QVERIFY(target->isValid());
        // Four large files, sparse past their CIA headers: only their size
        // matters to the progress.
        constexpr qint64 size = 16 * 1024 * 1024;
        QStringList sources;
        for (int row = 0; row < 4; ++row) {
            sources.append(m_form->rowFilePathName(row));
            // Resizing extends each file with a hole after its header, so the files are large
            // without writing their data.
            QVERIFY(QFile(sources.constLast()).resize(size));
        }

        // Pressed once half the bytes are through: the second file is then in
        // progress (its last bytes copied, the file not yet finished).
        bool pressed = false;
        QList<int> selectionWhilePressed;
        // The slot captures locals by reference, so it is disconnected right after the command
        // returns, before they go out of scope; pressed limits it to one press.
        const QMetaObject::Connection connection =
            connect(m_ui->RzProgressBar, &QProgressBar::valueChanged, this, [&](int percent) {
                if (pressed || percent < 50)
                    return;
                pressed = true;
                QVERIFY(m_ui->ProgressCancelButton->isVisible());
                // Other input stays refused.
                QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
                QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(grid()->model()->index(4, FileListColumnFileName)).center());
                // The selection is read after the refused Ctrl+A and the refused click on row 4.
                selectionWhilePressed = grid()->selectedRows();
                if (escape)
                    QTest::keyClick(grid(), Qt::Key_Escape);
                else
                    QTest::mouseClick(m_ui->ProgressCancelButton, Qt::LeftButton);
            });
        grid()->setSelectedRows({0, 1, 2, 3});
        m_dialogAnswer = target->path();
        const int asked = m_asked;
        if (move)
            m_form->PopupMenuFileListSelectedFileMoveClick();
        else
            m_form->PopupMenuFileListSelectedFileCopyClick();
        disconnect(connection);

        QVERIFY(pressed);
        // The refused input changed nothing: the selection is still the four rows of the
        // operation.
        QCOMPARE(selectionWhilePressed, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(m_asked, asked); // no success, and nothing the cancel caused is a failure
        QVERIFY(!m_ui->PanelRzProgressBar->isVisible());
        // The first file is done; the one in progress left nothing behind.
        QCOMPARE(entries(target->path()), QStringList{u"r0.cia"_s});
        QCOMPARE(QFileInfo(target->filePath(u"r0.cia"_s)).size(), size);
        // A moved source goes only once its copy is complete, so on a move only r0 leaves its
        // folder and its row.
        QCOMPARE(QFileInfo::exists(sources.at(0)), !move);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(QFileInfo(sources.at(i)).size(), size);
        QCOMPARE(rowOrder(), move ? u"1234"_s : u"01234"_s);
        QCOMPARE(m_form->loadedFilePathNames().size(), move ? 4 : 5);

        // The next operation offers no Cancel unless it is one to cancel.
        m_form->MMenuFileAddAFolderClick();
        QVERIFY(!m_ui->ProgressCancelButton->isVisible());
    }

    void terminationSignalCancelsThenCloses_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("duringCopy");
        QTest::newRow("SIGTERM during a copy") << SIGTERM << true;
        QTest::newRow("SIGINT during a copy") << SIGINT << true;
        QTest::newRow("SIGHUP, nothing running") << SIGHUP << false;
    }

    void terminationSignalCancelsThenCloses()
    {
        // Logout or shutdown: the copy stops as with Cancel, leaving nothing
        // under a file's name, and the window closes as the user closes it,
        // saving the settings.
        QFETCH(int, signal);
        QFETCH(bool, duringCopy);
        // This installs the signal handling on the form. The signal is raised before the copy
        // starts and stays pending until the copy's first turn.
        closeOnTerminationSignals(m_form.get());
        const QString settings = m_settings.filePath(u"s.ini"_s);
        // The settings file is removed so that its presence afterwards shows the close saved it.
        QFile::remove(settings);
        QTemporaryDir target;
        // Two 64 MiB files keep the copy running past its first turn.
        constexpr qint64 size = 64 * 1024 * 1024;
        for (int row = 0; row < 2; ++row)
            QVERIFY(QFile(m_form->rowFilePathName(row)).resize(size));
        grid()->setSelectedRows({0, 1});
        m_dialogAnswer = target.path();
        const int asked = m_asked;

        QVERIFY(::raise(signal) == 0);
        if (duringCopy) {
            // The signal is seen at the copy's first turn, after its first bytes.
            m_form->PopupMenuFileListSelectedFileCopyClick();
            QCOMPARE(m_asked, asked); // no success, and the cancel is no failure
            // Nothing at all is left in the target, not even a partial first file.
            QCOMPARE(entries(target.path()), QStringList());
            QCOMPARE(rowOrder(), u"01234"_s);
        }
        // The window closes through the event loop after the command returns, so the check waits
        // for it; with SIGHUP and no copy, the close likewise comes from the loop.
        QTRY_VERIFY(!m_form->isVisible());
        QVERIFY(QFile::exists(settings));
    }

    // What the popup enables depends on the selection and the current row: select all stays
    // available with nothing selected, while the row commands do not.
    void popupEnablesBySelection()
    {
        grid()->setSelectedRows({});
        grid()->setCurrentRow(-1);
        m_form->PopupMenuFileListPopup();
        QVERIFY(m_ui->PopupMenuFileListSelectAll->isEnabled());
        QVERIFY(!m_ui->PopupMenuFileListSelectedDelete->isEnabled());
        QVERIFY(!m_ui->PopupMenuFileListSelectedOpenByCMD->isEnabled());
        grid()->setSelectedRows({1});
        grid()->setCurrentRow(1);
        m_form->PopupMenuFileListPopup();
        QVERIFY(m_ui->PopupMenuFileListSelectedDelete->isEnabled());
        QVERIFY(m_ui->PopupMenuFileListSelectedOpenByCMD->isEnabled());
    }

private:
    // Valid only between init and cleanup, while m_ui exists.
    Platform::Grid *grid() const { return m_ui->NextGridFileList; }

    // The rows as the digits of their file names, top to bottom.
    QString rowOrder() const
    {
        QString order;
        // Character 1 of r3.cia is 3; this relies on the single-digit names init creates, so the
        // fresh list reads 01234.
        for (int row = 0; row < grid()->rowCount(); ++row)
            order += grid()->cellText(row, FileListColumnFileName).at(1);
        return order;
    }

    // Held by pointer so that init can replace the folder and its files for each test.
    std::unique_ptr<QTemporaryDir> m_filesDir;
    // Lives for the whole run, because initTestCase points the trash here only once.
    QTemporaryDir m_trashHome;
    QString m_dialogAnswer;
    QString m_lastText;
    // Declared before m_form, so it is destroyed after the form whose settings file it holds.
    QTemporaryDir m_settings;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<MainFormControls> m_ui;
    // The button every message hook call returns; init sets it back to Yes.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    // Counts message hook calls; tests compare it before and after a command to show that no
    // question or report appeared.
    int m_asked = 0;
};

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
