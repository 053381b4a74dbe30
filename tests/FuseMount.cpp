/*
 * Sets up the FAT or exFAT test mounts. mount() makes and formats an image file, puts the exFAT
 * image on a loop device, starts the FUSE daemon in the foreground under a watchdog, and polls the
 * mount table until the mount point appears. Each failing step records a skip reason through
 * fail(), and the constructor then calls unmount(), which stops the daemon, ends the watchdog,
 * lazily detaches any mount left and releases the loop device. When the destructor calls unmount()
 * again, it finds nothing left to undo. TestFolder picks either a plain temporary folder or one of
 * these mounts.
 */
#include "FuseMount.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// Timeouts in milliseconds: for each tool's start and run, for the mount to appear, and for a
// process to exit after a signal.
constexpr int ToolMs = 20000;
constexpr int MountMs = 10000;
constexpr int ExitMs = 5000;
// Far more than any test needs on a small image; a file system still busy
// then has stopped answering.
constexpr std::chrono::seconds AnswerBound{30};

// Searches PATH first, then the sbin folders, for tools kept outside a user's PATH.
QString findTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s}) : found;
}

struct ToolRun
{
    bool ok = false;
    QString output;
};

// Runs a tool to completion with stderr merged into the output, so failure messages carry what the
// tool printed. ok needs a normal exit with code 0. A tool that does not start or finish in time
// fails with the reason as its output, and a late one is killed first.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(ToolMs))
        return {false, process.errorString()};
    if (!process.waitForFinished(ToolMs)) {
        process.kill();
        process.waitForFinished(ExitMs);
        return {false, u"did not finish in time"_s};
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

// /proc/self/mountinfo writes blanks, tabs, newlines and backslashes of a
// mount point as octal escapes.
QByteArray unescapedMountPoint(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The escape needs three characters after the backslash: a\040b becomes "a b". A backslash
        // not followed by three octal digits is copied as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

// The fifth field of a mountinfo line is the mount point; an unreadable table reads as not
// mounted.
bool isMountPoint(const QString &path)
{
    QFile table(u"/proc/self/mountinfo"_s);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapedMountPoint(fields.at(4)) == wanted)
            return true;
    }
    return false;
}

// Returns the last 600 bytes of the daemon log with whitespace collapsed, so they fit into one
// skip message.
QString tail(const QString &path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    if (log.size() > 600)
        log.seek(log.size() - 600);
    return QString::fromLocal8Bit(log.readAll()).simplified();
}

} // namespace

// Kills the FUSE daemon when the test still holds its mount after the bound.
// Its FUSE device closes with it, which fails every call waiting on the file
// system (ENOTCONN) instead of leaving it blocked. The daemon is named by a
// pidfd, so a reused process number is never hit.
class FuseWatchdog final
{
public:
    explicit FuseWatchdog(qint64 pid)
        : m_pidfd(int(::syscall(SYS_pidfd_open, pid_t(pid), 0))), m_thread([this] { watch(); })
    {
    }
    // Setting the flag under the lock lets the waiting predicate see it, so the thread returns at
    // once instead of after the bound.
    ~FuseWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    FuseWatchdog(const FuseWatchdog &) = delete;
    FuseWatchdog &operator=(const FuseWatchdog &) = delete;

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        // wait_for returns true when stopped before the bound. Without a pidfd, because pidfd_open
        // returned -1, nothing can be killed.
        if (m_wake.wait_for(lock, AnswerBound, [this] { return m_stopped; }) || m_pidfd < 0)
            return;
        qWarning("FUSE file system still busy after %d s: killing its daemon", int(AnswerBound.count()));
        ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    }

    const int m_pidfd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread; // last: it starts once the rest is there
};

FuseMount::FuseMount(Kind kind) : m_kind(kind)
{
    // A failed mount can leave a daemon, loop device or mount point half set up; unmount() takes
    // them down while the skip reason stays.
    if (!mount())
        unmount();
}

FuseMount::~FuseMount()
{
    unmount();
}

QString FuseMount::path() const
{
    return m_mountPoint;
}

const char *FuseMount::name(Kind kind)
{
    return kind == Kind::Fat ? "FUSE FAT" : "FUSE exFAT";
}

bool FuseMount::fail(const QString &reason)
{
    // Returns false, so one statement both records the reason and leaves mount().
    m_skipReason = QString::fromLatin1(name(m_kind)) + u": "_s + reason;
    return false;
}

