/*
 * Opens folders without blocking, lists their entries and tells what a path names. open rejects a
 * NUL and encodes the name; openEncoded opens a descriptor with O_DIRECTORY, takes the folder's
 * device and inode from it, and hands it to a directory stream that Stream owns and closes. next
 * reads that stream, skipping "." and "..", and asks the file system directly only when the
 * entry's type does not settle it.
 */
#include "platform/FolderListing.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/SystemErrorText.h"

namespace Platform {

struct FolderListing::Stream
{
    DIR *dir = nullptr;
    std::pair<quint64, quint64> id;

    ~Stream()
    {
        if (dir != nullptr)
            ::closedir(dir);
    }
};

PathKind pathKind(const QString &path)
{
    if (path.contains(QChar(0)))
        return PathKind::Missing;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

Result<FolderListing> FolderListing::open(const QString &folder)
{
    if (folder.contains(QChar(0)))
        return systemError(EINVAL, folder);
    return openEncoded(QFile::encodeName(folder));
}

Result<FolderListing> FolderListing::openEncoded(const QByteArray &folder)
{
    if (folder.contains('\0'))
        return systemError(EINVAL, QFile::decodeName(folder));
    // O_DIRECTORY: a FIFO in a folder's place fails here instead of blocking.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Before fdopendir succeeds nothing owns fd, so each early failure closes it here; afterwards
    // closedir in ~Stream closes it.
    const auto fail = [&folder, fd](int error) {
        if (fd >= 0)
            ::close(fd);
        return systemError(error, QFile::decodeName(folder));
    };
    if (fd < 0)
        return fail(errno);
    struct stat self;
    // Taken from the open descriptor, so id describes the folder actually opened even if the path
    // is changed afterwards.
    if (::fstat(fd, &self) != 0)
        return fail(errno);
    auto stream = std::make_unique<Stream>();
    stream->dir = ::fdopendir(fd);
    if (stream->dir == nullptr)
        return fail(errno);
    stream->id = {quint64(self.st_dev), quint64(self.st_ino)};
    return FolderListing(std::move(stream));
}

FolderListing::FolderListing(std::unique_ptr<Stream> stream)
    : m_stream(std::move(stream))
{
}

FolderListing::FolderListing(FolderListing &&other) noexcept = default;
FolderListing &FolderListing::operator=(FolderListing &&other) noexcept = default;
FolderListing::~FolderListing() = default;

std::pair<quint64, quint64> FolderListing::id() const
{
    return m_stream->id;
}

int FolderListing::descriptor() const
{
    return ::dirfd(m_stream->dir);
}

bool FolderListing::next(FolderEntry &entry)
{
    while (const dirent *found = ::readdir(m_stream->dir)) {
        const char *name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entry.name = QByteArrayView(name);
        entry.isFolder = found->d_type == DT_DIR;
        // A link, or a file system that leaves the type unknown, needs fstatat; its flag 0 follows
        // links, and a failure such as a broken link leaves isFolder false.
        if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
            struct stat st;
            entry.isFolder = ::fstatat(::dirfd(m_stream->dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        return true;
    }
    return false;
}

} // namespace Platform
