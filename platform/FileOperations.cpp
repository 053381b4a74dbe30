// GIO first: its headers name members "signals", which Qt's headers may define.
#include <gio/gio.h>

#include "platform/FileOperations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/FileRename.h"
#include "platform/FolderListing.h"
#include "platform/OnDemandLibrary.h"
#include "platform/ReadLease.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace Platform {

bool FileOperationResult::ok() const
{
    return std::all_of(items.cbegin(), items.cend(),
                       [](const FileOperationItem &item) { return item.outcome.ok(); });
}

QString numberedFileName(const QString &fileName, int number)
{
    if (number <= 1)
        return fileName;
    const QString mark = u" ("_s + QString::number(number) + u')';
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return fileName + mark;
    return fileName.left(dot) + mark + fileName.mid(dot);
}

namespace {

// Far more than any folder of real files holds; stops the search for a free
// name on a file system that answers "exists" to everything.
constexpr int MaxNameNumber = 10000;
constexpr size_t CopyChunk = 8 * 1024 * 1024;
constexpr size_t BufferSize = 1024 * 1024;
// What one call writes on a slow disk: FUSE takes 128 KiB per request, and
// fusefat writes 1 MiB in up to 0.3 s.
constexpr size_t SlowDiskChunk = 256 * 1024;

class Descriptor final
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the close's own error, which some network file
    // systems use to say that written data did not arrive.
    int close()
    {
        int error = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0 && errno != EINTR)
            error = errno;
        m_fd = -1;
        return error;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Bookkeeping shared by all files of one request.
class Transfer final
{
public:
    Transfer(quint64 total, const FileOperationProgress &progress)
        : m_total(total), m_progress(progress)
    {
    }

    // Counts bytes as handled; false once the caller has cancelled.
    bool advance(quint64 bytes)
    {
        m_done += bytes;
        if (m_progress && !m_cancelled && !m_progress(std::min(m_done, m_total), m_total))
            m_cancelled = true;
        return !m_cancelled;
    }
    // The caller's turn between steps that write nothing.
    bool poll() { return advance(0); }
    bool cancelled() const { return m_cancelled; }

    // Runs a call that can block for seconds (a flush to a slow disk, a
    // close that flushes on FUSE) on a thread of its own, while the caller
    // keeps getting its turns, so its window answers and a cancel is seen.
    // The call itself cannot be stopped: a cancel counts once it returned.
    template<typename Call>
    auto wait(Call call) -> decltype(call())
    {
        if (!m_progress)
            return call();
        auto outcome = std::async(std::launch::async, call);
        while (outcome.wait_for(PollInterval) != std::future_status::ready)
            poll();
        return outcome.get();
    }

    bool useCopyFileRange = true;
    // A target where holes are written out and data goes in small chunks
    // (see slowRemovableDisk).
    bool slowTarget = false;
    QByteArray buffer;

private:
    static constexpr std::chrono::milliseconds PollInterval{10};

