/*
 * Checks the folder-listing layer of the platform code against one fixture folder built in
 * initTestCase. The folder holds a file, a folder, links to each, a broken link and a FIFO.
 * pathKind is checked on each entry. FolderListing::open and openEncoded are checked for what
 * next() yields, for folder identity through a link and for their error codes. The descriptor of
 * an open listing is used with fstatat to reach entries by relative name.
 */
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "platform/FolderListing.h"

using namespace Qt::Literals::StringLiterals;
using Platform::PathKind;

// Registers PathKind so it can be a column of the pathKind data table.
Q_DECLARE_METATYPE(Platform::PathKind)

// A folder with a file, a sub-folder, links to both, a broken link and a
// FIFO: everything a scan meets in the wild.
class TestFolderListing : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, so every test shares the same fixture, and none of the tests changes it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        QVERIFY(TestSupport::writeFile(dir.filePath(u"file.cia"_s), "data"));
        QVERIFY(dir.mkdir(u"sub"_s));
        QVERIFY(QFile::link(dir.filePath(u"sub"_s), dir.filePath(u"to-sub"_s)));
        QVERIFY(QFile::link(dir.filePath(u"file.cia"_s), dir.filePath(u"to-file"_s)));
        QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"broken"_s)));
        // mkfifo returns 0 on success; the FIFO gives the tests an entry that is neither a file
        // nor a folder.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
    }

    void pathKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PathKind>("kind");
        QTest::newRow("file") << u"file.cia"_s << PathKind::Other;
        QTest::newRow("folder") << u"sub"_s << PathKind::Folder;
        QTest::newRow("link to a folder") << u"to-sub"_s << PathKind::Folder;
        // Links are followed: a link takes the kind of its target, so a broken link is Missing and
        // a link to a file is Other, like the file.
        QTest::newRow("link to a file") << u"to-file"_s << PathKind::Other;
        QTest::newRow("broken link") << u"broken"_s << PathKind::Missing;
        QTest::newRow("FIFO") << u"fifo"_s << PathKind::Other;
        QTest::newRow("missing") << u"gone"_s << PathKind::Missing;
        // The NUL would cut the name to file.cia if it were handed on as a C string; it must count
        // as Missing instead of finding that file.
        QTest::newRow("NUL in the name") << u"file.cia\0x"_s << PathKind::Missing;
    }

    void pathKind()
    {
        QFETCH(QString, name);
        QFETCH(PathKind, kind);
        QCOMPARE(Platform::pathKind(QDir(m_dir.path()).filePath(name)), kind);
    }

    void entriesTellFoldersThroughLinks()
    {
        Platform::Result<Platform::FolderListing> listing = Platform::FolderListing::open(m_dir.path());
        QVERIFY2(listing, qPrintable(listing.error().text));
        QStringList seen;
        Platform::FolderEntry entry;
        // next() refills the one entry until the folder is exhausted. Names come as bytes and
        // listing order is not fixed, so the names are sorted before comparing.
        while (listing.value().next(entry))
            seen.append(QString::fromUtf8(entry.name) + (entry.isFolder ? u"/"_s : QString()));
        seen.sort();
        // The expected list has no "." or "..", and isFolder follows links: to-sub counts as a
        // folder and the broken link does not.
        QCOMPARE(seen, (QStringList{u"broken"_s, u"fifo"_s, u"file.cia"_s, u"sub/"_s, u"to-file"_s, u"to-sub/"_s}));
    }

    void linkedFolderIsTheSameFolder()
    {
        const Platform::Result<Platform::FolderListing> sub = Platform::FolderListing::open(m_dir.filePath(u"sub"_s));
        const Platform::Result<Platform::FolderListing> link =
            Platform::FolderListing::open(m_dir.filePath(u"to-sub/"_s));
        QVERIFY(sub && link);
        QCOMPARE(link.value().id(), sub.value().id());
    }

    // A folder whose name is not text in the locale's encoding (a link's
    // target may be any bytes) is reached by its bytes, and names relative
    // to it reach its entries.
    void folderNamedByBytes()
    {
        QTemporaryDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath(u"file.cia"_s), "data"));
        const QByteArray folder = QFile::encodeName(dir.path()) + "/bytes-\xFF\xFE";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QCOMPARE(::symlink("../file.cia", QByteArray(folder + "/inside").constData()), 0);
        Platform::Result<Platform::FolderListing> listing = Platform::FolderListing::openEncoded(folder);
        QVERIFY2(listing, qPrintable(listing.error().text));
        Platform::FolderEntry entry;
        // The new folder holds only the link, so next() yields it once and then returns false.
        QVERIFY(listing.value().next(entry));
        QCOMPARE(entry.name, QByteArrayView("inside"));
        QVERIFY(!listing.value().next(entry));
        struct stat throughListing {};
        struct stat direct {};
        // fstatat on the listing's descriptor follows the relative link to file.cia; with
        // AT_SYMLINK_NOFOLLOW it sees the link itself, which is a different file.
        QCOMPARE(::fstatat(listing.value().descriptor(), "inside", &throughListing, 0), 0);
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"file.cia"_s)).constData(), &direct), 0);
        QVERIFY(Platform::sameFile(throughListing, direct));
        QCOMPARE(::fstatat(listing.value().descriptor(), "inside", &throughListing, AT_SYMLINK_NOFOLLOW), 0);
        QVERIFY(!Platform::sameFile(throughListing, direct));
        // Opening the link as a folder fails with ENOTDIR because it leads to a file.
        QCOMPARE(Platform::FolderListing::openEncoded(QByteArray(folder + "/inside")).error().code, ENOTDIR);
    }

    // Opening never waits for a writer, and says which path failed.
    void notAFolderFailsAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // A FIFO and a plain file both give ENOTDIR; a missing name gives ENOENT.
        QTest::newRow("FIFO") << u"fifo"_s << ENOTDIR;
        QTest::newRow("file") << u"file.cia"_s << ENOTDIR;
        QTest::newRow("missing") << u"gone"_s << ENOENT;
    }

    void notAFolderFailsAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        const QString path = m_dir.filePath(name);
        const Platform::Result<Platform::FolderListing> listing = Platform::FolderListing::open(path);
        QVERIFY(!listing);
        QCOMPARE(listing.error().code, code);
        // The error names the path exactly as it was passed in.
        QCOMPARE(listing.error().path, path);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
