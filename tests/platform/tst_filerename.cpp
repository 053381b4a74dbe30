/*
 * Checks the two rename calls of the platform layer against a real folder. renameInFolder takes a
 * folder path ending in "/" plus a bare old and new name, and renameNoReplace takes two full
 * paths. Each test starts from an emptied temporary folder and compares the folder's tree listing
 * afterwards, so a refused rename is shown to have changed nothing. The test run on every file
 * system builds its files from a table and picks the call by whether the old name holds a "/". It
 * expects an errno value, or 0 for success.
 */
#include <cerrno>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "FuseMount.h"
#include "TestSupport.h"
#include "platform/FileRename.h"

using namespace Qt::Literals::StringLiterals;
using TestSupport::readFile;
using TestSupport::writeFile;

class TestFileRename : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole test object; init() empties it instead of making a new
    // one for each test.
    QTemporaryDir m_dir;

    // Expected listings pair each name with the file's content, as in a.cia=a, so a swapped or
    // replaced file shows up as a changed pair.
    QStringList listing() const { return TestSupport::treeListing(m_dir.path()); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removing and recreating the folder clears whatever the previous test left behind,
        // whether folders, links or renamed files.
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void renameInFolderRefuses_data()
    {
        QTest::addColumn<QString>("newName");

        QTest::newRow("sub-folder") << u"sub/x.cia"_s;
        QTest::newRow("parent") << u"../x.cia"_s;
        QTest::newRow("absolute") << u"/tmp/x.cia"_s;
        QTest::newRow("trailing slash") << u"x.cia/"_s;
        // The _s literal keeps the embedded NUL, so this name would be cut short to "x" if it were
        // handed on as a C string.
        QTest::newRow("NUL") << u"x\0.cia"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot dot") << u".."_s;
    }

    void renameInFolderRefuses()
    {
        QFETCH(QString, newName);
        QVERIFY(writeFile(m_dir.path() + u"/a.cia"_s, "a"));
        // The sub folder exists so that "sub/x.cia" names a reachable place; the refusal must come
        // from the slash in the name, not from a missing folder.
        QVERIFY(QDir().mkpath(m_dir.path() + u"/sub"_s));
        const Platform::Result<void> renamed = Platform::renameInFolder(m_dir.path() + u'/', u"a.cia"_s, newName);
        // Every refusal reports EINVAL against the old file's full path, and the listing shows
        // a.cia untouched.
        QCOMPARE(renamed.error().code, EINVAL);
        QCOMPARE(renamed.error().path, m_dir.path() + u"/a.cia"_s);
        QCOMPARE(listing(), QStringList{u"a.cia=a"_s});
    }

    void renameInFolderNeedsFolderWithSlash()
    {
        QVERIFY(writeFile(m_dir.path() + u"/a.cia"_s, "a"));
        // Without the trailing slash, or with no folder at all, the call is refused with EINVAL
        // even though the file exists; only the slashed form renames.
        QCOMPARE(Platform::renameInFolder(m_dir.path(), u"a.cia"_s, u"b.cia"_s).error().code, EINVAL);
        QCOMPARE(Platform::renameInFolder(QString(), u"a.cia"_s, u"b.cia"_s).error().code, EINVAL);
        QVERIFY(Platform::renameInFolder(m_dir.path() + u'/', u"a.cia"_s, u"b.cia"_s));
        QCOMPARE(listing(), QStringList{u"b.cia=a"_s});
    }

    void noReplaceKeepsTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << u"file"_s;
        QTest::newRow("dangling link") << u"dangling"_s;
        QTest::newRow("link to a file") << u"link"_s;
        QTest::newRow("empty folder") << u"folder"_s;
    }

    void noReplaceKeepsTargets()
    {
        QFETCH(QString, kind);
        const QString from = m_dir.path() + u"/a.cia"_s;
        const QString to = m_dir.path() + u"/b.cia"_s;
        const QString other = m_dir.path() + u"/other"_s;
        QVERIFY(writeFile(from, "source"));
        QVERIFY(writeFile(other, "other"));
        // The target b.cia is taken in four ways. A dangling link counts as taken though nothing
        // exists behind it, and a link to other checks that the rename does not write through the
        // link.
        if (kind == u"file"_s)
            QVERIFY(writeFile(to, "target"));
        else if (kind == u"dangling"_s)
            QVERIFY(QFile::link(m_dir.path() + u"/nowhere"_s, to));
        else if (kind == u"link"_s)
            QVERIFY(QFile::link(other, to));
        else
            QVERIFY(QDir().mkdir(to));

        // Each kind gives EEXIST; afterwards the source, the file behind the link and the target
        // itself are all checked unchanged.
        QCOMPARE(Platform::renameNoReplace(from, to).error().code, EEXIST);
        QCOMPARE(readFile(from), QByteArray("source"));
        QCOMPARE(readFile(other), QByteArray("other"));
        // Both link kinds must still be links afterwards, not replaced by the source.
        if (kind == u"file"_s)
            QCOMPARE(readFile(to), QByteArray("target"));
        else if (kind == u"folder"_s)
            QVERIFY(QFileInfo(to).isDir());
        else
            QVERIFY(QFileInfo(to).isSymLink());
    }

    // The refusals and the way back from the trash on every file system a
    // user's files live on; FUSE FAT and exFAT have neither a no-replace
    // rename nor hard links, so a claim of the new name stands in, and it
    // must never be left behind. (The batch rename's table covers free,
    // taken and case-only names.) A name with "/" renames between two
    // folders, as a file put back from the trash is. "name/" is a folder.
    void renameOnEveryFileSystem_data()
    {
        // An entry of files ending in "/" becomes a folder; any other is written with its own name
        // as content, so an after entry such as a.cia=trash/a.cia shows which file ended up under
        // which name.
        QTest::addColumn<TestFileSystem>("fileSystem");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("after");

        // Every case is repeated for each file system TestFolder knows, and each row is tagged as
        // "file system: case".
        for (const TestFileSystem fileSystem : TestFolder::all()) {
            // addRow names the row and already streams the file system into the first column, so
            // each row adds only the rest.
            const auto row = [fileSystem](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", TestFolder::name(fileSystem), name) << fileSystem;
            };
            row("taken by a folder") << QStringList{u"a.cia"_s, u"b.cia/"_s} << u"a.cia"_s << u"b.cia"_s << EEXIST
                                     << QStringList{u"a.cia=a.cia"_s};
            row("vanished source") << QStringList{u"other.cia"_s} << u"gone.cia"_s << u"new.cia"_s << ENOENT
                                   << QStringList{u"other.cia=other.cia"_s};
            // With no files at all, a case-only rename of a name that is not there must report
            // ENOENT, even where the new spelling would match the old one.
            row("case only, the old name vanished") << QStringList{} << u"game.cia"_s << u"GAME.cia"_s << ENOENT
                                                    << QStringList{};
            row("back from another folder") << QStringList{u"trash/a.cia"_s} << u"trash/a.cia"_s << u"a.cia"_s << 0
                                            << QStringList{u"a.cia=trash/a.cia"_s};
            row("back from another folder onto a taken name")
                << QStringList{u"trash/a.cia"_s, u"a.cia"_s} << u"trash/a.cia"_s << u"a.cia"_s << EEXIST
                << QStringList{u"a.cia=a.cia"_s, u"trash/a.cia=trash/a.cia"_s};
            // Where case counts the name is free; where it does not, the
            // other spelling is taken and stays.
            const bool caseBlind = fileSystem != TestFileSystem::Temporary;
            row("back from another folder onto another spelling")
                << QStringList{u"trash/a.cia"_s, u"A.cia"_s} << u"trash/a.cia"_s << u"a.cia"_s
                << (caseBlind ? EEXIST : 0)
                << (caseBlind ? QStringList{u"A.cia=A.cia"_s, u"trash/a.cia=trash/a.cia"_s}
                              : QStringList{u"A.cia=A.cia"_s, u"a.cia=trash/a.cia"_s});
        }
    }

    void renameOnEveryFileSystem()
    {
        QFETCH(TestFileSystem, fileSystem);
        QFETCH(QStringList, files);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, error);
        QFETCH(QStringList, after);

        const TestFolder folder(fileSystem);
        // A TestFolder that reports a skip reason cannot be used here, so its rows are skipped
        // with that reason.
        if (!folder.skipReason().isEmpty())
            QSKIP(qPrintable(folder.skipReason()));
        for (const QString &file : files) {
            if (file.endsWith(u'/'))
                QVERIFY(QDir().mkpath(folder.filePath(file)));
            else
                QVERIFY(writeFile(folder.filePath(file), file.toUtf8()));
        }

        // A "/" in the old name means a move between folders, done with renameNoReplace on full
        // paths. Otherwise the rename stays inside one folder, passed with the trailing slash
        // renameInFolder needs.
        const Platform::Result<void> renamed = from.contains(u'/')
            ? Platform::renameNoReplace(folder.filePath(from), folder.filePath(to))
            : Platform::renameInFolder(folder.path() + u'/', from, to);

        // A row that expects success compares the code against 0.
        QCOMPARE(renamed.error().code, error);
        // Exactly the files there were, under their names: nothing replaced,
        // and no claim or spare name left behind.
        QCOMPARE(TestSupport::treeListing(folder.path()), after);
    }

    // Two names of one file that differ in case only: the detour through a
    // spare name must put the file back and leave nothing behind.
    void caseOnlyOverHardLinkFails()
    {
        const QString folder = m_dir.path() + u'/';
        QVERIFY(writeFile(folder + u"game.cia"_s, "g"));
        // ::link makes GAME.cia a second name of the same file in this case-sensitive temporary
        // folder, so both spellings exist at once.
        QCOMPARE(::link(QFile::encodeName(folder + u"game.cia"_s).constData(),
                        QFile::encodeName(folder + u"GAME.cia"_s).constData()),
                 0);
        // The new spelling is already taken by that hard link, so the rename reports EEXIST and
        // both names keep the content g.
        QCOMPARE(Platform::renameInFolder(folder, u"game.cia"_s, u"GAME.cia"_s).error().code, EEXIST);
        QCOMPARE(listing(), (QStringList{u"GAME.cia=g"_s, u"game.cia=g"_s}));
    }
};

QTEST_GUILESS_MAIN(TestFileRename)
#include "tst_filerename.moc"