    quint64 m_total;
    quint64 m_done = 0;
    const FileOperationProgress &m_progress;
    bool m_cancelled = false;
};

int writeAll(int out, const char *data, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(out, data, length, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        length -= size_t(written);
        offset += written;
    }
    return 0;
}

// Copies length bytes at offset from in to the same offset of out. The kernel
// copies where it can (and may share blocks); plain reads and writes serve
// where it cannot.
int copyRange(int in, int out, off_t offset, off_t length, Transfer &transfer)
{
    // On a slow disk a call writes at most one buffer, so the caller gets
    // its turn several times a second.
    const off_t largest = off_t(transfer.slowTarget ? SlowDiskChunk : CopyChunk);
    while (length > 0) {
        const size_t chunk = size_t(std::min<off_t>(length, largest));
        ssize_t copied;
        if (transfer.useCopyFileRange) {
            off_t inOffset = offset;
            off_t outOffset = offset;
            copied = ::copy_file_range(in, &inOffset, out, &outOffset, chunk, 0);
            if (copied == 0
                || (copied < 0
                    && (errno == EXDEV || errno == EINVAL || errno == ENOSYS
                        || errno == EOPNOTSUPP))) {
                // Not offered for this pair, or an early end that a plain
                // read must confirm.
                transfer.useCopyFileRange = false;
                continue;
            }
        } else {
            if (transfer.buffer.isEmpty())
                transfer.buffer.resize(qsizetype(BufferSize));
            copied = ::pread(in, transfer.buffer.data(),
                             std::min(chunk, size_t(transfer.buffer.size())), offset);
            if (copied == 0)
                return ENODATA; // the source shrank while it was copied
            if (copied > 0) {
                if (const int error = writeAll(out, transfer.buffer.constData(), size_t(copied), offset))
                    return error;
            }
        }
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        offset += copied;
        length -= copied;
        if (!transfer.advance(quint64(copied)))
            return ECANCELED;
    }
    return 0;
}

int writeZeros(int out, off_t offset, off_t length, Transfer &transfer)
{
    static const QByteArray zeros(qsizetype(SlowDiskChunk), '\0');
    while (length > 0) {
        const size_t chunk = size_t(std::min<off_t>(length, off_t(zeros.size())));
        if (const int error = writeAll(out, zeros.constData(), chunk, offset))
            return error;
        offset += off_t(chunk);
        length -= off_t(chunk);
        if (!transfer.advance(chunk))
            return ECANCELED;
    }
    return 0;
}

// A hole of the source before offset + length: left for the data written
// after it to open, or written out as zeros on a slow disk, where the file
// system would fill it itself inside one long write.
int copyHole(int out, off_t offset, off_t length, Transfer &transfer)
{
    if (transfer.slowTarget)
        return writeZeros(out, offset, length, transfer);
    return transfer.advance(quint64(length)) ? 0 : ECANCELED;
}

// The written data ends where the source's last data ends; only a source
// that ends in a hole leaves the copy short of its length. The length is
// set where that is cheap; FUSE FAT refuses ftruncate altogether but grows
// a file by writing, and a slow disk fills the hole inside one call: there
// the hole is written out as zeros.
int completeLength(int out, off_t size, Transfer &transfer)
{
    struct stat written {};
    if (::fstat(out, &written) != 0)
        return errno;
    if (written.st_size >= size)
        return 0;
    const off_t rest = size - written.st_size;
    if (!transfer.slowTarget) {
        if (::ftruncate(out, size) == 0)
            return transfer.advance(quint64(rest)) ? 0 : ECANCELED;
        if (!refusedByFileSystem(errno))
            return errno;
    }
    return writeZeros(out, written.st_size, rest, transfer);
}

// Copies in to out, skipping the holes of a sparse source where the target
// keeps them.
int copyData(int in, int out, off_t size, Transfer &transfer)
{
    off_t position = 0;
    while (position < size) {
        off_t data = ::lseek(in, position, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            data = position; // no hole information: copy everything
        } else {
            hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0)
                hole = size;
        }
        if (data >= size)
            break;
        hole = std::min(hole, size);
        if (const int error = copyHole(out, position, data - position, transfer))
            return error;
        if (const int error = copyRange(in, out, data, hole - data, transfer))
            return error;
        position = hole;
    }
    return completeLength(out, size, transfer);
}

// The error of a call that keeps the mode or the times, or 0 where the
// file system refuses to hold them (FUSE FAT has no chmod): the copy is
// whole without them, as a file manager's copy there is.
int unlessRefused(int result)
{
    if (result == 0 || refusedByFileSystem(errno))
        return 0;
    return errno;
}

// FAT and exFAT, in the kernel or through FUSE, and every FUSE file system:
// USB sticks and SD cards, where a hole left to the file system is filled
// inside one call and a large write blocks for long.
bool slowRemovableDisk(int dirFd)
{
    constexpr long FuseMagic = 0x65735546;
    constexpr long MsdosMagic = 0x4d44;
    constexpr long ExfatMagic = 0x2011BAB0;
    struct statfs disk {};
    if (::fstatfs(dirFd, &disk) != 0)
        return false;
    const long type = long(disk.f_type);
    return type == FuseMagic || type == MsdosMagic || type == ExfatMagic;
}

// A name no user takes for a CIA file and no one can plant a link under
// beforehand: hidden, random, and not ending in ".cia".
QByteArray temporaryName()
{
    return ".sorvane-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".part";
}

struct NewFile
{
    QByteArray name;
    int error = 0;
    struct stat written {};
};

void removeName(int dirFd, const QByteArray &name, Transfer &transfer)
{
    transfer.wait([&] { return ::unlinkat(dirFd, name.constData(), 0); });
}

