/*
 * Helpers the tests use to lay out files, check them afterwards and probe the machine they run on.
 * File helpers go through QFile and QDir. The lease probe, ForeignWriter and AsNobody call POSIX
 * directly. ForeignWriter keeps a forked child alive through a pipe for as long as the object
 * lives. connectionWarnings shares one file-level list with the message handler it installs, so it
 * empties that list before and after each capture.
 */
#include "TestSupport.h"

#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Filled only by recordConnectionWarning while connectionWarnings has it installed as the message
// handler.
QStringList g_connectionWarnings;

// Other messages are dropped rather than passed on, so nothing else is printed while the handler
// is installed.
void recordConnectionWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("QObject::connect")))
        g_connectionWarnings.append(message);
}

} // namespace

namespace TestSupport {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The result of mkpath is not checked; a folder that cannot be made shows up as the open below
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // False also for a short write, so a true result means every byte of `bytes` was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder, QDir::Filters kinds)
{
    // Hidden and system entries and the exclusion of "." and ".." are added to whatever kinds the
    // caller passes.
    return QDir(folder).entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray patternBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 17 + i / 509) & 0xFF);
    return bytes;
}

bool placeNonFile(QStringView kind, const QString &path)
{
    if (kind == u"folder")
        return QDir().mkdir(path);
    if (kind == u"fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == u"device")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return false;
}

bool leasesGranted(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lease is removed again straight away, so the probe leaves nothing held on the file.
    const bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (granted)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return granted;
}

ForeignWriter::ForeignWriter(const QString &path, unsigned uid)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    int hold[2];
    // If either pipe cannot be made, no child exists: m_pid stays -1 and isOpen() stays false.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only system calls from here on: this is a fork of a threaded process.
        ::close(ready[0]);
        ::close(hold[1]);
        char opened = '0';
        // A uid of 0 skips the switch. Groups and the gid are changed before the uid because, once
        // the uid is no longer root, those calls would fail.
        if (uid == 0 || (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0)) {
            // Changing the user makes the process undumpable, which would
            // hide its descriptors from its own user as well.
            ::prctl(PR_SET_DUMPABLE, 1);
            // The descriptor is never closed; it stays open until the child exits.
            if (::open(name.constData(), O_WRONLY | O_APPEND) >= 0)
                opened = '1';
        }
        // Tells the parent whether the open worked, then blocks on `hold` until the parent closes
        // its end in the destructor.
        static_cast<void>(::write(ready[1], &opened, 1));
        static_cast<void>(::read(hold[0], &opened, 1));
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    m_hold = hold[1];
    char opened = '0';
    // If the fork failed, m_pid is negative and the read is skipped, so m_open stays false.
    if (m_pid > 0 && ::read(ready[0], &opened, 1) == 1)
        m_open = opened == '1';
    ::close(ready[0]);
}

ForeignWriter::~ForeignWriter()
{
    // Closing the write end makes the child's read return 0, so the child exits; waitpid then
    // reaps it.
    if (m_hold >= 0)
        ::close(m_hold);
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
}

AsNobody::AsNobody()
{
    // The group is changed first because setegid needs root privilege, which is gone once the
    // effective uid is nobody.
    m_active = ::geteuid() == 0 && ::setegid(Uid) == 0 && ::seteuid(Uid) == 0;
}

AsNobody::~AsNobody()
{
    if (m_active) {
        // The order is the reverse of the constructor's: root's uid has to come back before the
        // group can be reset.
        static_cast<void>(::seteuid(0));
        static_cast<void>(::setegid(0));
    }
}

QString otherFileSystemBase(const QString &than)
{
    const QString shm = QStringLiteral("/dev/shm");
    struct stat a {};
    struct stat b {};
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable()
        || ::stat(QFile::encodeName(shm).constData(), &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0)
        return {};
    // Equal st_dev values mean both paths are on one file system, so the result is empty; so it is
    // when /dev/shm is missing, unwritable or cannot be stat'ed.
    return a.st_dev != b.st_dev ? shm : QString();
}

QStringList connectionWarnings(const std::function<void()> &build)
{
    g_connectionWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConnectionWarning);
    build();
    // The earlier handler is restored right after `build`, so messages after the call are handled
    // as before.
    qInstallMessageHandler(previous);
    // Leaves the shared list empty for the next capture.
    return std::exchange(g_connectionWarnings, {});
}

QStringList treeListing(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Unreadable files appear with the content "<missing>", which is what readFile returns for
        // them.
        out << QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(readFile(path));
    }
    // Sorting makes the listing independent of the order in which the iterator visits the files.
    out.sort();
    return out;
}

} // namespace TestSupport
