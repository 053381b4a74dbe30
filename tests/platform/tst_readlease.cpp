#include <atomic>
#include <optional>
#include <thread>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/ReadLease.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An open descriptor that closes itself.
class Descriptor final
{
public:
    Descriptor(const QString &path, int flags) : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

class TestReadLease : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_path = m_dir.filePath(u"title.cia"_s);
        QVERIFY(TestSupport::writeFile(m_path, "CIA bytes"));
        if (!TestSupport::leasesGranted(m_path))
            QSKIP("this file system grants no leases");
    }

    void writerSeenWithoutALease_data()
    {
        QTest::addColumn<int>("writer"); // the writer's user id; -1: none
        QTest::addColumn<bool>("inUse");
        QTest::newRow("the user's own program writes") << int(TestSupport::AsNobody::Uid) << true;
        QTest::newRow("nobody writes") << -1 << false;
        // Another user's descriptors are hidden from us: the file counts as free.
        QTest::newRow("root's program writes, unseen") << 0 << false;
    }

    void writerSeenWithoutALease()
    {
        // A file of another user (root's here) that the user may write: the
        // lease is refused, and the writer is looked for among the processes.
        QFETCH(int, writer);
        QFETCH(bool, inUse);
        if (::geteuid() != 0)
            QSKIP("needs root: to run the writer and the reader as another user than the file's owner");
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_path).constData(), 0666) == 0);
        std::optional<TestSupport::ForeignWriter> foreign;
        if (writer >= 0) {
            foreign.emplace(m_path, unsigned(writer));
            QVERIFY(foreign->isOpen());
        }
        const Descriptor reader(m_path, O_RDONLY);
        bool found = false;
        {
            const TestSupport::AsNobody nobody;
            QVERIFY(nobody.isActive());
            QVERIFY(::fcntl(reader.fd(), F_SETLEASE, F_RDLCK) != 0);
            found = Platform::isOpenForWritingElsewhere(reader.fd());
        }
        QCOMPARE(found, inUse);
    }

    void writerElsewhere()
    {
        {
            const Descriptor writer(m_path, O_RDWR);
            QVERIFY(writer.fd() >= 0);
            const Descriptor reader(m_path, O_RDONLY);
            QVERIFY(Platform::isOpenForWritingElsewhere(reader.fd()));
        }
        const Descriptor reader(m_path, O_RDONLY);
        QVERIFY(!Platform::isOpenForWritingElsewhere(reader.fd())); // free once the writer closed
    }

    void writerArrivingWhileWeReadWaitsForUs()
    {
        std::atomic<bool> opened = false;
        std::thread writer;
        {
            const Descriptor reader(m_path, O_RDONLY);
            QVERIFY(!Platform::isOpenForWritingElsewhere(reader.fd()));
            // The writer's open breaks our lease: the kernel signals us,
            // which must not end the program, and the writer waits.
            writer = std::thread([&] {
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
                opened = true;
                if (fd >= 0)
                    ::close(fd);
            });
            QTest::qWait(200);
            QVERIFY(!opened);
        }
        writer.join();
        QVERIFY(opened);
    }
};

QTEST_GUILESS_MAIN(TestReadLease)
#include "tst_readlease.moc"
