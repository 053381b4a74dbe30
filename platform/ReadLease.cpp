#include "platform/ReadLease.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>

#include "platform/QuietSignal.h"

namespace Platform {

bool isOpenForWritingElsewhere(int fd)
{
    // A writer that opens the file while we hold its lease makes the kernel
    // signal us: SIGIO, whose default action ends the process. Made harmless
    // once for the process; where the program keeps SIGIO for itself, no
    // lease is taken and the file counts as free.
    static const bool signalHarmless = quietSignal(SIGIO);
    if (!signalHarmless)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return false;
    return errno == EAGAIN;
}

void releaseReadLease(int fd)
{
    static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK));
}

} // namespace Platform
