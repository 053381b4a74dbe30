#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QTemporaryDir>

class QProcess;
class FuseWatchdog;

// A fresh FAT or exFAT image mounted through FUSE (fusefat, exfat-fuse) in a
// temporary folder: the user's removable disks as the program meets them,
// with their refusals (no hard links, no no-replace rename, no chmod). The
// destructor unmounts. A file system that stops answering never holds up
// the test run: after a bound the daemon is killed, which fails every call
// waiting on it, and the unmount is lazy. Where FUSE or a tool is missing,
// or the machine refuses the mount, isMounted() is false and skipReason()
// says why, for QSKIP.
class FuseMount final
{
public:
    enum class Kind { Fat, Exfat };
    // Small, so that a test fills it quickly.
    static constexpr qint64 ImageSize = 8 * 1024 * 1024;

    explicit FuseMount(Kind kind);
    ~FuseMount();
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    // The mounted file system's top folder.
    QString path() const;

    static const char *name(Kind kind);

private:
    bool mount();
    bool fail(const QString &reason);
    void unmount();

    const Kind m_kind;
    QTemporaryDir m_dir;
    QString m_mountPoint;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<FuseWatchdog> m_watchdog;
    QString m_loopDevice;
    QString m_skipReason;
    bool m_mounted = false;
};

// The file systems that the tables of file operations run on: the one of
// the temporary folder, and the FUSE images.
enum class TestFileSystem { Temporary, FuseFat, FuseExfat };

// An empty folder of its own on one of those.
class TestFolder final
{
public:
    explicit TestFolder(TestFileSystem fileSystem);

    static const QList<TestFileSystem> &all();
    static const char *name(TestFileSystem fileSystem);

    // Empty when the folder is there; otherwise why not, for QSKIP.
    QString skipReason() const;
    QString path() const;
    QString filePath(const QString &name) const { return path() + u'/' + name; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FuseMount> m_mount;
};
