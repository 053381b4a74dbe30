/*
 * Tests the platform layer's copy, move and trash operations. Each data slot feeds rows to the
 * slot of the same name. Each test slot builds files in temporary folders, FUSE images or scratch
 * tmpfs mounts, then calls Platform::copyFilesToFolder, moveFilesToFolder or moveFilesToTrash. It
 * then checks the FileOperationResult item by item (source, outcome value or error, sourceRemoved)
 * and what stands in the target folder afterwards. Some tests lower the process's file-size limit,
 * fork a child that is killed mid-copy, or interrupt through the progress callback, whose false
 * return cancels. main points XDG_DATA_HOME at a temporary folder before any test runs, so the
 * trash tests never touch the user's own trash.
 */
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "FuseMount.h"
#include "ScratchMount.h"
#include "TestSupport.h"
#include "platform/FileOperations.h"

using namespace Qt::Literals::StringLiterals;
using Platform::FileOperationResult;
using TestSupport::entries;
using TestSupport::otherFileSystemBase;
using TestSupport::readFile;

namespace {

// Stats a path for its mode and modification time; the result is value-initialised, so a path that
// cannot be stat'ed yields zeros.
struct stat statOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Gives each source its own content so a copy can be matched to its source, for example
// "one/a.cia" and "two/a.cia" get different bytes though both land as a.cia names.
QByteArray contentFor(const QString &name)
{
    return "content of " + name.toUtf8();
}

// Limits the size of files this process writes, so that a copy fails partway.
class FileSizeLimit final
{
public:
    // Saves the current limit, then lowers only the soft limit. The hard limit stays, so the
    // destructor may raise it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // SIGXFSZ is ignored before the limit drops, so a write past the limit fails with an error
        // instead of killing the test process.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and then the previous signal handler, undoing the constructor in
    // reverse order.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    // The limits in force before construction, restored on destruction.
    struct rlimit m_saved {};
    // The SIGXFSZ handler that was in place before, as returned by std::signal.
    void (*m_savedHandler)(int) = nullptr;
};

// What a copy left in a folder besides the given names: hidden temporary
// files of its own are allowed, anything else is listed.
QStringList leftBesides(const QString &folder, const QStringList &names)
{
    // Names found in the folder that are neither expected nor hidden ".sorvane-" files. The caller
    // wants this empty.
    QStringList left;
    for (const QString &name : entries(folder)) {
        // The prefix check lets temporary files of the operation's own pass, while a partial file
        // under a visible name is reported.
        if (!names.contains(name) && !name.startsWith(u".sorvane-"_s))
            left.append(name);
    }
    return left;
}

// A source of dataSize pattern bytes followed by a hole of holeSize.
bool writeSparse(const QString &path, qint64 dataSize, qint64 holeSize)
{
    // QFile::resize extends past the written data without writing it, so for 3 MiB of data and a 2
    // MiB hole the file is 5 MiB and its last 2 MiB read as zeros.
    return TestSupport::writeFile(path, TestSupport::patternBytes(dataSize)) && QFile::resize(path, dataSize + holeSize);
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name then fetches with QFETCH.
class TestFileOperations final : public QObject
{
    Q_OBJECT

private slots:
    void numberedNames_data();
    void numberedNames();
    void transfer_data();
    void transfer();
    void failures_data();
    void failures();
    void transferOnEveryFileSystem_data();
    void transferOnEveryFileSystem();
    void readOnlyTargetFolder();
    void intoOwnFolder();
    void clashWithLinkIsNotFollowed();
    void failedCopyLeavesNothing();
    void moveAcrossFileSystems();
    void largeSparseFile();
    void progressAndCancel();
    void killedCopyLeavesNoFileUnderItsName_data();
    void killedCopyLeavesNoFileUnderItsName();
    void cancelAtEveryStepAfterTheData_data();
    void cancelAtEveryStepAfterTheData();
    void fullDisk();
    void sourceGoesDuringMove_data();
    void sourceGoesDuringMove();
    void writerElsewhere_data();
    void writerElsewhere();
    void writerSeenWithoutALease();
    void trash();
    void trashRefused();
    void trashOnASystemMount();
};

// The rows pin down the numbering rule: number 1 keeps the name, and higher numbers go in before
// the last extension only. A leading dot is not an extension, so ".game" with 2 gives ".game (2)".
void TestFileOperations::numberedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first keeps the name") << u"game.cia"_s << 1 << u"game.cia"_s;
    QTest::newRow("before the extension") << u"game.cia"_s << 2 << u"game (2).cia"_s;
    QTest::newRow("last extension only") << u"a.b.cia"_s << 12 << u"a.b (12).cia"_s;
    QTest::newRow("no extension") << u"game"_s << 3 << u"game (3)"_s;
    QTest::newRow("dot file") << u".game"_s << 2 << u".game (2)"_s;
}

void TestFileOperations::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, expected);
    // For example "a.b.cia" with 12 splits at the last dot only, giving "a.b (12).cia".
    QCOMPARE(Platform::numberedFileName(name, number), expected);
}

void TestFileOperations::transfer_data()
{
    QTest::addColumn<bool>("move");
    // Paths below the source folder; several folders may hold the same name.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("expected");

    // Every row is added twice, once copying and once moving, so both operations must follow the
    // same naming rules.
    for (const bool move : {false, true}) {
        const char *mode = move ? "move: " : "copy: ";
        // Builds a row whose name carries the mode prefix, and returns the row so the caller can
        // stream its columns into it.
        const auto row = [mode](const char *name) -> QTestData & {
            return QTest::newRow(QByteArray(QByteArray(mode) + name).constData());
        };
        row("no clash") << move << QStringList{u"a.cia"_s, u"b.cia"_s} << QStringList{}
                        << QStringList{u"a.cia"_s, u"b.cia"_s};
        row("clash") << move << QStringList{u"a.cia"_s} << QStringList{u"a.cia"_s}
                     << QStringList{u"a (2).cia"_s};
        // With a.cia and "a (2).cia" both taken, the numbering keeps counting and the copy lands
        // as "a (3).cia".
        row("numbered name taken too")
            << move << QStringList{u"a.cia"_s} << QStringList{u"a.cia"_s, u"a (2).cia"_s}
            << QStringList{u"a (3).cia"_s};
        // Names given out earlier in the same call count as taken: the second a.cia becomes "a
        // (2).cia" though the folder was empty.
        row("same name from two folders")
            << move << QStringList{u"one/a.cia"_s, u"two/a.cia"_s} << QStringList{}
            << QStringList{u"a.cia"_s, u"a (2).cia"_s};
        // The Chinese name clashes with an existing file and becomes "中文 游戏 (2).cia". The fourth
        // source, literally named "中文 游戏 (2).cia", then clashes with that fresh copy and becomes
        // "中文 游戏 (2) (2).cia". Quotes and shell characters must pass through unchanged.
        row("awkward names")
            << move
            << QStringList{u"with space 'single' \"double\".cia"_s, u"中文 游戏.cia"_s,
                           u"a;b $(touch x) `y`.cia"_s, u"中文 游戏 (2).cia"_s}
            << QStringList{u"中文 游戏.cia"_s}
            << QStringList{u"with space 'single' \"double\".cia"_s, u"中文 游戏 (2).cia"_s,
                           u"a;b $(touch x) `y`.cia"_s, u"中文 游戏 (2) (2).cia"_s};
    }
}

