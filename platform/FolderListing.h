#pragma once

#include <memory>
#include <utility>

#include <sys/stat.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "platform/Result.h"

// Reading folders and telling what a path names, for the scans that gather
// the user's files.
namespace Platform {

enum class PathKind { Missing, Folder, Other };

// Whether two status records are of one file: the same device and inode.
inline bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What `path` names, links followed: a folder, anything else (a file, a
// device, a FIFO), or nothing (also a broken link, and a name with NUL).
PathKind pathKind(const QString &path);

// One entry of a folder: its name's bytes as the file system keeps them
// (valid until the next entry is read), and whether it is a folder, links
// followed (a broken link is not). Nothing is opened to tell, so a FIFO
// named like a file is only listed.
struct FolderEntry
{
    QByteArrayView name;
    bool isFolder = false;
};

// A folder open for reading its entries, in the order the file system
// lists them.
class FolderListing final
{
public:
    // Never blocks: a FIFO put in a folder's place fails instead. A folder
    // given as "" + "/" is the root.
    static Result<FolderListing> open(const QString &folder);
    // The same for a path in the file system's bytes, which need not be
    // valid in the locale's encoding (a link's target, say).
    static Result<FolderListing> openEncoded(const QByteArray &folder);

    FolderListing(FolderListing &&other) noexcept;
    FolderListing &operator=(FolderListing &&other) noexcept;
    ~FolderListing();

    // The folder's identity on the system (device and inode): the same for
    // every path that reaches it through links, so a scan can tell a folder
    // it has listed already.
    std::pair<quint64, quint64> id() const;

    // The open folder, for calls relative to it (openat, unlinkat, flock);
    // the listing keeps it and closes it.
    int descriptor() const;

    // The next entry besides "." and ".."; false after the last one, and
    // when the folder cannot be read any further.
    bool next(FolderEntry &entry);

private:
    struct Stream;
    explicit FolderListing(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> m_stream;
};

} // namespace Platform
