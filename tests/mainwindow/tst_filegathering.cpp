/*
 * Tests for the gathering of files from folders and dropped items, and for the removal of
 * duplicate or vanished paths. Each test builds a throwaway tree with Tree, calls a FileGathering
 * function and checks the resulting path list, the progress callbacks caught by Recorder and the
 * dialogs caught through Platform's message hook. compareGroups checks folder scans, where order
 * only matters between folders, and linearRemoval is a slow reference that the hashed removal must
 * match. cleanup clears the message hook after every test function, so a hook that captures a
 * test's locals never outlives that test.
 */
#include <algorithm>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "mainwindow/FileGathering.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;
using namespace FileGathering;

namespace {

// The extension handed to every gathering call; the "name matching" row shows it matching "X.Cia"
// and "z.CIA" but not "x.cİa", the folder "dir.cia" or "x.cia.bak".
const QString kExt = u".cia"_s;
// A marker used only inside expected lists; compareGroups treats any item equal to it as a group
// boundary, so no expected path may be exactly "|".
const QString kGroupBreak = u"|"_s;

// Builds a tree from lines: "name" a file, "name/" a folder, "name|" a FIFO,
// "name -> target" a symbolic link (target as written).
class Tree final
{
public:
    // False when the temporary folder could not be created, in which case every path below points
    // nowhere.
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &relative = {}) const
    {
        // An empty argument gives the tree root itself; otherwise the text is joined as written,
        // so "root/" keeps its trailing slash and "Y \t" keeps its blanks.
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + relative;
    }

    // Entries are made in the order given and each kind makes its missing parent folders first, so
    // a link may come before its target or point at nothing. A failing QVERIFY here returns only
    // from make, but the test is still marked failed.
    void make(const QStringList &entries) const
    {
        for (const QString &entry : entries) {
            // The arrow is checked first, so any entry containing " -> " becomes a link, even one
            // that ends in '/' or '|'.
            const qsizetype arrow = entry.indexOf(u" -> "_s);
            if (arrow >= 0) {
                const QString name = path(entry.left(arrow));
                QDir().mkpath(QFileInfo(name).path());
                // Skipping four characters drops the " -> " itself; the target stays relative, so
                // "root/ext -> ../other" resolves from root to the tree's "other" folder.
                const QByteArray target = QFile::encodeName(entry.mid(arrow + 4));
                QVERIFY(::symlink(target.constData(), QFile::encodeName(name).constData()) == 0);
            } else if (entry.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path(entry)));
            } else if (entry.endsWith(u'|')) {
                const QString name = path(entry.chopped(1));
                QDir().mkpath(QFileInfo(name).path());
                // Opening a FIFO for reading blocks until a writer appears, so a gathering that
                // opened this entry would hang the test instead of listing it.
                QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
            } else {
                // Every plain file holds the same one byte; no test reads the content back.
                QVERIFY(TestSupport::writeFile(path(entry), "x"));
            }
        }
    }

private:
    // The temporary folder and everything in it, links and FIFOs included, is removed when the
    // Tree goes away.
    QTemporaryDir m_dir;
};

// Strips the root and one '/' from each path; a path outside the root stays whole, so a stray
// match fails the comparison in plain view. With root "/t/root", "/t/root/sub/d.cia" becomes
// "sub/d.cia" while "/t/rootx/a" is unchanged.
QStringList relativeTo(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out.append(p.startsWith(root + u'/') ? p.mid(root.size() + 1) : p);
    return out;
}

// `expected` holds groups split by "|": each group is one folder's matches
// (any order, since the file system picks the listing order), the groups in
// the order the scan must meet them.
void compareGroups(const QStringList &actual, const QStringList &expected)
{
    // Index in actual where the next group begins.
    qsizetype at = 0;
    QStringList group;
    // Takes as many items from actual as the group holds and sorts both sides, so only membership
    // counts inside a folder. A short actual yields a short slice and fails. For expected {a.cia,
    // b.CIA, |, sub/d.cia} and actual {b.CIA, a.cia, sub/d.cia}, the first flush compares two
    // items and the second compares one.
    const auto flush = [&]() {
        QStringList got = actual.mid(at, group.size());
        at += group.size();
        std::sort(got.begin(), got.end());
        std::sort(group.begin(), group.end());
        QCOMPARE(got, group);
        group.clear();
    };
    for (const QString &item : expected) {
        if (item == kGroupBreak) {
            flush();
            // QCOMPARE inside the lambda returns only from the lambda, so the failure has to be
            // checked here to stop comparing later groups against shifted slices.
            if (QTest::currentTestFailed())
                return;
        } else {
            group.append(item);
        }
    }
    // Compares the group after the last marker, or the only group when there is none; an empty
    // expected list compares an empty slice.
    flush();
    if (QTest::currentTestFailed())
        return;
    // Anything left after the last group is an extra match.
    QCOMPARE(actual.mid(at), QStringList());
}