void TestFileOperations::transfer()
{
    QFETCH(bool, move);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, expected);

    // All sources live below "from", possibly in subfolders, and all land flat in "to".
    QTemporaryDir dir;
    const QString from = dir.filePath(u"from"_s);
    const QString to = dir.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    QStringList paths;
    for (const QString &source : sources) {
        paths << from + u'/' + source;
        QVERIFY(TestSupport::writeFile(paths.constLast(), contentFor(source)));
        // ReadOwner, WriteOwner and ReadGroup make mode 0640, which the later check expects the
        // copy or moved file to keep.
        QVERIFY(QFile::setPermissions(paths.constLast(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    for (const QString &name : existing)
        QVERIFY(TestSupport::writeFile(to + u'/' + name, "already there"));
    // An older time stamp shows whether the copy keeps it.
    for (const QString &path : paths) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Every source gets the same older time, so the one stat of the first source taken below
        // is enough to check each result.
        QVERIFY(file.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QFile::FileModificationTime));
    }
    // Taken before the operation because a move removes the source.
    const struct stat before = statOf(paths.constFirst());

    const FileOperationResult result = move ? Platform::moveFilesToFolder(paths, to)
                                            : Platform::copyFilesToFolder(paths, to);

    QVERIFY(result.ok());
    // One item per source, in the order of the sources.
    QCOMPARE(result.items.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto &item = result.items.at(i);
        QCOMPARE(item.source, paths.at(i));
        // The error text is printed when an item failed, before value() is used.
        QVERIFY2(item.outcome, qPrintable(item.outcome.error().text));
        QCOMPARE(item.outcome.value(), to + u'/' + expected.at(i));
        QCOMPARE(item.sourceRemoved, move);
        QCOMPARE(readFile(item.outcome.value()), contentFor(sources.at(i)));
        QCOMPARE(QFileInfo::exists(paths.at(i)), !move);
        const struct stat after = statOf(item.outcome.value());
        // Only the permission bits are compared; the file-type bits differ between a stat of any
        // two files only if they are not regular files.
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        // Only whole seconds of the modification time are compared.
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    for (const QString &name : existing)
        QCOMPARE(readFile(to + u'/' + name), QByteArray("already there"));
    // Exactly one new entry per source beside the untouched existing files, so nothing temporary
    // was left behind.
    QCOMPARE(entries(to).size(), existing.size() + sources.size());
    // A file named x in the temporary folder would mean a source name had been run through a
    // shell.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"x"_s)));
}

void TestFileOperations::failures_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("target"); // below the temporary folder
    QTest::addColumn<QStringList>("sources"); // "-" marks one that does not exist
    QTest::addColumn<QList<bool>>("expected");

    for (const bool move : {false, true}) {
        const char *mode = move ? "move: " : "copy: ";
        const auto row = [mode](const char *name) -> QTestData & {
            return QTest::newRow(QByteArray(QByteArray(mode) + name).constData());
        };
        // When the target folder does not exist, every item fails, not just the first.
        row("target folder vanished") << move << u"gone"_s << QStringList{u"a.cia"_s, u"b.cia"_s}
                                      << QList<bool>{false, false};
        row("target is a file") << move << u"file.cia"_s << QStringList{u"a.cia"_s}
                                << QList<bool>{false};
        // One missing source fails only its own item; the ones before and after it still succeed.
        row("one source vanished") << move << u"to"_s << QStringList{u"a.cia"_s, u"-gone.cia"_s, u"b.cia"_s}
                                   << QList<bool>{true, false, true};
        // "sub" is a folder (created in the test itself), so it is passed as a source that is not
        // a file.
        row("source is a folder") << move << u"to"_s << QStringList{u"sub"_s} << QList<bool>{false};
    }
}

void TestFileOperations::failures()
{
    QFETCH(bool, move);
    QFETCH(QString, target);
    QFETCH(QStringList, sources);
    QFETCH(QList<bool>, expected);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"to"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"from/sub"_s)));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"file.cia"_s), "a file, not a folder"));
    QStringList paths;
    for (const QString &source : sources) {
        // A leading '-' means the source path is built without it and no file is written, so
        // "-gone.cia" names from/gone.cia, which never exists.
        const bool missing = source.startsWith(u'-');
        paths << dir.filePath(u"from/"_s + source.mid(missing ? 1 : 0));
        // "sub" is skipped because that path is already a folder.
        if (!missing && source != u"sub"_s)
            QVERIFY(TestSupport::writeFile(paths.constLast(), contentFor(source)));
    }
    const QString to = dir.filePath(target);

    const FileOperationResult result = move ? Platform::moveFilesToFolder(paths, to)
                                            : Platform::copyFilesToFolder(paths, to);

    QVERIFY(!result.ok());
    QCOMPARE(result.items.size(), paths.size());
    qsizetype succeeded = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const auto &item = result.items.at(i);
        // Each item's success must match the row's expected flag; successful items are counted for
        // the entry check below.
        QCOMPARE(item.outcome.ok(), expected.at(i));
        if (item.outcome) {
            ++succeeded;
            continue;
        }
        QVERIFY(!item.outcome.error().text.isEmpty());
        // A failed item's error names the source path it belongs to.
        QCOMPARE(item.outcome.error().path, paths.at(i));
        QVERIFY(!item.sourceRemoved);
        // A failed item must leave an existing source file with its original content.
        if (QFileInfo(paths.at(i)).isFile())
            QCOMPARE(readFile(paths.at(i)), contentFor(sources.at(i)));
    }
    // Only the "to" rows may put files into "to", and then one per successful item. For the other
    // targets "to" must stay empty.
    QCOMPARE(entries(dir.filePath(u"to"_s)).size(), target == u"to"_s ? succeeded : 0);
    // The "target is a file" row must not overwrite that file.
    QCOMPARE(readFile(dir.filePath(u"file.cia"_s)), QByteArray("a file, not a folder"));
}

