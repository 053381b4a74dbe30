/*
 * Exercises the main window's rename feature end to end. Each test writes three CIA files, loads
 * them through the folder menu and types rename expressions into the combo box. It then waits for
 * the delayed preview in the new-name column and checks the files on disk and the status text. A
 * file dialog hook answers with the temporary folder, and the rows are sorted so that row i is
 * fi.cia.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "MainFormControls.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "titleinfo/CiaFixture.h"

using namespace Qt::Literals::StringLiterals;

class TestRenameWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_files = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < 3; ++i) {
            CiaFixture::Cia cia;
            // Each file gets its own Title ID, 0x0004000000100000 plus i shifted left eight bits,
            // so f1.cia has 0x0004000000100100.
            cia.ticketTitleId = cia.tmdTitleId = 0x0004000000100000ULL + (quint64(i) << 8);
            for (QString &title : cia.smdh.shortTitles)
                title = u"Game: %1"_s.arg(i);
            QVERIFY(cia.write(QDir(m_files->path()).filePath(u"f%1.cia"_s.arg(i))));
        }
        // Every folder dialog answers with the temporary folder, so the Add Folder menu loads it
        // without user input.
        Platform::setFileDialogHook([this](const Platform::FileDialogRequest &) {
            return QStringList{m_files->path()};
        });
        m_form = std::make_unique<TMainForm>(m_settings.filePath(u"s.ini"_s));
        m_ui = std::make_unique<MainFormControls>(*m_form);
        m_form->setProgramFolder(m_settings.path());
        // Loaded rows start ticked; the first test unticks row 1 to get a skipped file.
        m_ui->CheckBoxAutoChecked->setChecked(true);
        m_form->MMenuFileAddAFolderClick();
        grid()->sortByColumn(FileListColumnFileName, Qt::AscendingOrder);
        m_form->MMenuViewMode1Click();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        // The controls are dropped before the form they were built from, and clearing the hook
        // stops it calling back into this object.
        m_ui.reset();
        m_form.reset();
        Platform::setFileDialogHook({});
    }

    void enterPreviewsThenRenameMovesTheFiles()
    {
        grid()->setCellBool(1, FileListColumnChecked, false);
        m_ui->RadioButtonRename->setChecked(true);
        QLineEdit *edit = m_ui->RzComboBoxCIARename->lineEdit();
        edit->setFocus();
        // The tag button inserts <#F> at the caret, and Return previews without waiting. The colon
        // in the short title reaches the new name as a full-width colon, and <#L> gives 1 for
        // f0.cia.
        m_ui->SpeedButton6->click(); // <#F>, the short title
        QTest::keyClicks(edit, u" [<#L>]"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(grid()->cellText(0, FileListColumnFileNameNew), u"Game： 0 [1].cia"_s);
        QCOMPARE(grid()->cellText(1, FileListColumnFileNameNew), u"f1.cia"_s); // not ticked
        QCOMPARE(m_ui->RzComboBoxCIARename->itemText(0), u"<#F> [<#L>]"_s); // remembered

        // Only ticked rows are renamed: f0 and f2 move, and the grid cell and the loaded path list
        // follow. The status reports two renamed, none failed and one skipped.
        m_form->MMenuGoRenameClick();
        QVERIFY(QFile::exists(QDir(m_files->path()).filePath(u"Game： 0 [1].cia"_s)));
        QVERIFY(!QFile::exists(QDir(m_files->path()).filePath(u"f0.cia"_s)));
        QCOMPARE(grid()->cellText(0, FileListColumnFileName), u"Game： 0 [1].cia"_s);
        QVERIFY(m_form->loadedFilePathNames().contains(QDir(m_files->path()).filePath(u"Game： 0 [1].cia"_s)));
        QCOMPARE(m_form->statusPanel(2)->text(), u"更名完毕（成功: 2 个，失败: 0 个，跳过: 1 个）"_s);
    }

    void typingStopsForASecondThenPreviews()
    {
        m_ui->RadioButtonRename->setChecked(true);
        QLineEdit *edit = m_ui->RzComboBoxCIARename->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, u"x:y"_s); // the colon goes as it is typed
        QCOMPARE(m_ui->RzComboBoxCIARename->currentText(), u"xy"_s);
        // Choosing "rename" previewed the empty expression; typing waits.
        QCOMPARE(grid()->cellText(0, FileListColumnFileNameNew), u".cia"_s);
        // Waits up to three seconds for the delayed preview of xy.
        QTRY_COMPARE_WITH_TIMEOUT(grid()->cellText(0, FileListColumnFileNameNew), u"xy.cia"_s, 3000);

        // Escape empties the box, and switching to no renaming shows the unchanged file name
        // again.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(m_ui->RzComboBoxCIARename->currentText(), QString());
        m_ui->RadioButtonNoRename->setChecked(true);
        QCOMPARE(grid()->cellText(0, FileListColumnFileNameNew), u"f0.cia"_s);
    }

    void typedPrefixOfARememberedExpressionStaysAsTyped()
    {
        m_ui->RadioButtonRename->setChecked(true);
        QLineEdit *edit = m_ui->RzComboBoxCIARename->lineEdit();
        edit->setFocus();
        // Return stores <#F>yx as item 0, so the <#F> typed later is a prefix of a remembered
        // expression.
        QTest::keyClicks(edit, u"<#F>yx"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_ui->RzComboBoxCIARename->itemText(0), u"<#F>yx"_s);

        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClicks(edit, u"<#F>"_s);
        QCOMPARE(m_ui->RzComboBoxCIARename->currentText(), u"<#F>"_s);
        // Both the preview and the rename use the shorter typed text, giving Game： 0.cia.
        QTRY_COMPARE_WITH_TIMEOUT(grid()->cellText(0, FileListColumnFileNameNew), u"Game： 0.cia"_s, 3000);

        m_form->MMenuGoRenameClick();
        QVERIFY(QFile::exists(QDir(m_files->path()).filePath(u"Game： 0.cia"_s)));
    }

    // The preview a second after typing remembers the expression, which
    // refills the box's list; the text, the caret and the selection stay
    // where the typing left them.
    void previewKeepsTheCaret()
    {
        m_ui->RadioButtonRename->setChecked(true);
        QComboBox *box = m_ui->RzComboBoxCIARename;
        QLineEdit *edit = box->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, u"ABCD"_s);
        QTRY_COMPARE_WITH_TIMEOUT(box->itemText(0), u"ABCD"_s, 5000);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Right);
        // Home and two Rights put the caret after B. Backspace leaves ACD with the caret at 1,
        // which must survive the next preview.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(box->itemText(0), u"ACD"_s, 5000);
        QCOMPARE(edit->cursorPosition(), 1);
        QTest::keyClicks(edit, u"X"_s);
        QCOMPARE(box->currentText(), u"AXCD"_s);

        // After a tag button the caret stays after the tag.
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClicks(edit, u"XY"_s);
        QTest::keyClick(edit, Qt::Key_Left);
        // With the caret between X and Y, the button inserts <#A> there and leaves the caret at 5,
        // after the tag.
        m_ui->SpeedButton1->click();
        QCOMPARE(box->currentText(), u"X<#A>Y"_s);
        QTRY_COMPARE_WITH_TIMEOUT(box->itemText(0), u"X<#A>Y"_s, 5000);
        QTest::keyClicks(edit, u"Z"_s);
        QCOMPARE(box->currentText(), u"X<#A>ZY"_s);

        // A selection made leftwards right after typing survives the preview.
        QTest::keyClick(edit, Qt::Key_Left);
        // The caret moves from 6 to 5, then two shift-lefts select A> and leave the caret at 3.
        QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), u"A>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(box->itemText(0), u"X<#A>ZY"_s, 5000);
        QCOMPARE(edit->selectedText(), u"A>"_s);
        QCOMPARE(edit->cursorPosition(), 3);
        QTest::keyClicks(edit, u"Q"_s);
        // Typing Q replaces the kept selection A>.
        QCOMPARE(box->currentText(), u"X<#QZY"_s);
    }

    void renameRightAfterLoadingSkipsEverything()
    {
        // Without choosing rename or typing an expression, all three loaded files are counted as
        // skipped.
        m_form->MMenuGoRenameClick();
        QCOMPARE(m_form->statusPanel(2)->text(), u"更名完毕（成功: 0 个，失败: 0 个，跳过: 3 个）"_s);
    }

private:
    Platform::Grid *grid() const { return m_ui->NextGridFileList; }

    // Recreated in init so each test starts from three unrenamed files, while m_settings, which
    // holds s.ini, lasts as long as the test object.
    std::unique_ptr<QTemporaryDir> m_files;
    QTemporaryDir m_settings;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<MainFormControls> m_ui;
};

QTEST_MAIN(TestRenameWindow)
#include "tst_renamewindow.moc"
