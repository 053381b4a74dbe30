/*
 * Drives the main form's file list end to end through its menu commands, drag and drop and display
 * options, against CIA files written into a fresh temporary folder before each test. init builds
 * that folder with four readable CIAs (one of them in a sub-folder and one without title data), a
 * text file and a .cia file that is not a CIA. It also makes a separate data folder for the
 * settings file and program folder. It installs hooks so message boxes are recorded in m_messages
 * instead of shown, and file or folder dialogs answer with m_folderAnswer. Each test reads grid
 * cells and recorded messages, and cleanup removes both hooks so no later test inherits them.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "titleinfo/CiaFixture.h"
#include "MainFormControls.h"
#include "TestSupport.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Uses one Title ID for ticket, TMD, partition and program, so a row shows that ID whichever of
// them is read, and puts the same short title in every language slot so the shown name does not
// depend on the language chosen.
CiaFixture::Cia ciaWithTitle(quint64 titleId, const QString &shortTitle)
{
    CiaFixture::Cia cia;
    cia.ticketTitleId = titleId;
    cia.tmdTitleId = titleId;
    cia.partitionId = titleId;
    cia.programId = titleId;
    for (QString &t : cia.smdh.shortTitles)
        t = shortTitle;
    return cia;
}

// A CIA file whose title information cannot be read.
CiaFixture::Cia ciaWithoutSmdh(quint64 titleId)
{
    // Starts from a normal CIA with an empty title, then turns off the metadata SMDH and sets the
    // SMDH content index to -1, so neither place offers title data; the folder test expects such a
    // row's Title ID drawn in magenta.
    CiaFixture::Cia cia = ciaWithTitle(titleId, QString());
    cia.metaSmdh = false;
    cia.smdhEntry = -1;
    return cia;
}

// Drops URLs on a widget the way a file manager's drag ends.
void dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    // Both events aim at the widget's centre. The enter event must be accepted first, as a real
    // drag only drops on a widget that took the enter; on failure QVERIFY records it and returns
    // from this helper before any drop is sent.
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Turns each local path into a file URL and drops them all as one drag.
void dropFiles(QWidget *target, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    dropUrls(target, urls);
}

} // namespace

class TestFileList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // New folders for every test: m_dir holds the game files, m_data the settings files and
        // program folder, so nothing found or stored carries over between tests.
        m_dir.reset(new QTemporaryDir);
        m_data.reset(new QTemporaryDir);
        m_messages.clear();
        m_folderAnswer.clear();
        // Records each message and answers OK, so tests can count messages and read their caption
        // and text.
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            m_messages.append(request);
            return QMessageBox::Ok;
        });
        // Every file or folder dialog returns m_folderAnswer as its single pick, or nothing, as a
        // cancelled dialog would, while it is empty.
        Platform::setFileDialogHook([this](const Platform::FileDialogRequest &) {
            return m_folderAnswer.isEmpty() ? QStringList() : QStringList{m_folderAnswer};
        });
        const QDir games(m_dir->path());
        QVERIFY(games.mkpath(u"sub"_s));
        // Only a.cia, b.CIA, c.cia and sub/d.cia are valid CIAs; b.CIA checks that the upper-case
        // extension is still taken, while notes.txt and broken.cia must give no row.
        QVERIFY(ciaWithTitle(0x0004000000100000, u"Alpha"_s).write(games.filePath(u"a.cia"_s)));
        QVERIFY(ciaWithTitle(0x0004000000200000, u"Beta"_s).write(games.filePath(u"b.CIA"_s)));
        QVERIFY(ciaWithoutSmdh(0x0004000000300000).write(games.filePath(u"c.cia"_s)));
        QVERIFY(TestSupport::writeFile(games.filePath(u"notes.txt"_s), "not a cia"));
        QVERIFY(TestSupport::writeFile(games.filePath(u"broken.cia"_s), "not a cia either"));
        QVERIFY(ciaWithTitle(0x0004000000400000, u"Delta"_s).write(games.filePath(u"sub/d.cia"_s)));
    }

    void cleanup()
    {
        Platform::setMessageHook({});
        Platform::setFileDialogHook({});
    }

    void addFolderLoadsOneRowPerCiaFile()
    {
        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        // Auto-check makes new rows start ticked, which the Checked cell check below relies on.
        ui.CheckBoxAutoChecked->setChecked(true);
        m_folderAnswer = m_dir->path();
        form.MMenuFileAddAFolderClick();

        auto *grid = ui.NextGridFileList;
        // Four rows: the three valid CIAs in the folder plus sub/d.cia, since this form never
        // unticks sub-folder search; notes.txt and broken.cia are skipped.
        QCOMPARE(grid->rowCount(), 4);
        QStringList names;
        for (int row = 0; row < grid->rowCount(); ++row)
            names.append(grid->cellText(row, FileListColumnFileName));
        // The folder's own files (listing order), then the sub-folder's.
        QCOMPARE(names.last(), u"d.cia"_s);
        // Only the sub-folder file's place is fixed; a, b and c follow the directory listing, so
        // they are compared as a set.
        QCOMPARE(QSet<QString>(names.begin(), names.end() - 1),
                 (QSet<QString>{u"a.cia"_s, u"b.CIA"_s, u"c.cia"_s}));
        // Panel 0 reports 4 files loaded, 1 encrypted and 3 not; panel 1 ends with the seconds
        // unit of the elapsed time.
        QCOMPARE(form.statusPanel(0)->text(),
                 u"总共载入CIA游戏文件 4 个（其中加密文件 1 个，未加密文件 3 个）"_s);
        QVERIFY(form.statusPanel(1)->text().endsWith(u" 秒"_s));
        QCOMPARE(ui.RzComboBoxPath->currentText(), m_dir->path());

        const int c = names.indexOf(u"c.cia"_s);
        const int a = names.indexOf(u"a.cia"_s);
        QCOMPARE(grid->cellTextColor(c, FileListColumnTitleID), QColor(0xFF, 0x00, 0xFF));
        QVERIFY(grid->cellTextColor(a, FileListColumnTitleID) != QColor(0xFF, 0x00, 0xFF));
        QCOMPARE(grid->cellText(a, FileListColumnTitleShort), u"Alpha"_s);
        QCOMPARE(grid->cellText(a, FileListColumnFileNameNew), u"a.cia"_s);
        QCOMPARE(grid->cellText(a, FileListColumnTransferOperation), u"开始传输"_s);
        // The Folder column keeps a trailing slash, and rowFilePathName joins it with the file
        // name into the full path.
        QCOMPARE(grid->cellText(a, FileListColumnFolder), m_dir->path() + u'/');
        QVERIFY(grid->cellBool(a, FileListColumnChecked));
        QCOMPARE(grid->cellObject(a, FileListColumnIcon).width(), 48);
        QCOMPARE(form.rowFilePathName(a), m_dir->filePath(u"a.cia"_s));

        // The same folder again loads nothing.
        form.MMenuFileAddAFolderClick();
        // Every file is already listed, so adding the same folder again gives no duplicate rows
        // and no message.
        QCOMPARE(grid->rowCount(), 4);
        QVERIFY(m_messages.isEmpty());

        // Without sub-folders only the folder's own files count.
        ui.CheckBoxFlagFindDeepin->setChecked(false);
        // A second form with its own settings file and the sub-folder search unticked; the hook
        // still answers m_dir, so it lists only a, b and c.
        TMainForm shallow(m_data->filePath(u"t.ini"_s));
        const MainFormControls shallowUi(shallow);
        shallowUi.CheckBoxFlagFindDeepin->setChecked(false);
        shallow.MMenuFileAddAFolderClick();
        QCOMPARE(shallowUi.NextGridFileList->rowCount(), 3);
    }

    void dropAddsFilesAndFolders()
    {
        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        // The dropped file gives one row and the dropped folder is searched, giving sub/d.cia. The
        // path box then shows the folder with a trailing slash, unlike the menu command above.
        dropFiles(&form, {m_dir->filePath(u"a.cia"_s), m_dir->filePath(u"sub"_s)});
        QCOMPARE(ui.NextGridFileList->rowCount(), 2);
        QCOMPARE(ui.NextGridFileList->cellText(0, FileListColumnFileName), u"a.cia"_s);
        QCOMPARE(ui.NextGridFileList->cellText(1, FileListColumnFileName), u"d.cia"_s);
        QCOMPARE(ui.RzComboBoxPath->currentText(), m_dir->path() + u'/');
    }

    // A name that is not valid UTF-8 reads as replacement characters, and
    // that spelling names another file (here a real one beside it) or none:
    // such files are left out, and the user is told once.
    void namesThatCannotBeSpelledAreLeftOut()
    {
        const QString folder = m_dir->filePath(u"odd"_s);
        QVERIFY(QDir().mkpath(folder));
        // The name is built from raw bytes: 0xFF and 0xFE never occur in UTF-8, so no QString can
        // spell this name.
        const QByteArray badName = QFile::encodeName(folder) + "/bad\xFF\xFE.cia";
        // Writes the CIA through the fixture under a normal name in a scratch folder and reads its
        // bytes back, to copy them under the raw name below.
        const QByteArray data = [] {
            QTemporaryDir scratch;
            const QString path = scratch.filePath(u"x.cia"_s);
            ciaWithTitle(0x0004000000500000, u"Bad"_s).write(path);
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!data.isEmpty());
        {
            // POSIX open takes the raw byte name as it is; O_EXCL makes the test fail if a file of
            // that name is already there.
            const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
            ::close(fd);
        }
        // Each invalid byte reads as U+FFFD, so this readable file has exactly the name the bad
        // one shows as, and the folder holds two files with one displayed spelling.
        const QString lookalike = folder + u"/bad\uFFFD\uFFFD.cia"_s;
        QVERIFY(ciaWithTitle(0x0004000000600000, u"Lookalike"_s).write(lookalike));

        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        m_folderAnswer = folder;
        form.MMenuFileAddAFolderClick();
        // Only the lookalike is listed; the bad file is left out and reported in one message.
        QCOMPARE(ui.NextGridFileList->rowCount(), 1);
        QCOMPARE(form.rowFilePathName(0), lookalike);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().text,
                 u"有 1 个文件或文件夹的名称不是有效的 UTF-8 文字，无法准确指向，已跳过。"_s);

        // Dropped: the URL carries the bytes, so the file is told apart too.
        m_messages.clear();
        TMainForm dropped(m_data->filePath(u"t.ini"_s));
        const MainFormControls droppedUi(dropped);
        dropped.setProgramFolder(m_data->path());
        // Percent-encoding the raw bytes, with slashes kept, makes a URL that names the bad file
        // itself; it is still refused, with one message.
        dropUrls(&dropped, {QUrl::fromEncoded("file://" + badName.toPercentEncoding("/"))});
        QCOMPARE(droppedUi.NextGridFileList->rowCount(), 0);
        QCOMPARE(m_messages.size(), 1);

        // Picked in the open dialog, which shows both under one spelling:
        // which file was meant cannot be told, so neither is taken. The
        // message names the pick and the other file; it does not call the
        // picked name invalid.
        m_messages.clear();
        // The dialog hook picks the lookalike by its displayed name, which the bad file shares, so
        // the pick is refused.
        m_folderAnswer = lookalike;
        dropped.MMenuFileAddFilesClick();
        QCOMPARE(droppedUi.NextGridFileList->rowCount(), 0);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().text,
                 u"以下所选文件没有载入：所在文件夹中另有一个名称不是有效 UTF-8 文字的文件，"
                 u"对话框中显示的名称与它相同，无法分辨选中的是哪一个。\n"_s
                     + lookalike + u"（另一个文件：bad\\xFF\\xFE.cia）"_s);
        // Refusing the pick leaves the file itself in place.
        QVERIFY(QFile::exists(lookalike));
    }

    void reloadRenewsRowsAndVanishedRowsLeave()
    {
        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        m_folderAnswer = m_dir->path();
        form.MMenuFileAddAFolderClick();
        auto *grid = ui.NextGridFileList;
        QCOMPARE(grid->rowCount(), 4);
        QStringList before;
        for (int row = 0; row < 4; ++row)
            before.append(form.rowFilePathName(row));
        // Ticks row 0 and changes its new name, so the reload below can be seen to reset both.
        grid->setCellBool(0, FileListColumnChecked, true);
        grid->setCellText(0, FileListColumnFileNameNew, u"x"_s);

        // Reload keeps the same files in the same order but renews each row: the tick is cleared
        // and the new name goes back to the file name.
        form.ToolButtonReloadClick();
        QCOMPARE(grid->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(form.rowFilePathName(row), before.at(row));
        QVERIFY(!grid->cellBool(0, FileListColumnChecked));
        QCOMPARE(grid->cellText(0, FileListColumnFileNameNew), grid->cellText(0, FileListColumnFileName));

        // A deleted file's row goes at the next gathering, even one that adds nothing.
        QVERIFY(QFile::remove(before.at(1)));
        // The second row's file is gone; adding the same folder adds nothing new but still drops
        // that row, so 4 rows become 3.
        form.MMenuFileAddAFolderClick();
        QCOMPARE(grid->rowCount(), 3);
        const QStringList after{form.rowFilePathName(0), form.rowFilePathName(1), form.rowFilePathName(2)};
        QVERIFY(!after.contains(before.at(1)));
    }

    void displayOptionsReloadAndStoreTheirKeys()
    {
        CiaFixture::Cia cia = ciaWithTitle(0x0004000000500000, u"English"_s);
        cia.smdh.shortTitles[0] = u"日本語"_s; // slot 1, Japanese
        // Placed in sub so the folder added below holds only d.cia and j.cia.
        QVERIFY(cia.write(m_dir->filePath(u"sub/j.cia"_s)));
        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        m_folderAnswer = m_dir->filePath(u"sub"_s);
        form.MMenuFileAddAFolderClick();
        auto *grid = ui.NextGridFileList;
        const auto rowOf = [&](const QString &name) {
            for (int row = 0; row < grid->rowCount(); ++row)
                if (grid->cellText(row, FileListColumnFileName) == name)
                    return row;
            return -1;
        };
        // With the default display the short title comes from the English slots.
        QCOMPARE(grid->cellText(rowOf(u"j.cia"_s), FileListColumnTitleShort), u"English"_s);

        // RadioButton5 switches to the Japanese slot at once, stores GameNameShowAutoJpn as 1 and
        // GameNameShowAutoEng as 0, and disables the language combo.
        QTest::mouseClick(ui.RadioButton5, Qt::LeftButton);
        QCOMPARE(grid->cellText(rowOf(u"j.cia"_s), FileListColumnTitleShort), u"日本語"_s);
        QCOMPARE(form.settings().readString(u"Config"_s, u"GameNameShowAutoJpn"_s), u"1"_s);
        QCOMPARE(form.settings().readString(u"Config"_s, u"GameNameShowAutoEng"_s), u"0"_s);
        QVERIFY(!ui.RzComboBox4->isEnabled());

        // RadioButton6 enables the language combo, so the slot follows the combo's selection.
        QTest::mouseClick(ui.RadioButton6, Qt::LeftButton);
        QVERIFY(ui.RzComboBox4->isEnabled());
        // Slot 1 is the combo's first entry, "Japanese".
        QCOMPARE(grid->cellText(rowOf(u"j.cia"_s), FileListColumnTitleShort), u"日本語"_s);
    }

    void releaseListAndCoversFromTheProgramFolder()
    {
        const QDir data(m_data->path());
        // The release list in the program folder matches c.cia's Title ID, giving release id 7 and
        // a name for a file whose own title cannot be read.
        QVERIFY(TestSupport::writeFile(
            data.filePath(u"3dsreleases.xml"_s),
            "<releases><release><titleid>0004000000300000</titleid><serial>CTR-X</serial>"
            "<name>From list</name><releasename>Long from list</releasename><publisher>P</publisher>"
            "<region>EUR</region><id>7</id></release></releases>"));
        QVERIFY(data.mkpath(u"Covers"_s));
        // A plain red cover: if the icon's centre pixel reads red, the cover has replaced the
        // file's own icon.
        QImage cover(48, 48, QImage::Format_RGB32);
        cover.fill(Qt::red);
        // The cover's name comes from the file's own Title ID and Product Code.
        QVERIFY(cover.save(data.filePath(u"Covers/0004000000300000_CTR-P-ABCE.png"_s)));

        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        dropFiles(&form, {m_dir->filePath(u"c.cia"_s)});
        auto *grid = ui.NextGridFileList;
        QCOMPARE(grid->rowCount(), 1);
        // The release id 7 shows zero-padded to four digits.
        QCOMPARE(grid->cellText(0, FileListColumnReleaseNumber), u"0007"_s);
        QCOMPARE(grid->cellText(0, FileListColumnTitleShort), u"From list"_s);
        QCOMPARE(grid->cellObject(0, FileListColumnIcon).toImage().pixelColor(24, 24), QColor(Qt::red));
    }

    void awkwardNamesAndNonCiaEntries()
    {
        const QDir games(m_dir->path());
        // A folder name with Chinese, spaces, double quotes and an apostrophe; inside it is a
        // sub-folder named folder.cia, which must not be taken as a file.
        QVERIFY(games.mkpath(u"我的 \"游戏\" 's/folder.cia"_s)); // a folder that looks like a CIA file
        const QString odd = games.filePath(u"我的 \"游戏\" 's/塞尔达 传说 (1).cia"_s);
        QVERIFY(ciaWithTitle(0x0004000000600000, u"Odd"_s).write(odd));
        TMainForm form(m_data->filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(m_data->path());
        m_folderAnswer = games.filePath(u"我的 \"游戏\" 's"_s);
        form.MMenuFileAddAFolderClick();
        QCOMPARE(ui.NextGridFileList->rowCount(), 1);
        QCOMPARE(form.rowFilePathName(0), odd);
        // A folder and a non-CIA file dropped alongside give no row and no message.
        dropFiles(&form, {games.filePath(u"notes.txt"_s), games.filePath(u"broken.cia"_s)});
        QCOMPARE(ui.NextGridFileList->rowCount(), 1);
        // Entries that are not CIAs are skipped silently, unlike names that cannot be spelled.
        QVERIFY(m_messages.isEmpty());
    }

    void helpLinkShowsTheMessage()
    {
        TMainForm form(m_data->filePath(u"s.ini"_s));
        // The help link shows one message with a fixed caption and text.
        form.RzURLLabelSomeMessageClick();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().caption, u"温馨提示"_s);
        QVERIFY(m_messages.first().text.startsWith(u"本软件不需要任何外部文件支持"_s));
    }

private:
    // Holds the game files; renewed in init.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the settings files and serves as the program folder for release lists and covers.
    std::unique_ptr<QTemporaryDir> m_data;
    QList<Platform::MessageRequest> m_messages;
    // What the dialog hook returns; empty means a cancelled dialog.
    QString m_folderAnswer;
};

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