void TestFileOperations::transferOnEveryFileSystem_data()
{
    QTest::addColumn<TestFileSystem>("fileSystem");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("sourceThere"); // on the target's file system
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<qint64>("dataSize");
    QTest::addColumn<qint64>("holeAtEnd");
    QTest::addColumn<QString>("expected"); // the copy's name; empty: it fails

    // Data 2 MiB larger than the whole FUSE image, so it cannot fit in the image's free space.
    const qint64 tooLarge = FuseMount::ImageSize + 2 * 1024 * 1024;
    for (const TestFileSystem fileSystem : TestFolder::all()) {
        for (const bool move : {false, true}) {
            // Each row is named after file system, mode and case, and already carries the file
            // system and move flag.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s: %s", TestFolder::name(fileSystem), move ? "move" : "copy", name)
                       << fileSystem << move;
            };
            row("free name") << false << QStringList{} << qint64(300 * 1024) << qint64(0) << u"a.cia"_s;
            row("taken name") << false << QStringList{u"a.cia"_s} << qint64(5) << qint64(0) << u"a (2).cia"_s;
            // FUSE FAT has no ftruncate: the hole is written out there.
            row("source ends in a hole") << false << QStringList{} << qint64(64 * 1024) << qint64(1024 * 1024)
                                         << u"a.cia"_s;
            // Only the mounted images have a size this row can exceed, so the temporary folder's
            // file system gets no such row.
            if (fileSystem != TestFileSystem::Temporary)
                row("larger than the free space") << false << QStringList{} << tooLarge << qint64(0) << QString();
            // These rows put the source on the target's own file system, so a move there can be a
            // rename rather than a copy.
            if (move) {
                row("within the file system") << true << QStringList{} << qint64(5) << qint64(0) << u"a.cia"_s;
                row("within the file system, name taken")
                    << true << QStringList{u"a.cia"_s} << qint64(5) << qint64(0) << u"a (2).cia"_s;
            }
        }
    }
}

void TestFileOperations::transferOnEveryFileSystem()
{
    QFETCH(TestFileSystem, fileSystem);
    QFETCH(bool, move);
    QFETCH(bool, sourceThere);
    QFETCH(QStringList, existing);
    QFETCH(qint64, dataSize);
    QFETCH(qint64, holeAtEnd);
    QFETCH(QString, expected);

    const TestFolder target(fileSystem);
    // A file system that cannot be set up here skips the row with the reason TestFolder gives.
    if (!target.skipReason().isEmpty())
        QSKIP(qPrintable(target.skipReason()));
    QTemporaryDir local;
    const QString to = target.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    // The source is on the target's file system or in a local temporary folder, as sourceThere
    // says.
    const QString source = (sourceThere ? target.filePath(u"from"_s) : local.filePath(u"from"_s)) + u"/a.cia"_s;
    const QByteArray data = TestSupport::patternBytes(dataSize);
    QVERIFY(TestSupport::writeFile(source, data));
    // Resizing after writing leaves a hole of holeAtEnd bytes after the data.
    if (holeAtEnd > 0)
        QVERIFY(QFile::resize(source, dataSize + holeAtEnd));
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QFile::FileModificationTime));
    }
    const struct stat before = statOf(source);
    for (const QString &name : existing)
        QVERIFY(TestSupport::writeFile(to + u'/' + name, "already there"));

    const FileOperationResult result = move ? Platform::moveFilesToFolder({source}, to)
                                            : Platform::copyFilesToFolder({source}, to);

    QCOMPARE(result.items.size(), 1);
    const auto &item = result.items.at(0);
    for (const QString &name : existing)
        QCOMPARE(readFile(to + u'/' + name), QByteArray("already there"));
    // An empty expected name marks a row where the operation must fail.
    if (expected.isEmpty()) {
        // Failed, with no part of the copy left and the source whole.
        QVERIFY(!item.outcome);
        QVERIFY(!item.sourceRemoved);
        // The target must hold exactly the files that were there before.
        QCOMPARE(entries(to), existing);
        // Only the data part is compared, since a row that fails has no hole.
        QCOMPARE(readFile(source).left(dataSize), data);
        return;
    }
    QVERIFY2(item.outcome, qPrintable(item.outcome.error().text));
    QCOMPARE(item.outcome.value(), to + u'/' + expected);
    QCOMPARE(item.sourceRemoved, move);
    QCOMPARE(QFileInfo::exists(source), !move);
    const QByteArray copy = readFile(item.outcome.value());
    // The copy has the full size including the hole, and the hole reads back as zeros. With no
    // hole, mid() and the zero array are both empty.
    QCOMPARE(copy.size(), dataSize + holeAtEnd);
    QVERIFY(copy.left(dataSize) == data);
    QVERIFY(copy.mid(dataSize) == QByteArray(holeAtEnd, '\0'));
    QCOMPARE(entries(to).size(), existing.size() + 1);
    // FAT keeps times in steps of two seconds; only the temporary folder's
    // file system holds the mode.
    const struct stat after = statOf(item.outcome.value());
    // Allows up to two seconds of difference, printing the copy's time on failure.
    QVERIFY2(qAbs(after.st_mtim.tv_sec - before.st_mtim.tv_sec) <= 2, qPrintable(QString::number(after.st_mtim.tv_sec)));
    if (fileSystem == TestFileSystem::Temporary)
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
}

void TestFileOperations::readOnlyTargetFolder()
{
    // Root writes through permission bits, so the test cannot work then.
    if (::geteuid() == 0)
        QSKIP("running as root: permission bits do not stop writing");
    QTemporaryDir dir;
    const QString to = dir.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), "data"));
    // Mode 0500 on the target folder: it can be listed and entered but not written.
    QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::ExeOwner));
    const FileOperationResult copied = Platform::copyFilesToFolder({dir.filePath(u"a.cia"_s)}, to);
    // The move is tried only after the copy, so the copy's outcome does not depend on a removed
    // source.
    const FileOperationResult moved = Platform::moveFilesToFolder({dir.filePath(u"a.cia"_s)}, to);
    // Write permission comes back before any check, so QTemporaryDir can still delete the folder
    // if a check below returns early.
    QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!copied.ok());
    QVERIFY(!moved.ok());
    // Neither operation may leave anything in the read-only folder.
    QVERIFY(entries(to).isEmpty());
    QCOMPARE(readFile(dir.filePath(u"a.cia"_s)), QByteArray("data"));
}