bool FuseMount::mount()
{
    if (!m_dir.isValid())
        return fail(u"no temporary folder"_s);
    if (::access("/dev/fuse", F_OK) != 0)
        return fail(u"this machine has no /dev/fuse"_s);
    const bool fat = m_kind == Kind::Fat;
    // exfat-fuse mounts block devices only, so its image goes on a loop
    // device, which only root may attach.
    if (!fat && ::geteuid() != 0)
        return fail(u"exfat-fuse needs the image on a loop device, which needs root"_s);
    // The order matters below: index 0 formats, 1 is the daemon, and 2 (exFAT only) attaches the
    // loop device.
    const QStringList tools = fat ? QStringList{u"mkfs.vfat"_s, u"fusefat"_s}
                                  : QStringList{u"mkfs.exfat"_s, u"mount.exfat-fuse"_s, u"losetup"_s};
    QStringList programs;
    for (const QString &tool : tools) {
        programs << findTool(tool);
        if (programs.constLast().isEmpty())
            return fail(tool + u" is not installed (scripts/install-deps.sh installs it)"_s);
    }

    const QString image = m_dir.filePath(u"image"_s);
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(FuseMount::ImageSize))
            return fail(u"cannot make the image file: "_s + file.errorString());
    }
    if (const ToolRun made = runTool(programs.at(0), {image}); !made.ok)
        return fail(tools.at(0) + u" failed: "_s + made.output);
    QString source = image;
    if (!fat) {
        // --show prints the device that --find picked; output not starting with /dev/ counts as a
        // failure.
        const ToolRun attached = runTool(programs.at(2), {u"--find"_s, u"--show"_s, image});
        if (!attached.ok || !attached.output.startsWith(u"/dev/"_s))
            return fail(u"losetup could not attach the image: "_s + attached.output);
        m_loopDevice = attached.output;
        source = m_loopDevice;
    }
    if (!QDir(m_dir.path()).mkdir(u"mnt"_s))
        return fail(u"cannot make the mount point"_s);
    // Resolved, so that it compares equal to the path the kernel writes in mountinfo.
    m_mountPoint = QDir(m_dir.filePath(u"mnt"_s)).canonicalPath();

    // In the foreground, so the daemon is ours to stop; exfat-fuse knows no
    // other way to stay there than its debug output.
    const QString log = m_dir.filePath(u"daemon.log"_s);
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setStandardOutputFile(log);
    m_daemon->setStandardInputFile(QProcess::nullDevice());
    m_daemon->start(programs.at(1), fat ? QStringList{u"-f"_s, u"-o"_s, u"rw+"_s, source, m_mountPoint}
                                        : QStringList{u"-d"_s, source, m_mountPoint});
    if (!m_daemon->waitForStarted(ToolMs))
        return fail(tools.at(1) + u" did not start: "_s + m_daemon->errorString());
    // The watchdog's bound starts now and covers the whole time the test holds the mount.
    m_watchdog = std::make_unique<FuseWatchdog>(m_daemon->processId());

    const QDeadlineTimer deadline(MountMs);
    // waitForFinished(10) doubles as a 10 ms pause between polls, and a daemon that exits
    // meanwhile has given up on the mount.
    while (!isMountPoint(m_mountPoint)) {
        if (m_daemon->waitForFinished(10))
            return fail(tools.at(1) + u" did not mount the image: "_s + tail(log));
        if (deadline.hasExpired())
            return fail(tools.at(1) + u" did not mount the image in time: "_s + tail(log));
    }
    m_mounted = true;
    if (!m_loopDevice.isEmpty()) {
        // Detaching a device in use only marks it: it goes with the unmount.
        runTool(programs.at(2), {u"--detach"_s, m_loopDevice});
        // Cleared so that unmount() does not detach it a second time.
        m_loopDevice.clear();
    }
    return true;
}

void FuseMount::unmount()
{
    if (m_daemon) {
        // Its own unmount on the way out; a daemon that hangs is killed,
        // which aborts its connection.
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(ExitMs)) {
            m_daemon->kill();
            m_daemon->waitForFinished(ExitMs);
        }
    }
    // Ended once the daemon has exited or been killed, so it no longer has anything to signal.
    m_watchdog.reset();
    if (!m_mountPoint.isEmpty() && isMountPoint(m_mountPoint)) {
        // Lazy: a mount that still fails to answer cannot block this.
        if (::geteuid() != 0 || ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH) != 0)
            runTool(findTool(u"fusermount"_s), {u"-u"_s, u"-z"_s, m_mountPoint});
    }
    if (!m_loopDevice.isEmpty())
        runTool(findTool(u"losetup"_s), {u"--detach"_s, m_loopDevice});
    // Cleared along with the daemon and the flag, so a second call finds nothing to undo.
    m_loopDevice.clear();
    m_daemon.reset();
    m_mounted = false;
}

TestFolder::TestFolder(TestFileSystem fileSystem)
{
    // The mount happens here; a failure is reported through skipReason(), not thrown.
    if (fileSystem != TestFileSystem::Temporary)
        m_mount = std::make_unique<FuseMount>(fileSystem == TestFileSystem::FuseFat ? FuseMount::Kind::Fat
                                                                                   : FuseMount::Kind::Exfat);
}

const QList<TestFileSystem> &TestFolder::all()
{
    static const QList<TestFileSystem> fileSystems{TestFileSystem::Temporary, TestFileSystem::FuseFat,
                                                   TestFileSystem::FuseExfat};
    return fileSystems;
}

const char *TestFolder::name(TestFileSystem fileSystem)
{
    switch (fileSystem) {
    case TestFileSystem::FuseFat:
        return FuseMount::name(FuseMount::Kind::Fat);
    case TestFileSystem::FuseExfat:
        return FuseMount::name(FuseMount::Kind::Exfat);
    case TestFileSystem::Temporary:
        break;
    }
    return "temporary folder";
}

QString TestFolder::skipReason() const
{
    if (m_mount)
        return m_mount->skipReason();
    // A FUSE folder's reason comes from its mount; a temporary folder fails only when
    // QTemporaryDir could not make its folder.
    return m_dir.isValid() ? QString() : u"no temporary folder"_s;
}

QString TestFolder::path() const
{
    // A mount that failed before its mount point was made gives an empty path, so callers check
    // skipReason() first.
    return m_mount ? m_mount->path() : m_dir.path();
}