// The removal as the file list did it before: walk the shorter list from
// its end and search the other linearly.
void linearRemoval(QStringList &list, const QStringList &listed)
{
    // When listed is no longer than list, each listed entry removes only the first equal item, so
    // list {/p, /P, /q} minus listed {/p} gives {/P, /q}. Otherwise every item found anywhere in
    // listed goes, all copies included, so {/p, /P, /p} minus {/p, /r, /s, /t} gives {/P}.
    if (listed.size() <= list.size()) {
        for (qsizetype i = listed.size() - 1; i >= 0; --i) {
            for (qsizetype j = 0; j < list.size(); ++j) {
                if (list.at(j) == listed.at(i)) {
                    list.removeAt(j);
                    break;
                }
            }
        }
        return;
    }
    // Walking backwards keeps removeAt from shifting an unchecked item into the current index.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (listed.contains(list.at(i)))
            list.removeAt(i);
    }
}

// Records every progress callback: captions begun in order, the number of ends and pumps, and each
// (done, total) report. The lambdas capture this, so a Recorder must outlive every GatherProgress
// it hands out and must not be moved while they are in use.
struct Recorder {
    QStringList begun;
    int ended = 0;
    int pumps = 0;
    QList<std::pair<qint64, qint64>> reports;

    GatherProgress progress()
    {
        GatherProgress p;
        p.begin = [this](const QString &caption) { begun.append(caption); };
        p.end = [this] { ++ended; };
        p.pump = [this] { ++pumps; };
        p.progress = [this](qint64 done, qint64 total) { reports.append({done, total}); };
        return p;
    }
};

// Fills the pattern with 0 to count minus one; ("/listed/%1.cia", 3) gives /listed/0.cia,
// /listed/1.cia and /listed/2.cia, and a count of zero gives an empty list.
QStringList numbered(const QString &pattern, int count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(pattern.arg(i));
    return out;
}

} // namespace