void TestFileOperations::intoOwnFolder()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"a.cia"_s);
    QVERIFY(TestSupport::writeFile(source, "data"));

    // Copying a file into its own folder treats its own name as taken and gives a numbered copy.
    const FileOperationResult copied = Platform::copyFilesToFolder({source}, dir.path());
    QVERIFY(copied.ok());
    QCOMPARE(copied.items.at(0).outcome.value(), dir.filePath(u"a (2).cia"_s));

    // Moving a file where it already is changes nothing, and the file stays
    // listed under its path.
    const FileOperationResult moved = Platform::moveFilesToFolder({source}, dir.path() + u'/');
    QVERIFY(moved.ok());
    QCOMPARE(moved.items.at(0).outcome.value(), source);
    // Nothing was removed, because the file is where it was.
    QVERIFY(!moved.items.at(0).sourceRemoved);
    QCOMPARE(entries(dir.path()), (QStringList{u"a (2).cia"_s, u"a.cia"_s}));
    QCOMPARE(readFile(source), QByteArray("data"));
}

void TestFileOperations::clashWithLinkIsNotFollowed()
{
    // A link planted under the file's name in the target folder must neither
    // be written through nor replaced.
    QTemporaryDir dir;
    const QString to = dir.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"from/a.cia"_s), "data"));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"from/b.cia"_s), "more"));
    // The link under a.cia points at victim, which does not exist yet, so writing through the link
    // would create it.
    QVERIFY(QFile::link(dir.filePath(u"victim"_s), to + u"/a.cia"_s));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"existing"_s), "keep"));
    // The link under b.cia points at an existing file whose content must survive.
    QVERIFY(QFile::link(dir.filePath(u"existing"_s), to + u"/b.cia"_s));

    const FileOperationResult copied = Platform::copyFilesToFolder(
        {dir.filePath(u"from/a.cia"_s), dir.filePath(u"from/b.cia"_s)}, to);
    // Both links count as taken names, so the copies get numbered names.
    QVERIFY(copied.ok());
    QCOMPARE(copied.items.at(0).outcome.value(), to + u"/a (2).cia"_s);
    QCOMPARE(copied.items.at(1).outcome.value(), to + u"/b (2).cia"_s);
    // Nothing was written through the dangling link.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"victim"_s)));
    QCOMPARE(readFile(dir.filePath(u"existing"_s)), QByteArray("keep"));

    const FileOperationResult moved = Platform::moveFilesToFolder({dir.filePath(u"from/a.cia"_s)}, to);
    QVERIFY(moved.ok());
    // a.cia (the link) and "a (2).cia" are both taken, so the move numbers on to 3.
    QCOMPARE(moved.items.at(0).outcome.value(), to + u"/a (3).cia"_s);
    // The link itself is still there, not replaced by the moved file.
    QVERIFY(QFileInfo(to + u"/a.cia"_s).isSymLink());
}

void TestFileOperations::failedCopyLeavesNothing()
{
    QTemporaryDir dir;
    const QString to = dir.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    const QByteArray data(1024 * 1024, 'x');
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), data));

    FileOperationResult copied;
    {
        // The limit of 64 KiB against a 1 MiB source makes the copy's writes fail partway. The
        // block scope restores the limit before the checks and reads below.
        const FileSizeLimit limit(64 * 1024);
        copied = Platform::copyFilesToFolder({dir.filePath(u"a.cia"_s)}, to);
    }
    QVERIFY(!copied.ok());
    // Checks the exact message text the operation reports for this failure.
    QCOMPARE(copied.items.at(0).outcome.error().text, u"文件过大"_s);
    // The failed copy leaves neither a partial file nor a temporary one in the target.
    QVERIFY(entries(to).isEmpty());
    QCOMPARE(readFile(dir.filePath(u"a.cia"_s)), data);
}

void TestFileOperations::moveAcrossFileSystems()
{
    QTemporaryDir dir;
    // An empty base means no second file system is available.
    const QString otherBase = otherFileSystemBase(dir.path());
    if (otherBase.isEmpty())
        QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
    QTemporaryDir other(otherBase + u"/tst_fileoperations-XXXXXX"_s);
    QVERIFY(other.isValid());

    const QByteArray data(300 * 1024, 'y');
    QVERIFY(TestSupport::writeFile(other.filePath(u"a.cia"_s), data));
    // ReadOwner, WriteOwner and ReadOther make mode 0604, which the moved copy must keep across
    // file systems.
    QVERIFY(QFile::setPermissions(other.filePath(u"a.cia"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(TestSupport::writeFile(other.filePath(u"中文 'b'.cia"_s), "small"));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), "already there"));

    // A copy that cannot complete keeps the source and leaves no part behind.
    FileOperationResult failed;
    {
        // Across file systems a move must copy the data, so this limit makes it fail partway, as
        // in failedCopyLeavesNothing.
        const FileSizeLimit limit(64 * 1024);
        failed = Platform::moveFilesToFolder({other.filePath(u"a.cia"_s)}, dir.path());
    }
    QVERIFY(!failed.ok());
    QVERIFY(!failed.items.at(0).sourceRemoved);
    QCOMPARE(readFile(other.filePath(u"a.cia"_s)), data);
    // After the failed move only the file that was there before stands in the target.
    QCOMPARE(entries(dir.path()), QStringList{u"a.cia"_s});

    const FileOperationResult moved = Platform::moveFilesToFolder(
        {other.filePath(u"a.cia"_s), other.filePath(u"中文 'b'.cia"_s)}, dir.path());
    QVERIFY(moved.ok());
    // a.cia is taken in the target, so the first file arrives numbered; the second arrives under
    // its own name.
    QCOMPARE(moved.items.at(0).outcome.value(), dir.filePath(u"a (2).cia"_s));
    QCOMPARE(moved.items.at(1).outcome.value(), dir.filePath(u"中文 'b'.cia"_s));
    QVERIFY(moved.items.at(0).sourceRemoved);
    QCOMPARE(readFile(dir.filePath(u"a (2).cia"_s)), data);
    QCOMPARE(statOf(dir.filePath(u"a (2).cia"_s)).st_mode & 07777, mode_t(0604));
    QCOMPARE(readFile(dir.filePath(u"a.cia"_s)), QByteArray("already there"));
    // Both sources were removed after their copies finished.
    QVERIFY(entries(other.path()).isEmpty());
}

