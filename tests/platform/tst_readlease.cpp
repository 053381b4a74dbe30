#include <atomic>
#include <thread>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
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
