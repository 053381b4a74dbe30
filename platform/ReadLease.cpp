#include "platform/ReadLease.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/FolderListing.h"
#include "platform/QuietSignal.h"

namespace Platform {
namespace {

// Whether the descriptor's flags in an fdinfo file allow writing.
bool fdinfoWrites(const QByteArray &fdinfo)
{
    const int fd = ::open(fdinfo.constData(), O_RDONLY | O_CLOEXEC);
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
    Result<FolderListing> proc = FolderListing::openEncoded("/proc");
    if (!proc)
        return false;
    FolderEntry process;
    while (proc.value().next(process)) {
        if (!process.isFolder || process.name.front() < '1' || process.name.front() > '9')
            continue;
        const QByteArray pid = process.name.toByteArray();
        Result<FolderListing> opened = FolderListing::openEncoded("/proc/" + pid + "/fd");
        if (!opened)
            continue;
        FolderListing &fds = opened.value();
        FolderEntry entry;
        while (fds.next(entry)) {
            struct stat target {};
            // The link leads to the open file itself, whatever its path now.
            if (::fstatat(fds.descriptor(), entry.name.toByteArray().constData(), &target, 0) != 0
                || !sameFile(target, file))
                continue;
            if (fdinfoWrites("/proc/" + pid + "/fdinfo/" + entry.name.toByteArray()))
                return true;
        }
    }
    return false;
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