void TestFileOperations::largeSparseFile()
{
    // Sizes past 4 GiB: a sparse file whose holes the copy skips, so that
    // only the few written blocks are read.
    QTemporaryDir dir;
    const QString source = dir.filePath(u"big.cia"_s);
    // 5 GiB plus 17 bytes, past the range of 32-bit offsets.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 17;
    // Marks at the start, just past 4 GiB, and ending exactly at the last byte, so each region
    // near a 32-bit boundary and the end are checked.
    const QList<qint64> marks{0, 4LL * 1024 * 1024 * 1024 + 123, size - 5};
    {
        QFile file(source);
        // NewOnly makes the open fail if the file already exists.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        QVERIFY(file.resize(size));
        for (const qint64 mark : marks) {
            QVERIFY(file.seek(mark));
            QCOMPARE(file.write("MARK!"), 5);
        }
    }
    const auto checkCopy = [&](const QString &path) {
        QCOMPARE(QFileInfo(path).size(), size);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const qint64 mark : marks) {
            QVERIFY(file.seek(mark));
            QCOMPARE(file.read(5), QByteArray("MARK!"));
        }
        // The middle of the file lies in a hole and must read as zeros.
        QVERIFY(file.seek(size / 2));
        QCOMPARE(file.read(4), QByteArray(4, '\0'));
    };

    QVERIFY(QDir().mkpath(dir.filePath(u"to"_s)));
    const FileOperationResult copied = Platform::copyFilesToFolder({source}, dir.filePath(u"to"_s));
    QVERIFY2(copied.ok(), qPrintable(copied.items.at(0).outcome.error().text));
    checkCopy(dir.filePath(u"to/big.cia"_s));
    // A fully written copy would take 5 GiB of blocks. Fewer than 64 MiB of allocated blocks show
    // the holes stayed holes. st_blocks counts 512-byte units.
    QVERIFY(statOf(dir.filePath(u"to/big.cia"_s)).st_blocks * 512 < 64 * 1024 * 1024);

    const QString otherBase = otherFileSystemBase(dir.path());
    // Without a second file system the move part is left out without a skip, since the copy part
    // already ran.
    if (otherBase.isEmpty())
        return;
    QTemporaryDir other(otherBase + u"/tst_fileoperations-XXXXXX"_s);
    const FileOperationResult moved = Platform::moveFilesToFolder({source}, other.path());
    QVERIFY2(moved.ok(), qPrintable(moved.items.at(0).outcome.error().text));
    QVERIFY(!QFileInfo::exists(source));
    checkCopy(other.filePath(u"big.cia"_s));
}

void TestFileOperations::progressAndCancel()
{
    QTemporaryDir dir;
    const QString to = dir.filePath(u"to"_s);
    QVERIFY(QDir().mkpath(to));
    const QByteArray data(3 * 1024 * 1024 + 5, 'z');
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), data));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"b.cia"_s), "tiny"));
    const QStringList sources{dir.filePath(u"a.cia"_s), dir.filePath(u"b.cia"_s)};
    // The total the callback must report: the large file plus the 4 bytes of "tiny".
    const quint64 total = quint64(data.size()) + 4;

    quint64 lastDone = 0;
    bool ordered = true;
    const FileOperationResult copied = Platform::copyFilesToFolder(
        sources, to, [&](quint64 done, quint64 all) {
            // The count must never go down and the total must stay the same in every call;
            // lastDone keeps the previous count.
            ordered = ordered && done >= lastDone && all == total;
            lastDone = done;
            return true;
        });
    QVERIFY(copied.ok());
    QVERIFY(ordered);
    // The last report covers every byte of both files.
    QCOMPARE(lastDone, total);

    // A cancelled copy leaves no part of the file in progress, and the files
    // after it are not started.
    const FileOperationResult copyCancelled = Platform::copyFilesToFolder(
        sources, to, [](quint64, quint64) { return false; });
    QVERIFY(!copyCancelled.ok());
    QVERIFY(!copyCancelled.items.at(0).outcome.ok());
    QVERIFY(!copyCancelled.items.at(1).outcome.ok());
    // The target still holds only the two files of the first copy, with no "a (2).cia" left from
    // the cancelled one.
    QCOMPARE(entries(to), (QStringList{u"a.cia"_s, u"b.cia"_s}));

    // A rename is done once it is counted; the cancel stops what follows.
    const QString moveTo = dir.filePath(u"moved"_s);
    QVERIFY(QDir().mkpath(moveTo));
    // Within one file system a move renames. The first rename is reported and completed before the
    // refusal takes effect, and then the second file is not moved.
    const FileOperationResult moveCancelled = Platform::moveFilesToFolder(
        sources, moveTo, [](quint64, quint64) { return false; });
    QVERIFY(!moveCancelled.ok());
    QVERIFY(moveCancelled.items.at(0).outcome.ok());
    QVERIFY(moveCancelled.items.at(0).sourceRemoved);
    QVERIFY(!moveCancelled.items.at(1).outcome.ok());
    QVERIFY(!moveCancelled.items.at(1).sourceRemoved);
    QCOMPARE(entries(moveTo), QStringList{u"a.cia"_s});
    // The second source is untouched in its place.
    QCOMPARE(readFile(sources.at(1)), QByteArray("tiny"));
}

void TestFileOperations::killedCopyLeavesNoFileUnderItsName_data()
{
    QTest::addColumn<TestFileSystem>("fileSystem");
    // Selects whether the child is killed at the first report of written data or at the report
    // that all data is written.
    QTest::addColumn<bool>("afterTheData"); // else while the data is written
    for (const TestFileSystem fileSystem : TestFolder::all()) {
        QTest::addRow("%s: while writing", TestFolder::name(fileSystem)) << fileSystem << false;
        QTest::addRow("%s: all written, not yet named", TestFolder::name(fileSystem)) << fileSystem << true;
    }
}

