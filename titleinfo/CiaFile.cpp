#include "titleinfo/CiaFile.h"

#include <cerrno>
#include <csignal>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "titleinfo/CiaReadTrace.h"

namespace TitleInfo {
namespace {

thread_local ReadTrace *t_trace = nullptr;

} // namespace

ReadTrace::ReadTrace() : m_outer(t_trace)
{
    t_trace = this;
}

ReadTrace::~ReadTrace()
{
    t_trace = m_outer;
}

quint64 ReadTrace::totalBytes() const
{
    quint64 total = 0;
    for (const ReadRange &range : m_ranges)
        total += quint64(range.length);
    return total;
}

void ReadTrace::note(quint64 offset, qsizetype length)
{
    if (t_trace)
        t_trace->m_ranges.append({offset, length});
}

CiaFile::CiaFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // A NUL would cut the name short and name another file.
    if (path.isEmpty() || path.contains('\0'))
        return;
    // Check the kind before opening: opening a device can have effects of
    // its own, and opening a FIFO for reading waits for a writer.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // O_NONBLOCK keeps a FIFO swapped in after the check from blocking us.
    m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

CiaFile::~CiaFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray CiaFile::readAt(quint64 offset, qsizetype length) const
{
    QByteArray out(length, '\0');
    ReadTrace::note(offset, length);
    constexpr quint64 maxOffset = quint64(std::numeric_limits<off_t>::max());
    if (m_fd < 0 || length <= 0 || offset > maxOffset - quint64(length))
        return out;
    qsizetype done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_fd, out.data() + done, size_t(length - done),
                                    off_t(offset + quint64(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return out;
}

bool isOpenForWritingElsewhere(int fd)
{
    // Should a writer open the file while the lease is held, the kernel
    // signals the lease holder; SIGURG is ignored by default, unlike SIGIO.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    // The lease stays until the descriptor closes: while the headers are
    // read, a writer's open waits for us, much as a share mode that denies
    // writing would keep it out.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return false;
    return errno == EAGAIN;
}

} // namespace TitleInfo