// Copies the open regular file in (described by status) into a new file of
// the folder dirFd under a temporary name, so that whatever happens to the
// program no unfinished copy ever stands under a real name. The file is
// created exclusively, so no existing file is ever opened for writing, it
// is flushed to disk before it counts as done, and it is removed again when
// anything fails or the caller cancels. keepOwner: a move keeps the owner
// where the system allows.
NewFile copyToTemporary(int in, const struct stat &status, int dirFd, bool keepOwner, Transfer &transfer)
{
    NewFile result;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        result.name = temporaryName();
        fd = ::openat(dirFd, result.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    Descriptor out(fd);

    int error = copyData(in, out.get(), status.st_size, transfer);
    if (error == 0) {
        if (keepOwner && ::fchown(out.get(), status.st_uid, status.st_gid) != 0) {
            // Only the owner's privileges allow this; the file stays ours.
        }
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        error = unlessRefused(::fchmod(out.get(), status.st_mode & 0777));
        if (error == 0)
            error = unlessRefused(::futimens(out.get(), times));
    }
    if (error == 0 && !transfer.poll())
        error = ECANCELED;
    if (error == 0)
        error = transfer.wait([&out] { return ::fsync(out.get()) == 0 ? 0 : errno; });
    if (error == 0) {
        if (::fstat(out.get(), &result.written) != 0)
            error = errno;
        else if (result.written.st_size != status.st_size)
            error = EIO;
    }
    if (const int closeError = transfer.wait([&out] { return out.close(); }); error == 0)
        error = closeError;
    if (error == 0 && transfer.cancelled())
        error = ECANCELED;
    if (error != 0)
        removeName(dirFd, result.name, transfer);
    result.error = error;
    return result;
}

// Gives the finished temporary file its name: baseName or the first free
// numbered form of it, never replacing a file. The temporary file stays
// when this fails.
NewFile giveFinalName(int dirFd, const NewFile &temporary, const QString &baseName, const struct stat &source,
                      Transfer &transfer)
{
    return transfer.wait([&] {
        NewFile named{{}, EEXIST, temporary.written};
        for (int number = 1; number <= MaxNameNumber; ++number) {
            named.name = encoded(numberedFileName(baseName, number));
            const Result<void> renamed = renameNoReplaceAt(dirFd, temporary.name, dirFd, named.name);
            named.error = renamed ? 0 : renamed.error().code;
            if (named.error != EEXIST)
                break;
        }
        // FAT keeps the times in the folder entry, and FUSE FAT writes a new
        // entry with the time of the rename.
        struct stat now {};
        if (named.error == 0 && ::fstatat(dirFd, named.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_mtim.tv_sec != source.st_mtim.tv_sec) {
            const struct timespec times[2] = {source.st_atim, source.st_mtim};
            static_cast<void>(::utimensat(dirFd, named.name.constData(), times, AT_SYMLINK_NOFOLLOW));
        }
        return named;
    });
}

// Takes back a copy that has its final name, as long as that name is still
// our file.
void withdraw(int dirFd, const NewFile &file, Transfer &transfer)
{
    struct stat named {};
    if (::fstatat(dirFd, file.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(named, file.written))
        removeName(dirFd, file.name, transfer);
}

FileOperationItem failed(const QString &source, Error error)
{
    FileOperationItem item;
    item.source = source;
    item.outcome = std::move(error);
    return item;
}

FileOperationItem failed(const QString &source, int error)
{
    return failed(source, systemError(error, source));
}

// A refusal of the program's own, not the system's.
FileOperationItem failed(const QString &source, const QString &reason)
{
    return failed(source, Error{source, 0, reason});
}

FileOperationItem succeeded(const QString &source, const QString &target, bool sourceRemoved)
{
    FileOperationItem item;
    item.source = source;
    item.outcome = target;
    item.sourceRemoved = sourceRemoved;
    return item;
}

QString pathInFolder(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

bool sameContentState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

quint64 regularFileSize(const QString &path)
{
    struct stat status {};
    if (::stat(encoded(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return quint64(status.st_size);
}

// Opens a source for copying: only a regular file, never a FIFO or device.
Result<RegularFile> openSource(const QString &path, struct stat *status)
{
    Result<RegularFile> opened = RegularFile::open(path);
    if (opened && ::fstat(opened.value().descriptor(), status) != 0)
        return systemError(errno, path);
    return opened;
}

QString pathInFolder(const QString &folder, const QByteArray &name)
{
    return pathInFolder(folder, QFile::decodeName(name));
}

FileOperationItem copyOne(const QString &source, int dirFd, const QString &folder, Transfer &transfer)
{
    const QString name = QFileInfo(source).fileName();
    if (name.isEmpty())
        return failed(source, EINVAL);
    struct stat status {};
    const Result<RegularFile> in = openSource(source, &status);
    if (!in)
        return failed(source, in.error());
    const NewFile temporary = copyToTemporary(in.value().descriptor(), status, dirFd, false, transfer);
    if (temporary.error != 0)
        return failed(source, temporary.error);
    const NewFile file = giveFinalName(dirFd, temporary, name, status, transfer);
    if (file.error != 0) {
        removeName(dirFd, temporary.name, transfer);
        return failed(source, file.error);
    }
    return succeeded(source, pathInFolder(folder, file.name), false);
}

// Why a file that another program writes stays where it is.
const QString WrittenElsewhere = u"文件正被其他程序写入，已留在原处"_s;

// A move between file systems: a durable copy first, and the source goes
// only when the copy is complete, the source did not change meanwhile and
// no other program holds it open for writing. Until the source is gone a
// cancel takes the copy back.
FileOperationItem moveByCopy(const QString &source, int dirFd, const QString &folder,
                             const QString &name, Transfer &transfer)
{
    struct stat before {};
    Result<RegularFile> opened = openSource(source, &before);
    if (!opened)
        return failed(source, opened.error());
    const int in = opened.value().descriptor();
    // Unlinking a file that another program still writes would send its
    // later bytes into a file that no path names any more.
    if (transfer.wait([in] { return isOpenForWritingElsewhere(in); }))
        return failed(source, WrittenElsewhere);
    // A writer arriving during the copy is not kept waiting for us: its
    // writes show in the file's state, and its open is seen below.
    releaseReadLease(in);
    const NewFile temporary = copyToTemporary(in, before, dirFd, true, transfer);
    if (temporary.error != 0)
        return failed(source, temporary.error);
    const auto discard = [&](FileOperationItem item) {
        removeName(dirFd, temporary.name, transfer);
        return item;
    };

    const QByteArray sourcePath = encoded(source);
    struct stat after {};
    if (::fstat(in, &after) != 0 || !sameContentState(before, after))
        return discard(failed(source, u"移动期间文件被改动，已留在原处"_s));
    if (!transfer.poll())
        return discard(failed(source, ECANCELED));
    // Another program may have deleted or replaced the source meanwhile;
    // the copy is then all that is left of the file, so it stays, and the
    // path (if anything is there) is not touched.
    struct stat atPath {};
    const bool sourceGone = ::stat(sourcePath.constData(), &atPath) != 0 || !sameFile(after, atPath);
    const NewFile file = giveFinalName(dirFd, temporary, name, before, transfer);
    if (file.error != 0)
        return discard(failed(source, file.error));
    static_cast<void>(transfer.wait([dirFd] { return ::fsync(dirFd); }));
    if (sourceGone)
        return succeeded(source, pathInFolder(folder, file.name), true);

    const auto takeBack = [&](FileOperationItem item) {
        withdraw(dirFd, file, transfer);
        return item;
    };
    // Asked again last thing: a writer that opened the file during the copy
    // may not have written yet.
    if (transfer.wait([in] { return isOpenForWritingElsewhere(in); }))
        return takeBack(failed(source, WrittenElsewhere));
    if (!transfer.poll())
        return takeBack(failed(source, ECANCELED));
    const int error = transfer.wait([&sourcePath] { return ::unlink(sourcePath.constData()) == 0 ? 0 : errno; });
    if (error != 0 && error != ENOENT)
        return takeBack(failed(source, error));
    // The last close of an unlinked file frees its blocks, which takes a
    // large file's time.
    static_cast<void>(transfer.wait([fd = opened.value().release()] { return ::close(fd); }));
    return succeeded(source, pathInFolder(folder, file.name), true);
}

FileOperationItem moveOne(const QString &source, int dirFd, const struct stat &dirStatus,
                          const QString &folder, quint64 size, Transfer &transfer)
{
    const QFileInfo info(source);
    const QString name = info.fileName();
    if (name.isEmpty())
        return failed(source, EINVAL);
    const QByteArray sourcePath = encoded(source);
    struct stat status {};
    if (::lstat(sourcePath.constData(), &status) != 0)
        return failed(source, errno);
    if (S_ISDIR(status.st_mode))
        return failed(source, EISDIR);

    struct stat parent {};
    if (::stat(encoded(info.absolutePath()).constData(), &parent) == 0 && sameFile(parent, dirStatus)) {
        transfer.advance(size);
        return succeeded(source, source, false);
    }

    for (int number = 1; number <= MaxNameNumber; ++number) {
        const QString candidate = numberedFileName(name, number);
        const Result<void> renamed = renameNoReplaceAt(AT_FDCWD, sourcePath, dirFd, encoded(candidate));
        if (renamed) {
            transfer.advance(size);
            return succeeded(source, pathInFolder(folder, candidate), true);
        }
        const int error = renamed.error().code;
        if (error == EEXIST)
            continue;
        // Another file system, or one that refuses even a claim of the new
        // name: copy instead.
        if (error == EXDEV || error == EOPNOTSUPP)
            return moveByCopy(source, dirFd, folder, name, transfer);
        return failed(source, error);
    }
    return failed(source, EEXIST);
}

// GLib's own messages come in the system's language and repeat the path;
// the caller names the file already, so the reason is told by its code.
Error trashFailure(const QString &path, const GError *error)
{
    const Error refused{path, 0, u"回收站未能接收此文件"_s};
    // G_IO_ERROR by its name: GIO itself is only loaded on demand.
    if (error == nullptr || error->domain != g_quark_from_static_string("g-io-error-quark"))
        return refused;
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
        return systemError(ENOENT, path);
    case G_IO_ERROR_EXISTS:
        return systemError(EEXIST, path);
    case G_IO_ERROR_IS_DIRECTORY:
        return systemError(EISDIR, path);
    case G_IO_ERROR_NOT_DIRECTORY:
        return systemError(ENOTDIR, path);
    case G_IO_ERROR_NOT_EMPTY:
        return systemError(ENOTEMPTY, path);
    case G_IO_ERROR_FILENAME_TOO_LONG:
        return systemError(ENAMETOOLONG, path);
    case G_IO_ERROR_INVALID_FILENAME:
        return {path, 0, u"无效的文件名"_s};
    case G_IO_ERROR_TOO_MANY_LINKS:
        return systemError(ELOOP, path);
    case G_IO_ERROR_NO_SPACE:
        return systemError(ENOSPC, path);
    case G_IO_ERROR_PERMISSION_DENIED:
        return systemError(EACCES, path);
    case G_IO_ERROR_NOT_SUPPORTED:
        // System mounts (a tmpfs, /boot) and a file on another file system
        // than any trash it could reach.
        return {path, 0, u"此位置不支持回收站"_s};
    case G_IO_ERROR_CANCELLED:
        return systemError(ECANCELED, path);
    case G_IO_ERROR_READ_ONLY:
        return systemError(EROFS, path);
    case G_IO_ERROR_BUSY:
        return systemError(EBUSY, path);
    default:
        return refused;
    }
}

FileOperationResult transferToFolder(const QStringList &sources, const QString &targetFolder,
                                     const FileOperationProgress &progress, bool move)
{
    QList<quint64> sizes;
    sizes.reserve(sources.size());
    quint64 total = 0;
    for (const QString &source : sources) {
        sizes.append(regularFileSize(source));
        total += sizes.constLast();
    }
    Transfer transfer(total, progress);

    const Descriptor dir(::open(encoded(targetFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int folderError = dir.isValid() ? 0 : errno;
    struct stat dirStatus {};
    if (folderError == 0 && ::fstat(dir.get(), &dirStatus) != 0)
        folderError = errno;
    transfer.slowTarget = folderError == 0 && slowRemovableDisk(dir.get());

    FileOperationResult result;
    result.items.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString &source = sources.at(i);
        if (folderError != 0)
            result.items.append(failed(source, folderError));
        else if (transfer.cancelled())
            result.items.append(failed(source, ECANCELED));
        else if (move)
            result.items.append(moveOne(source, dir.get(), dirStatus, targetFolder, sizes.at(i), transfer));
        else
            result.items.append(copyOne(source, dir.get(), targetFolder, transfer));
    }
    return result;
}

} // namespace

FileOperationResult copyFilesToFolder(const QStringList &sources, const QString &targetFolder,
                                      const FileOperationProgress &progress)
{
    return transferToFolder(sources, targetFolder, progress, false);
}

FileOperationResult moveFilesToFolder(const QStringList &sources, const QString &targetFolder,
                                      const FileOperationProgress &progress)
{
    return transferToFolder(sources, targetFolder, progress, true);
}

namespace {

// GIO keeps its file name through all of GLib 2.
static_assert(GLIB_MAJOR_VERSION == 2, "this GIO header is not of libgio-2.0.so.0: check its soname and the name below");

// GIO and the libraries it pulls in are loaded on the first trashing, not at
// every start of the program.
struct Gio
{
    decltype(&::g_file_new_for_path) fileNewForPath;
    decltype(&::g_file_trash) fileTrash;
    decltype(&::g_object_unref) objectUnref;
    // GLib's, reached through GIO's dependencies: where the home trash is.
    decltype(&::g_get_user_data_dir) userDataDir;
};

Result<Gio> loadGio()
{
    static OnDemandLibrary library("libgio-2.0.so.0");
    if (const Result<void> &loaded = library.load(); !loaded)
        return Error{loaded.error().path, 0, u"无法加载回收站所需的系统库 %1（GIO）"_s.arg(loaded.error().path)};
    LibraryFunctions functions(library);
    const Gio gio{
        .fileNewForPath = SORVANE_LIBRARY_FUNCTION(functions, g_file_new_for_path),
        .fileTrash = SORVANE_LIBRARY_FUNCTION(functions, g_file_trash),
        .objectUnref = SORVANE_LIBRARY_FUNCTION(functions, g_object_unref),
        .userDataDir = SORVANE_LIBRARY_FUNCTION(functions, g_get_user_data_dir),
    };
    if (const Result<void> complete = functions.outcome(); !complete)
        return Error{complete.error().path, 0, u"系统库 %1（GIO）缺少回收站所需的函数"_s.arg(complete.error().path)};
    return gio;
}

const Result<Gio> &gio()
{
    static const Result<Gio> loaded = loadGio();
    return loaded;
}

// The name GLib gives the n-th file of one name in a trash: "game.cia",
// then "game.2.cia", "game.3.cia" (the number before the first dot).
QByteArray glibTrashName(const QByteArray &name, int number)
{
    if (number <= 1)
        return name;
    const qsizetype dot = name.indexOf('.');
    const QByteArray mark = '.' + QByteArray::number(number);
    if (dot < 0)
        return name + mark;
    return name.left(dot) + mark + name.mid(dot);
}

// The top folder of the file system that holds folder (a real path).
QByteArray mountTop(QByteArray folder, dev_t device)
{
    while (folder.size() > 1) {
        const qsizetype slash = folder.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : folder.left(slash);
        struct stat status {};
        if (::stat(parent.constData(), &status) != 0 || status.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// A file GLib has just moved into a trash: where it went, and the names
// its info file may give for where it came from.
struct TrashedFile
{
    QByteArray trashed;  // the file inside the trash's "files" folder
    QByteArray infoFile; // its ".trashinfo"
    QByteArray topFolder; // of a mount's trash, whose names are relative to it
    QByteArray realPath;  // the original path with its folder's links resolved
};

std::optional<TrashedFile> findTrashed(const QByteArray &path, const struct stat &before, const Gio &g)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    QByteArray folder = path.left(std::max<qsizetype>(slash, 1));
    if (char *real = ::realpath(folder.constData(), nullptr)) {
        folder = real;
        ::free(real);
    }
    const QByteArray realPath = (folder == "/" ? folder : folder + '/') + name;
    const QByteArray top = mountTop(folder, before.st_dev);
    const QByteArray topSlash = top == "/" ? top : top + '/';
    const QByteArray uid = QByteArray::number(::getuid());
    const struct {
        QByteArray trash;
        QByteArray top;
    } trashes[] = {
        {QByteArray(g.userDataDir()) + "/Trash", {}},
        {topSlash + ".Trash/" + uid, top},
        {topSlash + ".Trash-" + uid, top},
    };
    for (const auto &trash : trashes) {
        // GLib takes the first number whose info file is free, so the file is
        // under one of the numbers whose info file exists.
        for (int number = 1; number <= MaxNameNumber; ++number) {
            const QByteArray trashName = glibTrashName(name, number);
            const QByteArray info = trash.trash + "/info/" + trashName + ".trashinfo";
            struct stat status {};
            if (::lstat(info.constData(), &status) != 0)
                break;
            const QByteArray trashed = trash.trash + "/files/" + trashName;
            if (::lstat(trashed.constData(), &status) == 0 && sameFile(status, before))
                return TrashedFile{trashed, info, trash.top, realPath};
        }
    }
    return std::nullopt;
}

// Whether the info file is complete: it names where the file came from, the
// absolute name or (in a mount's trash) the name below the mount's top.
bool infoNamesOriginal(const TrashedFile &file, const QByteArray &path)
{
    const int fd = ::open(file.infoFile.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const Descriptor info(fd);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    const ssize_t got = ::read(info.get(), bytes.data(), size_t(bytes.size()));
    if (got <= 0)
        return false;
    bytes.truncate(got);
    bool header = false;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line == "[Trash Info]") {
            header = true;
            continue;
        }
        if (!header || !line.startsWith("Path="))
            continue;
        const QByteArray named = QByteArray::fromPercentEncoding(line.mid(5));
        if (named.startsWith('/'))
            return named == path || named == file.realPath;
        const QByteArray top = file.topFolder == "/" ? file.topFolder : file.topFolder + '/';
        return !file.topFolder.isEmpty() && top + named == file.realPath;
    }
    return false;
}

// Why an info file came out incomplete. GLib does not say; a full disk is
// the usual cause and is told as such.
Error incompleteInfo(const QString &path, const QByteArray &infoFile)
{
    struct statvfs disk {};
    const QByteArray folder = infoFile.left(infoFile.lastIndexOf('/'));
    if (::statvfs(folder.constData(), &disk) == 0
        && (disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0)))
        return systemError(ENOSPC, path);
    return {path, 0, u"回收站没能记下文件的原位置"_s};
}

// The trash took the file but its info file does not say where the file
// came from, so no file manager could restore it: the file goes back.
FileOperationItem undoIncompleteTrashing(const QString &path, const QByteArray &encodedPath,
                                         const TrashedFile &file)
{
    Error why = incompleteInfo(path, file.infoFile);
    const Result<void> back = renameNoReplaceAt(AT_FDCWD, file.trashed, AT_FDCWD, encodedPath);
    if (!back) {
        // Something took its place meanwhile: the file stays in the trash,
        // where its (incomplete) info file at least lists it.
        why.text += u"；文件未能放回原处（"_s + back.error().text + u"），现位于 "_s + QFile::decodeName(file.trashed);
        FileOperationItem item = failed(path, std::move(why));
        item.sourceRemoved = true;
        return item;
    }
    ::unlink(file.infoFile.constData());
    return failed(path, why);
}

} // namespace

FileOperationResult moveFilesToTrash(const QStringList &files)
{
    FileOperationResult result;
    result.items.reserve(files.size());
    const Result<Gio> &loaded = gio();
    for (const QString &path : files) {
        const QByteArray encodedPath = encoded(path);
        struct stat status {};
        if (::lstat(encodedPath.constData(), &status) != 0) {
            result.items.append(failed(path, errno));
            continue;
        }
        if (!loaded) {
            result.items.append(failed(path, loaded.error().text));
            continue;
        }
        const Gio &g = loaded.value();
        GFile *file = g.fileNewForPath(encodedPath.constData());
        GError *error = nullptr;
        if (!g.fileTrash(file, nullptr, &error)) {
            result.items.append(failed(path, trashFailure(path, error)));
        } else {
            // GLib reports success even when it could not write the info
            // file (a full disk): check it before the file counts as trashed.
            const std::optional<TrashedFile> trashed = findTrashed(encodedPath, status, g);
            if (trashed && !infoNamesOriginal(*trashed, encodedPath))
                result.items.append(undoIncompleteTrashing(path, encodedPath, *trashed));
            else
                result.items.append(succeeded(path, QString(), true));
        }
        g_clear_error(&error);
        g.objectUnref(file);
    }
    return result;
}

} // namespace Platform