void TestFileOperations::killedCopyLeavesNoFileUnderItsName()
{
    // A program killed at logout or shutdown: whatever it had written must
    // not stand under the name of the file, where it would pass for a
    // whole one.
    QFETCH(TestFileSystem, fileSystem);
    QFETCH(bool, afterTheData);
    const TestFolder target(fileSystem);
    if (!target.skipReason().isEmpty())
        QSKIP(qPrintable(target.skipReason()));
    QTemporaryDir local;
    const QString source = local.filePath(u"huge.cia"_s);
    // 3 MiB of data followed by a 2 MiB hole.
    QVERIFY(writeSparse(source, 3 * 1024 * 1024, 2 * 1024 * 1024));

    // The copy runs in a child so that SIGKILL ends only the child, with no chance to clean up.
    const pid_t child = ::fork();
    if (child == 0) {
        // The callback kills the child at the chosen moment; the result is discarded because the
        // child never returns normally.
        static_cast<void>(Platform::copyFilesToFolder({source}, target.path(), [&](quint64 done, quint64 total) {
            if (afterTheData ? done == total : done > 0)
                ::raise(SIGKILL);
            return true;
        }));
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must have died by SIGKILL, not exited.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The target's own folder must hold nothing but the hidden ".sorvane-" files that leftBesides
    // lets pass.
    QCOMPARE(leftBesides(target.path(), {}), QStringList());
}

void TestFileOperations::cancelAtEveryStepAfterTheData_data()
{
    QTest::addColumn<TestFileSystem>("fileSystem");
    QTest::addColumn<bool>("move");
    for (const TestFileSystem fileSystem : TestFolder::all()) {
        for (const bool move : {false, true})
            QTest::addRow("%s: %s", TestFolder::name(fileSystem), move ? "move" : "copy") << fileSystem << move;
    }
}

void TestFileOperations::cancelAtEveryStepAfterTheData()
{
    // A source ending in a long hole: on FUSE FAT and exFAT the hole is
    // written out as zeros, which counts as it goes. After the last byte the
    // flush, the naming and (for a move) the removal of the source still
    // give the caller its turns: a cancel at any of them leaves the source
    // as it was and nothing under a name in the target.
    QFETCH(TestFileSystem, fileSystem);
    QFETCH(bool, move);
    TestFolder target(fileSystem);
    if (!target.skipReason().isEmpty())
        QSKIP(qPrintable(target.skipReason()));
    QTemporaryDir local;
    // A second temporary folder is created only for a move on the temporary folder's file system.
    std::optional<QTemporaryDir> other;
    QString to = target.path();
    // Here the target and the local source would share a file system, and the move would be a
    // rename with no data to count. Moving to another file system makes it copy.
    if (move && fileSystem == TestFileSystem::Temporary) {
        const QString otherBase = otherFileSystemBase(local.path());
        if (otherBase.isEmpty())
            QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
        other.emplace(otherBase + u"/tst_fileoperations-XXXXXX"_s);
        to = other->path();
    }
    const QString source = local.filePath(u"hole.cia"_s);
    constexpr qint64 dataSize = 512 * 1024;
    constexpr qint64 holeSize = 3 * 1024 * 1024;
    QVERIFY(writeSparse(source, dataSize, holeSize));
    const QByteArray whole = readFile(source);

    // cancelAt picks which report of all-bytes-done refuses, 1, 2, 3 and so on. The loop ends with
    // the first value that never comes, meaning every step after the data was tried.
    for (int cancelAt = 1;; ++cancelAt) {
        // Guards against an operation that reports all bytes done without end.
        QVERIFY2(cancelAt < 100, "the operation never ends");
        int afterData = 0;
        int inTheHole = 0;
        bool cancelled = false;
        // inTheHole counts reports between the end of the data and the total. Reports with done
        // equal to total are counted in afterData, and the one numbered cancelAt returns false.
        const auto progress = [&](quint64 done, quint64 total) {
            if (done > quint64(dataSize) && done < total)
                ++inTheHole;
            if (done == total && ++afterData == cancelAt)
                cancelled = true;
            return !cancelled;
        };
        const FileOperationResult result = move ? Platform::moveFilesToFolder({source}, to, progress)
                                                : Platform::copyFilesToFolder({source}, to, progress);
        // On the FUSE images the hole must show up as at least two separate reports while it is
        // written out.
        if (fileSystem != TestFileSystem::Temporary)
            QVERIFY2(inTheHole >= 2, "the zeros written for the hole did not count as they went");
        // A cancel that comes while the last call (the naming, or the
        // removal of the source) is under way counts only after it: the file
        // is then done.
        if (!cancelled || result.ok()) {
            // Either the cancel never came or it came too late to count; in both cases the file
            // must be complete and the source gone only for a move.
            QVERIFY2(result.ok(), qPrintable(result.items.at(0).outcome.error().text));
            QCOMPARE(readFile(to + u"/hole.cia"_s), whole);
            QCOMPARE(QFileInfo::exists(source), !move);
            if (!cancelled) {
                // Completing only at cancelAt 3 or later proves at least two turns came after the
                // last byte. For example, with three such turns, cancelAt 1 to 3 cancel and 4
                // completes.
                QVERIFY(cancelAt > 2);
                break;
            }
            // The completed result is removed, and a moved source is written again, so the next
            // round starts from the same state.
            QVERIFY(QFile::remove(to + u"/hole.cia"_s));
            if (move)
                QVERIFY(writeSparse(source, dataSize, holeSize));
            continue;
        }
        // A cancel that counted reports ECANCELED and must leave the source whole and the target
        // empty.
        QCOMPARE(result.items.at(0).outcome.error().code, ECANCELED);
        QVERIFY(!result.items.at(0).sourceRemoved);
        QCOMPARE(readFile(source), whole);
        QCOMPARE(entries(to), QStringList());
    }
}

void TestFileOperations::fullDisk()
{
    ScratchMount disk(256);
    if (!disk.isMounted())
        QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
    // Fills the scratch mount so that no data can be written to it.
    QVERIFY(disk.fill());
    QTemporaryDir dir;
    const QByteArray data(64 * 1024, 'f');
    QVERIFY(TestSupport::writeFile(dir.filePath(u"x.cia"_s), data));

    // The target's full disk is the reason, told once and without the path,
    // and the source stays whole.
    for (const bool move : {false, true}) {
        const FileOperationResult result = move ? Platform::moveFilesToFolder({dir.filePath(u"x.cia"_s)}, disk.path())
                                                : Platform::copyFilesToFolder({dir.filePath(u"x.cia"_s)}, disk.path());
        QVERIFY(!result.ok());
        // Checks the exact message text reported for the full disk; it carries no path.
        QCOMPARE(result.items.at(0).outcome.error().text, u"设备中已没有剩余空间"_s);
        QVERIFY(!result.items.at(0).sourceRemoved);
        QCOMPARE(readFile(dir.filePath(u"x.cia"_s)), data);
        // Only the filler file stands on the disk, so neither the copy nor the move left a partial
        // file.
        QCOMPARE(entries(disk.path()), QStringList{u".filler"_s});
    }
}

void TestFileOperations::sourceGoesDuringMove_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("deleted") << false;
    QTest::newRow("deleted and a new file written under its name") << true;
}

