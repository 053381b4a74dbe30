#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace Platform {

RegularFile::RegularFile(const QString &fileName)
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
    m_status.size = quint64(info.st_size);
    m_status.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    m_status.modifiedNanoseconds = quint32(info.st_mtim.tv_nsec);
    m_status.ownerWritable = (info.st_mode & S_IWUSR) != 0;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RegularFile::readInto(quint64 offset, qsizetype length, char *out) const
{
    if (length <= 0)
        return;
    qsizetype done = 0;
    constexpr quint64 maxOffset = quint64(std::numeric_limits<off_t>::max());
    if (m_fd >= 0 && offset <= maxOffset - quint64(length)) {
        while (done < length) {
            const ssize_t got = ::pread(m_fd, out + done, size_t(length - done), off_t(offset + quint64(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
    }
    // Only the part the file did not deliver needs clearing.
    std::memset(out + done, 0, size_t(length - done));
}

} // namespace Platform
