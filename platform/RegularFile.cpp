#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/SystemErrorText.h"

namespace Platform {
namespace {

int kindError(mode_t mode)
{
    if (S_ISDIR(mode))
        return EISDIR;
    return S_ISREG(mode) ? 0 : EINVAL;
}

} // namespace

Result<RegularFile> RegularFile::open(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        return systemError(ENOENT, fileName);
    // A NUL would cut the name short and name another file.
    if (path.contains('\0'))
        return systemError(EINVAL, fileName);
    // Look at the kind before opening: opening a device can have effects of
    // its own, and opening a FIFO for reading waits for a writer.
    struct stat named {};
    if (::stat(path.constData(), &named) != 0)
        return systemError(errno, fileName);
    if (const int error = kindError(named.st_mode))
        return systemError(error, fileName);
    // O_NONBLOCK keeps a FIFO swapped in after the look from blocking us;
    // what was opened is looked at again through its descriptor.
    RegularFile file;
    file.m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.m_fd < 0)
        return systemError(errno, fileName);
    struct stat opened {};
    if (::fstat(file.m_fd, &opened) != 0)
        return systemError(errno, fileName);
    if (const int error = kindError(opened.st_mode))
        return systemError(error, fileName);
    // A regular file never blocks anyway; whoever the descriptor goes to
    // finds it in the usual mode.
    ::fcntl(file.m_fd, F_SETFL, ::fcntl(file.m_fd, F_GETFL) & ~O_NONBLOCK);
    file.m_status.size = quint64(opened.st_size);
    file.m_status.modifiedSeconds = qint64(opened.st_mtim.tv_sec);
    file.m_status.modifiedNanoseconds = quint32(opened.st_mtim.tv_nsec);
    file.m_status.ownerWritable = (opened.st_mode & S_IWUSR) != 0;
    return file;
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_status(other.m_status)
{
}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_status = other.m_status;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RegularFile::release()
{
    return std::exchange(m_fd, -1);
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