void TestFileOperations::sourceGoesDuringMove()
{
    // Another program deletes the source while it is copied to another file
    // system: the finished copy is then the only one and must stay.
    QFETCH(bool, replaced);
    // The source lives on a scratch mount, so moving it into the temporary folder has to copy it.
    ScratchMount other(8 * 1024);
    if (!other.isMounted())
        QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
    QTemporaryDir dir;
    const QString source = other.filePath(u"x.cia"_s);
    const QByteArray data(2 * 1024 * 1024, 's');
    QVERIFY(TestSupport::writeFile(source, data));

    bool removed = false;
    // On the first progress report the source is deleted, and in the replaced row a different file
    // is written under its name. Later reports do nothing.
    const FileOperationResult result = Platform::moveFilesToFolder({source}, dir.path(), [&](quint64, quint64) {
        if (!removed) {
            removed = QFile::remove(source);
            if (replaced)
                TestSupport::writeFile(source, "somebody else's file");
        }
        return true;
    });
    QVERIFY(removed);
    QVERIFY2(result.ok(), qPrintable(result.items.at(0).outcome.error().text));
    // The source is counted as removed, though someone else removed it.
    QVERIFY(result.items.at(0).sourceRemoved);
    QCOMPARE(result.items.at(0).outcome.value(), dir.filePath(u"x.cia"_s));
    QCOMPARE(readFile(dir.filePath(u"x.cia"_s)), data);
    // The replacement file must not be deleted as if it were the source; readFile yields the
    // "<missing>" marker when no file stands there.
    QCOMPARE(readFile(source), replaced ? QByteArray("somebody else's file") : QByteArray("<missing>"));
}

void TestFileOperations::writerElsewhere_data()
{
    // When the writer opens the file: before the move, during the copy (and
    // keeps it open without writing yet), or during the copy and closes it
    // again without writing.
    QTest::addColumn<QString>("opens");
    // Whether the target is on another file system, which makes the move a copy.
    QTest::addColumn<bool>("acrossFileSystems");
    // Whether the move is expected to succeed and remove the source.
    QTest::addColumn<bool>("moved");
    QTest::newRow("open before, across file systems") << u"before"_s << true << false;
    QTest::newRow("opened during the copy, idle") << u"during"_s << true << false;
    QTest::newRow("opened and closed during the copy") << u"during, closed"_s << true << true;
    // On the same file system the move is a rename, which goes ahead even with the writer open.
    QTest::newRow("open before, same file system: renamed") << u"before"_s << false << true;
}

void TestFileOperations::writerElsewhere()
{
    QFETCH(QString, opens);
    QFETCH(bool, acrossFileSystems);
    QFETCH(bool, moved);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"downloading.cia"_s);
    const QByteArray data(2 * 1024 * 1024 + 3, 'w');
    QVERIFY(TestSupport::writeFile(source, data));
    // Without leases no writer can be detected, so the test has nothing to check.
    if (!TestSupport::leasesGranted(source))
        QSKIP("this file system grants no leases, so a writer elsewhere cannot be told");
    std::optional<QTemporaryDir> other;
    QString target = dir.filePath(u"to"_s);
    if (acrossFileSystems) {
        const QString otherBase = otherFileSystemBase(dir.path());
        if (otherBase.isEmpty())
            QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
        other.emplace(otherBase + u"/tst_fileoperations-XXXXXX"_s);
        target = other->path();
    } else {
        QVERIFY(QDir().mkpath(target));
    }

    // Another open file description for writing is what another program's
    // open would be. Non-blocking: an open that a lease of ours would hold
    // up fails instead of waiting.
    int writer = -1;
    const auto openWriter = [&] {
        // O_APPEND makes the later write land after the data already in the file.
        writer = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    };
    if (opens == u"before"_s)
        openWriter();
    // In the "before" row, success of the earlier open is all that is needed; the other rows set
    // this in the callback.
    bool opened = writer >= 0;
    const FileOperationResult result = Platform::moveFilesToFolder({source}, target, [&](quint64, quint64) {
        // Opens the writer once, at the first progress report of the copy.
        if (opens != u"before"_s && !opened) {
            openWriter();
            opened = writer >= 0;
            // The closed row shuts the descriptor at once and leaves writer at -1, so nothing is
            // written later.
            if (opens == u"during, closed"_s)
                ::close(std::exchange(writer, -1));
        }
        return true;
    });
    // If the open had waited on a lease or failed, the rest of the test would prove nothing.
    QVERIFY2(opened, "the writer's open was held up or refused");
    const QString movedTo = QDir(target).filePath(u"downloading.cia"_s);
    QCOMPARE(result.ok(), moved);
    QCOMPARE(result.items.at(0).sourceRemoved, moved);
    if (moved) {
        QCOMPARE(result.items.at(0).outcome.value(), movedTo);
    } else {
        // Checks the exact message text reported for a file left in place because it was being
        // written; the target must hold no copy.
        QCOMPARE(result.items.at(0).outcome.error().text, u"文件正被其他程序写入，已留在原处"_s);
        QVERIFY(entries(target).isEmpty());
    }
    // What the writer writes afterwards lands in the file that stands under
    // a name: the source left in place, or the renamed file.
    if (writer >= 0) {
        // The write after the operation goes to whichever file now stands under a name, which the
        // read below checks.
        QCOMPARE(::write(writer, "later", 5), ssize_t(5));
        ::close(writer);
    }
    // Only the rows whose writer stayed open expect "later" after the data.
    const QByteArray expected = opens == u"during, closed"_s ? data : data + "later";
    QCOMPARE(readFile(moved ? movedTo : source), expected);
}