class TestFileGathering : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a hook capturing locals of removal or question cannot be
    // called once they are gone.
    void cleanup() { Platform::setMessageHook({}); }

    void folderScan_data()
    {
        QTest::addColumn<QStringList>("entries"); // under "root/" unless noted
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QStringList>("expected");

        const QStringList basic{u"root/a.cia"_s, u"root/b.CIA"_s, u"root/c.txt"_s, u"root/sub/d.cia"_s};
        // b.CIA shows the extension matched without regard to ASCII case; the top folder's files
        // form the first group and the subfolder's the second.
        QTest::newRow("deep") << basic << true << QStringList{u"a.cia"_s, u"b.CIA"_s, kGroupBreak, u"sub/d.cia"_s};
        QTest::newRow("not deep") << basic << false << QStringList{u"a.cia"_s, u"b.CIA"_s};
        QTest::newRow("name matching")
            << QStringList{u"root/cia"_s, u"root/x.cia.bak"_s, u"root/X.Cia"_s, u"root/.cia"_s, u"root/y.ci"_s,
                           u"root/x.cİa"_s, u"root/dir.cia/"_s, u"root/z.CIA"_s}
            << false << QStringList{u"X.Cia"_s, u".cia"_s, u"z.CIA"_s};
        // The groups require a level-by-level order: a/deep/x.cia sits two folders down, so it
        // comes after b/y.cia even though a sorts before b.
        QTest::newRow("level by level")
            << QStringList{u"root/a/deep/x.cia"_s, u"root/b/y.cia"_s, u"root/top.cia"_s} << true
            << QStringList{u"top.cia"_s, kGroupBreak, u"b/y.cia"_s, kGroupBreak, u"a/deep/x.cia"_s};
        // Links are listed under their own names, a broken link and a FIFO included, in one group
        // because all sit in root.
        QTest::newRow("fifo and links are files")
            << QStringList{u"root/p.cia|"_s, u"root/a.cia"_s, u"root/l.cia -> a.cia"_s,
                           u"root/broken.cia -> nowhere"_s}
            << true << QStringList{u"p.cia"_s, u"a.cia"_s, u"l.cia"_s, u"broken.cia"_s};
        // A link to a folder outside the root is followed, and its file is listed under the link's
        // path, not the target's.
        QTest::newRow("link to a folder outside")
            << QStringList{u"root/a.cia"_s, u"other/z.cia"_s, u"root/ext -> ../other"_s} << true
            << QStringList{u"a.cia"_s, kGroupBreak, u"ext/z.cia"_s};
        // The links back to sub's parent, to root itself and to root by an outer path all lead
        // into folders already scanned, so each file appears only once and the scan ends.
        QTest::newRow("link loop ends")
            << QStringList{u"root/a.cia"_s, u"root/sub/b.cia"_s, u"root/sub/up -> .."_s, u"root/self -> ."_s,
                           u"root/sub/abs -> ../../root"_s}
            << true << QStringList{u"a.cia"_s, kGroupBreak, u"sub/b.cia"_s};
        QTest::newRow("spaces quotes chinese")
            << QStringList{u"root/my games/测试 1.cia"_s, u"root/it's \"q\"/x.CIA"_s, u"root/游戏.cia"_s} << true
            << QStringList{u"游戏.cia"_s, kGroupBreak, u"my games/测试 1.cia"_s, u"it's \"q\"/x.CIA"_s};
        // A folder with no files still counts as scanned; the call must return true with nothing
        // added.
        QTest::newRow("empty folder") << QStringList{u"root/"_s} << true << QStringList{};
    }

    void folderScan()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, deep);
        QFETCH(QStringList, expected);

        Tree tree;
        QVERIFY(tree.isValid());
        tree.make(entries);
        QStringList list;
        // The list starts empty, and matches are appended as full paths under the root exactly as
        // it was passed in.
        QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, deep, list));
        compareGroups(relativeTo(tree.path(u"root"_s), list), expected);
    }

    void folderArgument_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the tree
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected"); // after the entry already in the list

        QTest::newRow("missing folder") << u"gone"_s << false << QString();
        QTest::newRow("a file") << u"root/a.cia"_s << false << QString();
        QTest::newRow("empty name") << QString() << false << QString();
        // The folder reached through a link is listed under the link's path, not resolved to root.
        QTest::newRow("link to a folder") << u"alias"_s << true << u"alias/a.cia"_s;
        // A trailing slash on the argument does not end up doubled in the listed paths.
        QTest::newRow("trailing slash") << u"root/"_s << true << u"root/a.cia"_s;
        // Linux names may begin or end with a blank: the folder as given is
        // scanned, never its trimmed namesake.
        QTest::newRow("trailing blank") << u"game "_s << true << u"game /mine.cia"_s;
        QTest::newRow("trailing blank and slash") << u"game /"_s << true << u"game /mine.cia"_s;
        QTest::newRow("blanks around") << u" sp "_s << true << u" sp /s.cia"_s;
        // "root " does not exist, and the scan must not fall back to "root" by trimming the blank.
        QTest::newRow("blank added to a folder that has none") << u"root "_s << false << QString();
    }

    // Starts from a list holding "earlier": a failed call must empty the list entirely and open no
    // panel, while a successful one keeps the earlier entry, appends the match, and begins and
    // ends the panel once with scanCaption.
    void folderArgument()
    {
        QFETCH(QString, folder);
        QFETCH(bool, found);
        QFETCH(QString, expected);

        Tree tree;
        tree.make({u"root/a.cia"_s, u"alias -> root"_s, u"game /mine.cia"_s, u"game/other.cia"_s, u" sp /s.cia"_s});
        QStringList list{u"earlier"_s};
        Recorder recorder;
        // An empty name stays empty instead of becoming the tree root, which would be a valid
        // folder.
        const QString argument = folder.isEmpty() ? QString() : tree.path(folder);
        QCOMPARE(FindFilesInFolder(argument, kExt, true, list, recorder.progress()), found);
        if (!found) {
            QCOMPARE(list, QStringList());
            QCOMPARE(recorder.begun, QStringList());
            return;
        }
        QCOMPARE(list, (QStringList{u"earlier"_s, tree.path(expected)}));
        QCOMPARE(recorder.begun, QStringList{scanCaption()});
        QCOMPARE(recorder.ended, 1);
    }

    // Sixty files in one folder must come back in exactly the order QDirIterator lists them, so
    // the scan neither sorts nor reorders a folder's listing. The fixed seed makes the names
    // repeat between runs.
    void listingOrderIsKept()
    {
        Tree tree;
        QStringList names;
        QRandomGenerator random(60);
        for (int i = 0; i < 60; ++i)
            names.append(u"root/%1-%2.cia"_s.arg(random.generate(), 0, 36).arg(i));
        tree.make(names);
        QStringList fromDirectory;
        // Hidden and System widen the filter so that every entry the scan could list is also
        // listed here.
        QDirIterator it(tree.path(u"root"_s), QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            fromDirectory.append(it.next());
        QStringList list;
        QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, false, list));
        QCOMPARE(list, fromDirectory);
    }

    // Two links reach the same real folder as it does, one with a trailing slash; y.cia must
    // appear once, and since the path it is listed under is not fixed only the suffix is checked.
    void linkedFolderListedOnce()
    {
        Tree tree;
        tree.make({u"root/real/y.cia"_s, u"root/alias -> real"_s, u"root/alias2 -> real/"_s});
        QStringList list;
        QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, true, list));
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first().endsWith(u"/y.cia"_s));
    }

    void unlistableFolder_data()
    {
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("no permission") << false;
        QTest::newRow("path too long") << true;
    }

    // A folder that cannot be listed adds nothing and stops nothing else.
    void unlistableFolder()
    {
        // In both rows a folder named locked holds hidden.cia that the scan cannot reach; the scan
        // must still return true with a.cia and then zz/b.cia.
        QFETCH(bool, tooLong);
        Tree tree;
        tree.make({u"root/a.cia"_s, u"root/zz/b.cia"_s});
        const QString root = tree.path(u"root"_s);
        const QByteArray blocked = QFile::encodeName(root + u"/locked"_s);
        // The folder is opened by descriptor, so its contents can be created through openat
        // whatever the path length.
        QVERIFY(::mkdir(blocked.constData(), 0700) == 0);
        int fd = ::open(blocked.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        // Twenty-four levels of 200-byte names make a path of more than 4800 bytes, past the
        // 4096-byte limit common on Linux.
        const QByteArray longName(200, 'd');
        // Counts the levels actually made, so removeChain knows how far to go down; it stays 0 in
        // the permission row.
        int depth = 0;
        if (tooLong) {
            // Deeper than PATH_MAX: the scan reaches it only by a path the
            // system refuses to open.
            for (; depth < 24; ++depth) {
                QVERIFY(::mkdirat(fd, longName.constData(), 0700) == 0);
                // Each level is opened relative to the one above, so the full long path is never
                // passed to the system, and the old descriptor is closed straight after.
                const int next = ::openat(fd, longName.constData(), O_RDONLY | O_DIRECTORY);
                ::close(fd);
                fd = next;
                QVERIFY(fd >= 0);
            }
        }
        // A match that would show up in the list if the blocked folder were ever read; it sits in
        // locked itself or in the deepest level.
        const int file = ::openat(fd, "hidden.cia", O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0);
        ::close(file);
        ::close(fd);
        if (!tooLong)
            QVERIFY(::chmod(blocked.constData(), 0) == 0);
        // Runs on every exit, skips and failures included; giving back mode 0700 lets the
        // temporary folder be deleted, and the chain is removed by descriptors because its path is
        // too long to delete by name.
        const auto restore = qScopeGuard([&] {
            ::chmod(blocked.constData(), 0700);
            removeChain(blocked, longName, depth);
        });
        // If the folder is still readable with mode 0, the permission row cannot test anything, so
        // it is skipped rather than failed.
        if (!tooLong && ::access(blocked.constData(), R_OK) == 0)
            QSKIP("running with the rights to read any folder (root), so permission bits stop nothing");

        QStringList list;
        QVERIFY(FindFilesInFolder(root, kExt, true, list));
        compareGroups(relativeTo(root, list), {u"a.cia"_s, kGroupBreak, u"zz/b.cia"_s});
    }

    void dropped_data()
    {
        QTest::addColumn<QStringList>("dropped"); // relative to the tree
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QStringList>("expected");

        // Without deep a dropped folder adds nothing, not even the files directly inside it.
        QTest::newRow("folder, not deep") << QStringList{u"X"_s} << false << QStringList{};
        // Gathering here does not drop duplicates: x1.cia is listed both as a dropped file and as
        // found in X.
        QTest::newRow("folder and a file in it")
            << QStringList{u"X"_s, u"X/x1.cia"_s} << true
            << QStringList{u"X/x1.cia"_s, u"X/x1.cia"_s, u"X/sub/x2.cia"_s};
        QTest::newRow("file then folder") << QStringList{u"f.cia"_s, u"X"_s} << true
                                          << QStringList{u"f.cia"_s, u"X/x1.cia"_s, u"X/sub/x2.cia"_s};
        // Dropped files come before every folder's matches, and folders keep the order they were
        // dropped in, Y before X.
        QTest::newRow("files before folders") << QStringList{u"Y"_s, u"X"_s, u"f.cia"_s} << true
                                              << QStringList{u"f.cia"_s, u"Y/y.cia"_s, u"X/x1.cia"_s,
                                                             u"X/sub/x2.cia"_s};
        // Dropped files are taken as they are, even a non-matching name or a FIFO.
        QTest::newRow("files as they are") << QStringList{u"readme.txt"_s, u"f.cia"_s, u"pipe.cia"_s} << false
                                           << QStringList{u"readme.txt"_s, u"f.cia"_s, u"pipe.cia"_s};
        // A missing item is handled as a folder and adds nothing, while the call still succeeds on
        // the other item.
        QTest::newRow("unreadable item is a folder")
            << QStringList{u"gone.cia"_s, u"f.cia"_s} << true << QStringList{u"f.cia"_s};
        QTest::newRow("trailing slash") << QStringList{u"Y/"_s} << true << QStringList{u"Y/y.cia"_s};
        // L/back leads back into L, yet l.cia is listed once and the scan ends.
        QTest::newRow("link loop") << QStringList{u"L"_s} << true << QStringList{u"L/l.cia"_s};
        QTest::newRow("folder with a trailing blank") << QStringList{u"Y "_s} << true << QStringList{u"Y /b.cia"_s};
        QTest::newRow("folder with blanks around") << QStringList{u" W "_s} << true << QStringList{u" W /w.cia"_s};
        // A dropped text that names nothing as it stands is still trimmed.
        QTest::newRow("item naming nothing is trimmed") << QStringList{u"Y \t"_s} << true << QStringList{u"Y/y.cia"_s};
    }

    // Each dropped item is made absolute under the tree root; unlike the folder scan, the full
    // order of the result is checked.
    void dropped()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, deep);
        QFETCH(QStringList, expected);

        Tree tree;
        tree.make({u"f.cia"_s, u"readme.txt"_s, u"pipe.cia|"_s, u"X/x1.cia"_s, u"X/notes.txt"_s, u"X/sub/x2.cia"_s,
                   u"Y/y.cia"_s, u"L/l.cia"_s, u"L/back -> ../L"_s, u"Y /b.cia"_s, u" W /w.cia"_s});
        QStringList items;
        for (const QString &item : std::as_const(dropped))
            items.append(tree.path(item));
        QStringList list;
        QVERIFY(FindFilesInList(items, kExt, deep, list));
        QCOMPARE(relativeTo(tree.path(), list), expected);
    }

    // An empty drop returns false, empties the list, dropping "earlier" too, and opens no panel.
    void emptyDrop()
    {
        QStringList list{u"earlier"_s};
        Recorder recorder;
        QVERIFY(!FindFilesInList({}, kExt, true, list, recorder.progress()));
        QCOMPARE(list, QStringList());
        QCOMPARE(recorder.begun, QStringList());
    }

    // done and queued run across all dropped folders, not per folder.
    void dropProgressIsShared()
    {
        Tree tree;
        tree.make({u"A/s/a.cia"_s, u"B/t/b.cia"_s});
        Recorder recorder;
        QStringList list;
        QVERIFY(FindFilesInList({tree.path(u"A"_s), tree.path(u"B"_s)}, kExt, true, list, recorder.progress()));
        QCOMPARE(list.size(), 2);
        QCOMPARE(recorder.begun, QStringList{scanCaption()});
        QCOMPARE(recorder.ended, 1);
        QVERIFY(!recorder.reports.isEmpty());
        // The last report must show all the work done, both numbers at 2, rather than restarting
        // the count for B.
        QCOMPARE(recorder.reports.last(), (std::pair<qint64, qint64>(2, 2)));
    }

    // An exception thrown from a callback must pass out of both the scan and the removal, and each
    // must still call end exactly once on the way out.
    void panelClosedWhenAnErrorPasses()
    {
        Tree tree;
        tree.make({u"root/a.cia"_s});
        Recorder recorder;
        GatherProgress progress = recorder.progress();
        // Only pump is replaced; begin, end and progress still record into recorder.
        progress.pump = [] { throw std::runtime_error("stop"); };
        QStringList list;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FindFilesInFolder(tree.path(u"root"_s), kExt, true, list, progress));
        QCOMPARE(recorder.ended, 1);
        // Reset so the removal's end is counted on its own.
        recorder.ended = 0;
        // all is not empty, which the removal test shows is what makes the removal open its panel
        // and pump, where the throw happens.
        QStringList all{u"/x"_s};
        QStringList fresh{u"/x"_s};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, RemoveDuplicateFiles(nullptr, fresh, all, progress));
        QCOMPARE(recorder.begun.last(), removalCaption());
        QCOMPARE(recorder.ended, 1);
    }

    void removal_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("fresh");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("same paths") << QStringList{u"/g/a.cia"_s, u"/g/b.cia"_s}
                                    << QStringList{u"/g/a.cia"_s, u"/g/b.cia"_s} << QStringList{};
        // Two names that differ only in letter case are two files here.
        QTest::newRow("case twin is new") << QStringList{u"/g/Game.CIA"_s}
                                          << QStringList{u"/g/game.cia"_s, u"/g/Game.CIA"_s}
                                          << QStringList{u"/g/game.cia"_s};
        QTest::newRow("non-ASCII case twin is new") << QStringList{u"/游戏/Ärger Ωmega.cia"_s}
                                                    << QStringList{u"/游戏/ärger ωMEGA.CIA"_s, u"/游戏/x.cia"_s}
                                                    << QStringList{u"/游戏/ärger ωMEGA.CIA"_s, u"/游戏/x.cia"_s};
        QTest::newRow("order kept") << QStringList{u"/a"_s} << QStringList{u"/c"_s, u"/a"_s, u"/b"_s}
                                    << QStringList{u"/c"_s, u"/b"_s};
        // One listed path against three new ones takes the first branch of linearRemoval and
        // removes only the first /p.
        QTest::newRow("new twice, listed not longer")
            << QStringList{u"/p"_s} << QStringList{u"/p"_s, u"/P"_s, u"/q"_s} << QStringList{u"/P"_s, u"/q"_s};
        // Four listed paths against three new ones take the second branch, removing every /p and
        // keeping /P.
        QTest::newRow("new twice, listed longer")
            << QStringList{u"/p"_s, u"/r"_s, u"/s"_s, u"/t"_s} << QStringList{u"/p"_s, u"/P"_s, u"/p"_s}
            << QStringList{u"/P"_s};
        // Two listed copies remove the first two of three new /p entries, leaving the last: {/x,
        // /P, /p}.
        QTest::newRow("listed twice, new three times")
            << QStringList{u"/p"_s, u"/p"_s} << QStringList{u"/p"_s, u"/x"_s, u"/P"_s, u"/p"_s, u"/p"_s}
            << QStringList{u"/x"_s, u"/P"_s, u"/p"_s};
        // Paths are compared as text, not resolved, so "/g//a.cia" does not match "/g/a.cia".
        QTest::newRow("other spelling of one file")
            << QStringList{u"/g//a.cia"_s} << QStringList{u"/g/a.cia"_s} << QStringList{u"/g/a.cia"_s};
        // With nothing listed, repeats within the new list are left alone.
        QTest::newRow("nothing listed") << QStringList{} << QStringList{u"/a"_s, u"/a"_s}
                                        << QStringList{u"/a"_s, u"/a"_s};
        QTest::newRow("nothing new") << QStringList{u"/a"_s} << QStringList{} << QStringList{};
    }

    // Lists this small must never ask a question; the hook counts any that are asked and answers
    // Cancel. Afterwards all must hold the listed paths followed by the remaining new ones.
    void removal()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, fresh);
        QFETCH(QStringList, expected);

        int questions = 0;
        Platform::setMessageHook([&questions](const Platform::MessageRequest &) {
            ++questions;
            return QMessageBox::Cancel;
        });
        QStringList all = listed;
        Recorder recorder;
        QVERIFY(RemoveDuplicateFiles(nullptr, fresh, all, recorder.progress()));
        QCOMPARE(questions, 0);
        QCOMPARE(fresh, expected);
        QCOMPARE(all, listed + expected);
        if (listed.isEmpty()) {
            QCOMPARE(recorder.begun, QStringList());
            return;
        }
        QCOMPARE(recorder.begun, QStringList{removalCaption()});
        QCOMPARE(recorder.ended, 1);
        // (n - i + 1) / (n + 1) after each step: from one step to all of them.
        QCOMPARE(recorder.pumps, recorder.reports.size());
        for (qsizetype i = 0; i < recorder.reports.size(); ++i)
            QCOMPARE(recorder.reports.at(i), (std::pair<qint64, qint64>(i + 1, recorder.reports.size())));
    }

    // The hashed removal gives what the linear search gave, on random lists
    // full of case variants and repeats.
    void removalMatchesLinearSearch()
    {
        const QStringList pool{u"/a.cia"_s, u"/A.cia"_s, u"/a.CIA"_s, u"/b.cia"_s, u"/B.CIA"_s,
                               u"/游戏/É.cia"_s, u"/游戏/é.cia"_s, u"/c"_s};
        // A fixed seed makes every round repeat between runs.
        QRandomGenerator random(20261213);
        for (int round = 0; round < 2000; ++round) {
            QStringList listed, fresh;
            // Counts from 0 to 9 give empty lists and make either list the longer, so both
            // branches of linearRemoval are exercised.
            const int listedCount = random.bounded(10);
            const int freshCount = random.bounded(10);
            for (int i = 0; i < listedCount; ++i)
                listed.append(pool.at(random.bounded(int(pool.size()))));
            for (int i = 0; i < freshCount; ++i)
                fresh.append(pool.at(random.bounded(int(pool.size()))));
            QStringList expected = fresh;
            linearRemoval(expected, listed);
            removeListedPaths(fresh, listed);
            // On a mismatch the message prints the listed and expected paths, enough to rebuild
            // the failing round.
            QVERIFY2(fresh == expected, qPrintable(u"listed %1 new %2"_s.arg(listed.join(u','), expected.join(u','))));
        }
    }

    // Rows around DuplicatePromptThreshold: a question is asked only when both counts pass it.
    // "No" leads to a warning; Ok there accepts without removing, Cancel goes back to the first
    // question, and a closed box counts as a refusal.
    void question_data()
    {
        QTest::addColumn<int>("listedCount");
        QTest::addColumn<int>("freshCount");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("removed");

        // Converted to int so T + 1 can be stored in the int columns.
        const int T = int(DuplicatePromptThreshold);
        using B = QMessageBox;
        // The caption of the first question; the check below tells the two boxes apart by it.
        const QString first = u"温馨提示"_s;
        // The caption of the warning shown after "No".
        const QString second = u"警告"_s;
        QTest::newRow("listed at the threshold") << T << T + 1 << QList<int>{} << QStringList{} << true << true;
        QTest::newRow("new at the threshold") << T + 1 << T << QList<int>{} << QStringList{} << true << true;
        QTest::newRow("yes") << T + 1 << T + 1 << QList<int>{B::Yes} << QStringList{first} << true << true;
        QTest::newRow("no then ok") << T + 1 << T + 1 << QList<int>{B::No, B::Ok} << QStringList{first, second}
                                    << true << false;
        QTest::newRow("no, cancel, then cancel")
            << T + 1 << T + 1 << QList<int>{B::No, B::Cancel, B::Cancel} << QStringList{first, second, first}
            << false << false;
        QTest::newRow("no, cancel, then yes")
            << T + 1 << T + 1 << QList<int>{B::No, B::Cancel, B::Yes} << QStringList{first, second, first} << true
            << true;
        QTest::newRow("cancel") << T + 1 << T + 1 << QList<int>{B::Cancel} << QStringList{first} << false << false;
        QTest::newRow("closed box") << T + 1 << T + 1 << QList<int>{B::NoButton} << QStringList{first} << false
                                    << false;
    }

    void question()
    {
        QFETCH(int, listedCount);
        QFETCH(int, freshCount);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, captions);
        QFETCH(bool, accepted);
        QFETCH(bool, removed);

        // Carriage return, the separator between the lines of the question text.
        const QString cr(QChar(13));
        const QString questionText =
            u"文件列表中的对象以及新载入的对象数量均过于庞大，将导致在接下来剔除重复对象操作时间太长。请做出以下选择："_s + cr
            + u"自动剔除重复对象，按“是”；"_s + cr + u"新载入的对象与文件列表不会有重复，直接载入文件列表，按“否”；"_s + cr
            + u"取消载入新对象，按“取消”。"_s;
        const QString warningText =
            u"您选择了新载入的对象不剔除重复而直接载入文件列表。如文件列表中存在重复对象也许将导致错误，继续吗？"_s;

        QList<Platform::MessageRequest> asked;
        // Answers come in order; once they run out the hook returns Cancel, so an unexpected extra
        // prompt ends the loop instead of running on.
        Platform::setMessageHook([&](const Platform::MessageRequest &request) {
            asked.append(request);
            return asked.size() <= answers.size() ? QMessageBox::StandardButton(answers.at(asked.size() - 1))
                                                  : QMessageBox::Cancel;
        });

        const QStringList listed = numbered(u"/listed/%1.cia"_s, listedCount);
        // One new entry is listed already.
        const QStringList fresh = QStringList{u"/listed/0.cia"_s} + numbered(u"/new/%1.cia"_s, freshCount - 1);
        QStringList all = listed;
        QStringList list = fresh;
        const bool result = RemoveDuplicateFiles(nullptr, list, all);

        QStringList askedCaptions;
        for (const Platform::MessageRequest &request : std::as_const(asked)) {
            askedCaptions.append(request.caption);
            if (request.caption == u"温馨提示"_s) {
                QCOMPARE(request.text, questionText);
                QCOMPARE(request.icon, QMessageBox::Information);
                QCOMPARE(request.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            } else {
                QCOMPARE(request.text, warningText);
                QCOMPARE(request.icon, QMessageBox::Warning);
                QCOMPARE(request.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            }
        }
        QCOMPARE(askedCaptions, captions);
        QCOMPARE(result, accepted);
        // A refused load leaves both lists as they were.
        if (!accepted) {
            QCOMPARE(list, fresh);
            QCOMPARE(all, listed);
            return;
        }
        // After "No" and Ok the repeated entry stays and is appended to all.
        QCOMPARE(list, removed ? fresh.mid(1) : fresh);
        QCOMPARE(all, listed + list);
    }

    // removeVanishedPaths returns, highest first, the indexes of rows whose path no longer exists,
    // and removes every copy of those paths from all.
    void vanishedRows()
    {
        Tree tree;
        tree.make({u"keep.cia"_s, u"dir/"_s, u"broken.cia -> nowhere"_s, u"ok.cia -> keep.cia"_s});
        const auto p = [&tree](const QString &name) { return tree.path(name); };
        // KEEP.cia is gone; keep.cia, its case twin, is another file and stays.
        const QStringList rows{p(u"keep.cia"_s), p(u"KEEP.cia"_s),  p(u"dir"_s),       p(u"broken.cia"_s),
                               p(u"ok.cia"_s),   p(u"twice.cia"_s), p(u"twice.cia"_s), p(u"unlisted.cia"_s)};
        // all holds twice.cia twice, and both copies must go, while TWICE.cia stays because no row
        // names it; the folder dir and the link ok.cia exist and stay.
        QStringList all{p(u"keep.cia"_s), p(u"KEEP.cia"_s), p(u"twice.cia"_s), p(u"dir"_s), p(u"TWICE.cia"_s),
                        p(u"twice.cia"_s), p(u"broken.cia"_s), p(u"ok.cia"_s)};
        // unlisted.cia at 7, both twice.cia rows, the broken link at 3 and KEEP.cia at 1;
        // descending order lets rows be removed by index without shifting the ones still to go.
        QCOMPARE(removeVanishedPaths(rows, all), (QList<int>{7, 6, 5, 3, 1}));
        QCOMPARE(all, (QStringList{p(u"keep.cia"_s), p(u"dir"_s), p(u"TWICE.cia"_s), p(u"ok.cia"_s)}));

        // When nothing vanished, no index is returned and all is unchanged.
        QStringList none{p(u"keep.cia"_s)};
        QCOMPARE(removeVanishedPaths({p(u"keep.cia"_s)}, none), QList<int>{});
        QCOMPARE(none, QStringList{p(u"keep.cia"_s)});
    }

    // A case twin that turns up later is a new file, listed by the next gathering.
    void caseTwinGatheredLater()
    {
        // The first gathering lists keep.cia; a case twin created afterwards must count as new.
        Tree tree;
        tree.make({u"root/keep.cia"_s});
        QStringList all;
        QStringList list;
        QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, true, list));
        QVERIFY(RemoveDuplicateFiles(nullptr, list, all));
        tree.make({u"root/KEEP.cia"_s});
        // On a file system that folds case, writing KEEP.cia only rewrites keep.cia, leaving one
        // file, and the test cannot run.
        if (QDir(tree.path(u"root"_s)).entryList(QDir::Files).size() != 2)
            QSKIP("the temporary folder's file system folds letter case");
        list.clear();
        QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, true, list));
        QVERIFY(RemoveDuplicateFiles(nullptr, list, all));
        QCOMPARE(list, QStringList{tree.path(u"root/KEEP.cia"_s)});
        QCOMPARE(all, (QStringList{tree.path(u"root/keep.cia"_s), tree.path(u"root/KEEP.cia"_s)}));
    }

    // The whole gathering twice over one folder: the second time nothing is new.
    void sameFolderTwice()
    {
        // all carries over between passes: the first pass adds all three files, the second finds
        // the same three and removes every one.
        Tree tree;
        tree.make({u"root/a.cia"_s, u"root/b.CIA"_s, u"root/sub/d.cia"_s});
        QStringList all;
        for (int pass = 0; pass < 2; ++pass) {
            QStringList list;
            QVERIFY(FindFilesInFolder(tree.path(u"root"_s), kExt, true, list));
            QCOMPARE(list.size(), 3);
            QVERIFY(RemoveDuplicateFiles(nullptr, list, all));
            QCOMPARE(list.size(), pass == 0 ? 3 : 0);
            QCOMPARE(all.size(), 3);
        }
    }

