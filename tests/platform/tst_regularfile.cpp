/*
 * Checks RegularFile::open on names that are not regular files and on a regular file reached
 * through a link. Refusals are judged by the Result's error code and path. The success case takes
 * the RegularFile out of the Result, reads by offset, then hands the descriptor over with
 * release().
 */
#include <QTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/RegularFile.h"

using namespace Qt::Literals::StringLiterals;
using Platform::RegularFile;

class TestRegularFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each kind of name that is no regular file fails with its own code,
    // without blocking and without opening anything.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << u"missing"_s << ENOENT;
        QTest::newRow("folder on the way is a file") << u"under a file"_s << ENOTDIR;
        QTest::newRow("folder") << u"folder"_s << EISDIR;
        QTest::newRow("fifo") << u"fifo"_s << EINVAL;
        QTest::newRow("device behind a link") << u"device"_s << EINVAL;
        QTest::newRow("empty name") << u"empty"_s << ENOENT;
        QTest::newRow("name cut by a NUL") << u"nul"_s << EINVAL;
    }

    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        // Each row gets its own name, such as odd-folder, so no row meets what an earlier one
        // left.
        QString path = m_dir.filePath(u"odd-"_s + kind);
        if (kind == "under a file"_L1) {
            QVERIFY(TestSupport::writeFile(path, "x"));
            path += u"/inside"_s;
        } else if (kind == "empty"_L1) {
            path.clear();
        } else if (kind == "nul"_L1) {
            const QString real = m_dir.filePath(u"real.cia"_s);
            QVERIFY(TestSupport::writeFile(real, "bytes"));
            // The expected path keeps the NUL and what follows, so open must report the name
            // exactly as given, not the part before the NUL.
            path = real + u"\0.bak"_s; // names a real file before the NUL
        } else if (kind != "missing"_L1) {
            QVERIFY(TestSupport::placeNonFile(kind, path));
        }
        const Platform::Result<RegularFile> file = RegularFile::open(path);
        QVERIFY(!file);
        QCOMPARE(file.error().code, error);
        QCOMPARE(file.error().path, path);
    }

    // A regular file, also behind a link: its descriptor is an ordinary
    // blocking one, and once handed over it is the taker's to close.
    void opensAndHandsOver()
    {
        const QString real = m_dir.filePath(u"game.cia"_s);
        QVERIFY(TestSupport::writeFile(real, "0123456789"));
        const QString link = m_dir.filePath(u"link.cia"_s);
        QVERIFY(QFile::link(real, link));

        Platform::Result<RegularFile> opened = RegularFile::open(link);
        QVERIFY2(opened, qPrintable(opened.error().text));
        RegularFile file = std::move(opened).value();
        QVERIFY(file.isOpen());
        // The size is the target's ten bytes, not the link's.
        QCOMPARE(file.status().size, quint64(10));
        QVERIFY(file.status().ownerWritable);
        QCOMPARE(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
        char bytes[4] = {};
        // Four bytes at offset 8 of a 10-byte file run past the end after two, so only 8 and 9
        // arrive and the zeroed rest stays zero.
        file.readInto(8, 4, bytes);
        QCOMPARE(QByteArray(bytes, 4), QByteArray("89\0\0", 4));

        const int fd = file.release();
        QVERIFY(fd >= 0);
        QVERIFY(!file.isOpen());
        // With nothing left to give, a second release returns -1.
        QCOMPARE(file.release(), -1);
        // F_GETFD working on the released descriptor shows it stayed open.
        QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC); // still open
        QCOMPARE(::close(fd), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