void TestFileOperations::writerSeenWithoutALease()
{
    // A file of another user (root's), written by a program of the user who
    // moves it: the lease is refused to the mover, and the writer is found
    // among the user's processes.
    if (::geteuid() != 0)
        QSKIP("needs root: to run the writer and the mover as another user than the file's owner");
    QTemporaryDir dir;
    const QString otherBase = otherFileSystemBase(dir.path());
    if (otherBase.isEmpty())
        QSKIP("no second file system to move across (/dev/shm is missing or on the same device)");
    QTemporaryDir other(otherBase + u"/tst_fileoperations-XXXXXX"_s);
    // Mode 0777 on both folders lets the other user create and remove files in them.
    for (const QString &folder : {dir.path(), other.path()})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const QString source = dir.filePath(u"shared.cia"_s);
    const QByteArray data(1024 * 1024, 'o');
    QVERIFY(TestSupport::writeFile(source, data));
    // Mode 0666 lets the other user open the file for writing.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0666) == 0);

    {
        // The writer and the identity switch live only in this block. Leaving it closes the writer
        // before the second move below.
        const TestSupport::ForeignWriter writer(source, TestSupport::AsNobody::Uid);
        QVERIFY(writer.isOpen());
        const TestSupport::AsNobody nobody;
        QVERIFY(nobody.isActive());
        const FileOperationResult result = Platform::moveFilesToFolder({source}, other.path());
        QVERIFY(!result.ok());
        QCOMPARE(result.items.at(0).outcome.error().text, u"文件正被其他程序写入，已留在原处"_s);
        QVERIFY(!result.items.at(0).sourceRemoved);
    }
    // The refused move left the source whole and put nothing in the other file system's folder.
    QCOMPARE(readFile(source), data);
    QCOMPARE(entries(other.path()), QStringList());

    // Once the writer is gone the file moves.
    const TestSupport::AsNobody nobody;
    // The same move, now with no writer open, must succeed.
    const FileOperationResult result = Platform::moveFilesToFolder({source}, other.path());
    QVERIFY2(result.ok(), qPrintable(result.items.at(0).outcome.error().text));
    QCOMPARE(readFile(other.filePath(u"shared.cia"_s)), data);
}

void TestFileOperations::trash()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // main sets this variable, so the trash is in a temporary folder.
    QVERIFY(!dataHome.isEmpty());
    QTemporaryDir dir;
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), "first"));
    QVERIFY(TestSupport::writeFile(dir.filePath(u"中文 'b'.cia"_s), "second"));
    // An earlier a.cia already in the trash, with its info file, forces the new a.cia to take
    // another name there.
    QVERIFY(TestSupport::writeFile(dataHome + u"/Trash/files/a.cia"_s, "trashed before"));
    QVERIFY(TestSupport::writeFile(dataHome + u"/Trash/info/a.cia.trashinfo"_s, "[Trash Info]\nPath=/a.cia\n"));

    const FileOperationResult result = Platform::moveFilesToTrash(
        {dir.filePath(u"a.cia"_s), dir.filePath(u"gone.cia"_s), dir.filePath(u"中文 'b'.cia"_s)});
    // The missing middle file fails the whole result, but the files on either side are still
    // trashed.
    QVERIFY(!result.ok());
    QVERIFY(result.items.at(0).outcome.ok());
    QVERIFY(!result.items.at(1).outcome.ok());
    QVERIFY(!result.items.at(1).outcome.error().text.isEmpty());
    QVERIFY(result.items.at(2).outcome.ok());
    QVERIFY(result.items.at(2).sourceRemoved);
    QVERIFY(entries(dir.path()).isEmpty());
    // Files and info files side by side; the earlier a.cia is kept.
    const QStringList trashed = entries(dataHome + u"/Trash/files"_s);
    // Three files: the earlier a.cia, the new a.cia under another name, and the Chinese-named
    // file.
    QCOMPARE(trashed.size(), 3);
    QVERIFY(trashed.contains(u"中文 'b'.cia"_s));
    // Each trashed file has an info file of the same name plus ".trashinfo".
    for (const QString &name : trashed)
        QVERIFY2(QFileInfo::exists(dataHome + u"/Trash/info/"_s + name + u".trashinfo"_s), qPrintable(name));
    QCOMPARE(readFile(dataHome + u"/Trash/files/a.cia"_s), QByteArray("trashed before"));
    QCOMPARE(readFile(dataHome + u"/Trash/files/中文 'b'.cia"_s), QByteArray("second"));
    // The renamed copy of the first file is taken from the first two entries, skipping a.cia.
    const QString first = trashed.at(trashed.indexOf(u"a.cia"_s) == 0 ? 1 : 0);
    QCOMPARE(readFile(dataHome + u"/Trash/files/"_s + first), QByteArray("first"));
}

void TestFileOperations::trashRefused()
{
    // A trash whose info folder cannot be written takes nothing; the file
    // stays where it was (a file in the folder's place, since permission
    // bits do not stop root).
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash"_s;
    QVERIFY(QDir().mkpath(trash + u"/files"_s));
    // Keeps an existing info folder aside as info.kept; the check also passes when there was none.
    QVERIFY(QDir(trash).rename(u"info"_s, u"info.kept"_s) || !QFileInfo::exists(trash + u"/info"_s));
    // A plain file where the info folder should be blocks the trash even for root, which
    // permission bits would not.
    QVERIFY(TestSupport::writeFile(trash + u"/info"_s, "not a folder"));
    QTemporaryDir dir;
    QVERIFY(TestSupport::writeFile(dir.filePath(u"a.cia"_s), "keep me"));

    const FileOperationResult result = Platform::moveFilesToTrash({dir.filePath(u"a.cia"_s)});

    // The trash is put back before the checks, so a failing check cannot leave it broken for later
    // tests.
    QVERIFY(QFile::remove(trash + u"/info"_s));
    QDir(trash).rename(u"info.kept"_s, u"info"_s);
    QVERIFY(!result.ok());
    QVERIFY(!result.items.at(0).sourceRemoved);
    QVERIFY(!result.items.at(0).outcome.error().text.isEmpty());
    QCOMPARE(readFile(dir.filePath(u"a.cia"_s)), QByteArray("keep me"));
}

void TestFileOperations::trashOnASystemMount()
{
    // GIO refuses a file system of the system's own (a tmpfs that is not
    // the home folder's); its reason reads in Chinese and the file stays.
    ScratchMount disk(256);
    if (!disk.isMounted())
        QSKIP("cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)");
    QVERIFY(TestSupport::writeFile(disk.filePath(u"a.cia"_s), "keep me"));
    const FileOperationResult result = Platform::moveFilesToTrash({disk.filePath(u"a.cia"_s)});
    QVERIFY(!result.ok());
    // Checks the exact message text reported when the location has no trash.
    QCOMPARE(result.items.at(0).outcome.error().text, u"此位置不支持回收站"_s);
    QVERIFY(!result.items.at(0).sourceRemoved);
    QCOMPARE(readFile(disk.filePath(u"a.cia"_s)), QByteArray("keep me"));
}

int main(int argc, char **argv)
{
    // The trash lands below XDG_DATA_HOME; never the user's own.
    QTemporaryDir dataHome;
    // Without the folder the tests would write to the user's real trash, so nothing runs.
    if (!dataHome.isValid())
        return 1;
    // Set before QCoreApplication is created and before any test runs, so every trash operation
    // sees it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QCoreApplication app(argc, argv);
    TestFileOperations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileoperations.moc"
