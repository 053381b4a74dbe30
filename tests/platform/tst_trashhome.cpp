#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/FileOperations.h"

using namespace Qt::Literals::StringLiterals;

// A fresh account: the home folder has no .local/share yet. GLib reads the
// home folder once, so main() sets it before anything asks.
class TestTrashHome final : public QObject
{
    Q_OBJECT

public:
    TestTrashHome(const QString &home, const QString &workingFolder)
        : m_home(home), m_workingFolder(workingFolder)
    {
    }

private slots:
    void trashIsCreatedInHome()
    {
        QVERIFY(!QFileInfo::exists(m_home + u"/.local/share"_s));
        QTemporaryDir dir;
        const QString file = dir.filePath(u"a.cia"_s);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("data");
        }

        const Platform::FileOperationResult result = Platform::moveFilesToTrash({file});

        QVERIFY2(result.ok(), qPrintable(result.items.at(0).error));
        QVERIFY(!QFileInfo::exists(file));
        const QString trash = m_home + u"/.local/share/Trash"_s;
        QVERIFY(QFileInfo::exists(trash + u"/files/a.cia"_s));
        QVERIFY(QFileInfo::exists(trash + u"/info/a.cia.trashinfo"_s));
        // Nothing lands in the working folder.
        QVERIFY(QDir(m_workingFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

private:
    QString m_home;
    QString m_workingFolder;
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    QTemporaryDir workingFolder;
    if (!home.isValid() || !workingFolder.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DATA_HOME");
    if (::chdir(QFile::encodeName(workingFolder.path()).constData()) != 0)
        return 1;
    QCoreApplication app(argc, argv);
    TestTrashHome test(home.path(), workingFolder.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trashhome.moc"