private:
    // Goes down at most depth levels from top and stops early at a missing level. It then unlinks
    // hidden.cia in the deepest folder reached and removes each level through its parent's
    // descriptor, closing as it goes. With depth 24 it holds 25 descriptors and removes 24
    // folders; with depth 0 only hidden.cia goes, and locked is left for the temporary folder to
    // remove.
    static void removeChain(const QByteArray &top, const QByteArray &name, int depth)
    {
        // Walk down by descriptors, then remove from the bottom up; the
        // path is too long for anything that works by path names.
        QList<int> fds;
        int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
        // If top cannot be opened there is nothing to descend into, and cleanup is left to the
        // temporary folder.
        if (fd < 0)
            return;
        fds.append(fd);
        for (int i = 0; i < depth; ++i) {
            const int next = ::openat(fds.last(), name.constData(), O_RDONLY | O_DIRECTORY);
            if (next < 0)
                break;
            fds.append(next);
        }
        ::unlinkat(fds.last(), "hidden.cia", 0);
        for (qsizetype i = fds.size() - 1; i > 0; --i) {
            ::close(fds.at(i));
            ::unlinkat(fds.at(i - 1), name.constData(), AT_REMOVEDIR);
        }
        ::close(fds.first());
    }
};

// Runs every test slot with a QCoreApplication rather than a GUI application.
QTEST_GUILESS_MAIN(TestFileGathering)
#include "tst_filegathering.moc"
