/*
 * Checks that recycling selected files on a full disk leaves the files in place and still listed,
 * and reports why each one failed. main() mounts a small scratch file system when it can. It
 * points HOME at a folder on that mount and clears XDG_DATA_HOME before QApplication exists, then
 * passes the mount to the test, or null so the test skips. The test writes two CIA fixtures, adds
 * their folder through the main form with hooks answering the dialogs, fills the disk, deletes
 * both rows, and checks the message, the grid and the trash folders.
 */
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ScratchMount.h"
#include "MainFormControls.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "titleinfo/CiaFixture.h"

using namespace Qt::Literals::StringLiterals;

// Recycling on a full disk that holds both the files and the home folder
// (so the home trash takes them). GLib reads the home folder once, so
// main() sets it on the small file system before anything asks.
class TestRecycleFullDisk : public QObject
{
    Q_OBJECT

public:
    explicit TestRecycleFullDisk(const ScratchMount *disk) : m_disk(disk) {}

private slots:
    void filesStayListedWithTheReason()
    {
        if (!m_disk)
            QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
        const QString folder = m_disk->filePath(u"home/games"_s);
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 2; ++i) {
            CiaFixture::Cia cia;
            // The two fixtures get different title IDs: 0x0004000000100000 for g0 and
            // 0x0004000000100100 for g1.
            cia.ticketTitleId = cia.tmdTitleId = 0x0004000000100000ULL + (quint64(i) << 8);
            QVERIFY(cia.write(QDir(folder).filePath(u"g%1.cia"_s.arg(i))));
        }
        QString text;
        // Any message box is answered Yes without being shown, and its text is kept so the failure
        // report can be compared afterwards.
        Platform::setMessageHook([&text](const Platform::MessageRequest &request) {
            text = request.text;
            return QMessageBox::Yes;
        });
        Platform::setFileDialogHook([&folder](const Platform::FileDialogRequest &) { return QStringList{folder}; });
        QTemporaryDir settings;
        TMainForm form(settings.filePath(u"s.ini"_s));
        const MainFormControls ui(form);
        form.setProgramFolder(settings.path());
        form.MMenuFileAddAFolderClick();
        Platform::Grid *grid = ui.NextGridFileList;
        QCOMPARE(grid->rowCount(), 2);
        // Sorting by name makes rows 0 and 1 hold g0 and g1 in that order, which matches the order
        // of the expected message.
        grid->sortByColumn(FileListColumnFileName, Qt::AscendingOrder);
        const QString trash = m_disk->filePath(u"home/.local/share/Trash"_s);
        // The trash folders are made before the disk is filled, so making them cannot be what
        // fails.
        QVERIFY(QDir().mkpath(trash + u"/files"_s));
        QVERIFY(QDir().mkpath(trash + u"/info"_s));
        QVERIFY(m_disk->fill());

        grid->setSelectedRows({0, 1});
        form.PopupMenuFileListSelectedFileDeleteClick();

        QCOMPARE(text, u"以下文件未能放入回收站：\n%1：设备中已没有剩余空间\n%2：设备中已没有剩余空间"_s.arg(
                           QDir(folder).filePath(u"g0.cia"_s), QDir(folder).filePath(u"g1.cia"_s)));
        // After the failure, both rows, both files and the empty trash folders show that nothing
        // was partly moved.
        QCOMPARE(grid->rowCount(), 2);
        QVERIFY(QFile::exists(QDir(folder).filePath(u"g0.cia"_s)));
        QVERIFY(QFile::exists(QDir(folder).filePath(u"g1.cia"_s)));
        QVERIFY(QDir(trash + u"/files"_s).isEmpty());
        QVERIFY(QDir(trash + u"/info"_s).isEmpty());
        // The hooks capture locals of this slot by reference, so they are cleared before those
        // locals go out of scope.
        Platform::setMessageHook({});
        Platform::setFileDialogHook({});
    }

private:
    const ScratchMount *m_disk;
};

int main(int argc, char **argv)
{
    const auto disk = std::make_unique<ScratchMount>(2048);
    if (disk->isMounted()) {
        if (!QDir().mkpath(disk->filePath(u"home"_s)))
            return 1;
        // This must happen before QApplication is built and before anything reads the home folder.
        qputenv("HOME", QFile::encodeName(disk->filePath(u"home"_s)));
        qunsetenv("XDG_DATA_HOME");
    }
    QApplication app(argc, argv);
    TestRecycleFullDisk test(disk->isMounted() ? disk.get() : nullptr);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recyclefulldisk.moc"
