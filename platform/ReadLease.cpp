#include "platform/ReadLease.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/QuietSignal.h"

namespace Platform {
namespace {

// Whether the descriptor's flags in an fdinfo file allow writing.
bool fdinfoWrites(int procFd, const QByteArray &fdinfo)
{
    const int fd = ::openat(procFd, fdinfo.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    const QByteArray info(text, got);
    const qsizetype at = info.indexOf("flags:");
    if (at < 0)
        return false;
    const long flags = std::strtol(info.constData() + at + 6, nullptr, 8);
    return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

// Looks through the open files of every process whose descriptors this
// user may see (the user's own; all of them for root): one that has the
// file open for writing. Other users' processes, and all but our own under
// hidepid, are not seen.
bool visibleWriter(const struct stat &file)
{
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return false;
    bool found = false;
    while (!found) {
        const dirent *process = ::readdir(proc);
        if (process == nullptr)
            break;
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        const QByteArray pid(process->d_name);
        const int procFd = ::openat(::dirfd(proc), pid.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (procFd < 0)
            continue;
        const int fdFolder = ::openat(procFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *fds = fdFolder >= 0 ? ::fdopendir(fdFolder) : nullptr;
        if (fds == nullptr && fdFolder >= 0)
            ::close(fdFolder);
        while (fds != nullptr && !found) {
            const dirent *entry = ::readdir(fds);
            if (entry == nullptr)
                break;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            struct stat opened {};
            // The link leads to the open file itself, whatever its path now.
            if (::fstatat(::dirfd(fds), entry->d_name, &opened, 0) != 0 || opened.st_dev != file.st_dev
                || opened.st_ino != file.st_ino)
                continue;
            found = fdinfoWrites(procFd, QByteArray("fdinfo/").append(entry->d_name));
        }
        if (fds != nullptr)
            ::closedir(fds);
        ::close(procFd);
    }
    ::closedir(proc);
    return found;
}

bool visibleWriterOf(int fd)
{
    struct stat file {};
    return ::fstat(fd, &file) == 0 && visibleWriter(file);
}

} // namespace

bool isOpenForWritingElsewhere(int fd)
{
    // A writer that opens the file while we hold its lease makes the kernel
    // signal us: SIGIO, whose default action ends the process. Made harmless
    // once for the process; where the program keeps SIGIO for itself, no
    // lease is taken.
    static const bool signalHarmless = quietSignal(SIGIO);
    if (signalHarmless && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return false;
    if (signalHarmless && errno == EAGAIN)
        return true;
    // No lease (not the file's owner, a file system without leases): the
    // writers the user can see are looked for instead.
    return visibleWriterOf(fd);
}

void releaseReadLease(int fd)
{
    static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK));
}

} // namespace Platform
