#include <unistd.h>

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "ScratchMount.h"
#include "TestSupport.h"
#include "platform/FileOperations.h"

using namespace Qt::Literals::StringLiterals;
using TestSupport::entries;
using TestSupport::readFile;

// A fresh account: the home folder has no .local/share yet. Where a small
// file system can be mounted, the home folder is all of it, so that it can
// be filled. GLib reads the home folder once, so main() sets it before
// anything asks.
class TestTrashHome final : public QObject
{
    Q_OBJECT

public:
    TestTrashHome(const QString &home, const QString &workingFolder, const ScratchMount *disk)
        : m_home(home), m_workingFolder(workingFolder), m_disk(disk)
    {
    }

private slots:
    void trashIsCreatedInHome()
    {
        QVERIFY(!QFileInfo::exists(m_home + u"/.local/share"_s));
        const QString file = write(u"a.cia"_s, "data");

        const Platform::FileOperationResult result = Platform::moveFilesToTrash({file});

        QVERIFY2(result.ok(), qPrintable(result.items.at(0).outcome.error().text));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QFileInfo::exists(trash() + u"/files/a.cia"_s));
        QVERIFY(QFileInfo::exists(trash() + u"/info/a.cia.trashinfo"_s));
        // Nothing lands in the working folder.
        QVERIFY(QDir(m_workingFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // On a full disk GLib moves the file but cannot write where it came
    // from, and still reports success: the file comes back and fails.
    void fullDiskLeavesTheFileInPlace()
    {
        if (!m_disk)
            QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
        const QString file = write(u"game.cia"_s, QByteArray(8192, 'g'));
        QVERIFY(QDir().mkpath(trash() + u"/files"_s));
        QVERIFY(QDir().mkpath(trash() + u"/info"_s));
        const QStringList filesBefore = entries(trash() + u"/files"_s);
        const QStringList infoBefore = entries(trash() + u"/info"_s);
        QVERIFY(m_disk->fill());

        Platform::FileOperationResult result = Platform::moveFilesToTrash({file});

        QVERIFY(!result.ok());
        QCOMPARE(result.items.at(0).outcome.error().text, u"设备中已没有剩余空间"_s);
        QVERIFY(!result.items.at(0).sourceRemoved);
        QCOMPARE(readFile(file), QByteArray(8192, 'g'));
        QCOMPARE(entries(trash() + u"/files"_s), filesBefore);
        QCOMPARE(entries(trash() + u"/info"_s), infoBefore);

        // With room again it goes, with an info file that can restore it.
        QVERIFY(QFile::remove(m_disk->filePath(u".filler"_s)));
        result = Platform::moveFilesToTrash({file});
        QVERIFY2(result.ok(), qPrintable(result.items.at(0).outcome.error().text));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(readFile(trash() + u"/info/game.cia.trashinfo"_s)
                    .contains(QByteArray("\nPath=").append(QUrl::toPercentEncoding(file, "/")).append('\n')));
    }

private:
    QString trash() const { return m_home + u"/.local/share/Trash"_s; }

    QString write(const QString &name, const QByteArray &data) const
    {
        const QString path = m_home + u"/Downloads/"_s + name;
        return TestSupport::writeFile(path, data) ? path : QString();
    }

    QString m_home;
    QString m_workingFolder;
    const ScratchMount *m_disk;
};

int main(int argc, char **argv)
{
    const auto disk = std::make_unique<ScratchMount>(1024);
    QTemporaryDir home;
    QTemporaryDir workingFolder;
    if (!home.isValid() || !workingFolder.isValid())
        return 1;
    const QString homePath = disk->isMounted() ? disk->filePath(u"home"_s) : home.path();
    if (!QDir().mkpath(homePath))
        return 1;
    qputenv("HOME", QFile::encodeName(homePath));
    qunsetenv("XDG_DATA_HOME");
    if (::chdir(QFile::encodeName(workingFolder.path()).constData()) != 0)
        return 1;
    QCoreApplication app(argc, argv);
    TestTrashHome test(homePath, workingFolder.path(), disk->isMounted() ? disk.get() : nullptr);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trashhome.moc"
