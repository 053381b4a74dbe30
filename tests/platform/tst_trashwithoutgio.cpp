#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "platform/FileOperations.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the system keeps GIO, links resolved.
QByteArray gioLibrary()
{
    for (const char *folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib",
                               "/lib/x86_64-linux-gnu", "/lib64", "/lib"}) {
        const QByteArray candidate = QByteArray(folder) + "/libgio-2.0.so.0";
        if (char *real = ::realpath(candidate.constData(), nullptr)) {
            const QByteArray path(real);
            ::free(real);
            return path;
        }
    }
    return {};
}

// In a mount namespace of this process alone, GIO's file is made empty, so
// that loading it fails as on a system without it.
bool hideGio()
{
    const QByteArray library = gioLibrary();
    return !library.isEmpty() && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("/dev/null", library.constData(), nullptr, MS_BIND, nullptr) == 0;
}

} // namespace

class TestTrashWithoutGio final : public QObject
{
    Q_OBJECT

public:
    explicit TestTrashWithoutGio(bool hidden) : m_hidden(hidden) {}

private slots:
    void saysWhichLibraryIsMissing()
    {
        if (!m_hidden)
            QSKIP("cannot hide the library here (needs root or CAP_SYS_ADMIN)");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"a.cia"_s);
        QVERIFY(TestSupport::writeFile(file, "data"));
        const Platform::FileOperationResult result = Platform::moveFilesToTrash({file});
        QVERIFY(!result.ok());
        QCOMPARE(result.items.at(0).outcome.error().text, u"无法加载回收站所需的系统库 libgio-2.0.so.0（GIO）"_s);
        QVERIFY(!result.items.at(0).sourceRemoved);
        QVERIFY(QFileInfo::exists(file));
    }

private:
    bool m_hidden;
};

int main(int argc, char **argv)
{
    // Before any thread exists: a thread shares the mount namespace.
    const bool hidden = hideGio();
    QCoreApplication app(argc, argv);
    TestTrashWithoutGio test(hidden);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trashwithoutgio.moc"
