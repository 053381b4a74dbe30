#include "platform/FileRename.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "platform/FolderListing.h"
#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace Platform {
namespace {

// Where the file system has neither a rename that refuses to replace nor
// hard links (FUSE FAT and exFAT): the new name is claimed with an empty
// file of our own, which O_EXCL refuses for a taken name (on a file system
// that ignores case also for a name differing only in case), and the plain
// rename then replaces that claim and nothing else. The claim is closed
// first: FUSE would keep a replaced file that is still open under a hidden
// name.
int renameOverClaim(int fromFolder, const char *from, int toFolder, const char *to)
{
    const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat claim {};
    const int described = ::fstat(fd, &claim) == 0 ? 0 : errno;
    ::close(fd);
    const auto isClaim = [&] {
        struct stat now {};
        return described == 0 && ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, claim)
            && S_ISREG(now.st_mode) && now.st_size == 0;
    };
    if (!isClaim()) {
        // Another program took the name in between; what is there now is
        // not ours to replace or remove.
        return described != 0 ? described : EEXIST;
    }
    if (::renameat(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    if (isClaim())
        ::unlinkat(toFolder, to, 0);
    return error;
}

int renameNoReplaceRaw(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    // No no-replace rename on this file system: a new link refuses an
    // existing name just the same.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0) {
        const int linkError = errno;
        // No hard links either (or none more for this file).
        if (linkError == EPERM || linkError == EMLINK || linkError == EOPNOTSUPP || linkError == ENOSYS)
            return renameOverClaim(fromFolder, from, toFolder, to);
        return linkError;
    }
    if (::unlinkat(fromFolder, from, 0) != 0) {
        const int unlinkError = errno;
        ::unlinkat(toFolder, to, 0);
        return unlinkError;
    }
    return 0;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/')
        && !name.contains(QChar(0));
}

struct Listed
{
    bool first = false;
    bool second = false;
};

// Which of two names the folder holds spelled exactly as given.
Listed listedExactly(const QString &folder, const QByteArray &first, const QByteArray &second)
{
    Listed listed;
    Result<FolderListing> listing = FolderListing::open(folder);
    if (!listing)
        return listed;
    FolderEntry entry;
    while (!(listed.first && listed.second) && listing.value().next(entry)) {
        listed.first = listed.first || entry.name == first;
        listed.second = listed.second || entry.name == second;
    }
    return listed;
}

// Whether two spellings of a name that differ in case only lead to one file.
// Most file systems give both the same inode; FUSE ones may number each
// spelling apart. There the folder decides: it lists the old spelling and
// not the new one, yet the new one leads to a file that looks the same.
bool oneFileUnderBoth(const QString &folder, const QString &oldName, const QString &newName)
{
    struct stat sa;
    struct stat sb;
    if (::lstat(QFile::encodeName(folder + oldName).constData(), &sa) != 0
        || ::lstat(QFile::encodeName(folder + newName).constData(), &sb) != 0)
        return false;
    if (sameFile(sa, sb))
        return true;
    const bool alike = sa.st_dev == sb.st_dev && sa.st_mode == sb.st_mode && sa.st_size == sb.st_size
        && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
    if (!alike)
        return false;
    const Listed listed = listedExactly(folder, QFile::encodeName(oldName), QFile::encodeName(newName));
    return listed.first && !listed.second;
}

// A case-only rename on a file system that ignores case finds the file
// itself under the new name; going through a spare name gets round that.
// Every step refuses to replace, so a clash at any point puts the file back.
Result<void> renameThroughSpareName(const QString &folder, const QString &from, const QString &to)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString spare =
            folder + u".sorvane-rename-"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
        const Result<void> away = renameNoReplace(from, spare);
        if (!away && away.error().code == EEXIST)
            continue;
        if (!away)
            return away;
        const Result<void> back = renameNoReplace(spare, to);
        if (!back) {
            static_cast<void>(renameNoReplace(spare, from));
            return systemError(back.error().code, from);
        }
        return {};
    }
    return systemError(EEXIST, from);
}

} // namespace

Result<void> renameNoReplaceAt(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to)
{
    if (const int error = renameNoReplaceRaw(fromFolder, from.constData(), toFolder, to.constData()))
        return systemError(error, QFile::decodeName(from));
    return {};
}

Result<void> renameNoReplace(const QString &from, const QString &to)
{
    if (from.contains(QChar(0)) || to.contains(QChar(0)))
        return systemError(EINVAL, from);
    return renameNoReplaceAt(AT_FDCWD, QFile::encodeName(from), AT_FDCWD, QFile::encodeName(to));
}

Result<void> renameInFolder(const QString &folder, const QString &oldName, const QString &newName)
{
    const QString from = folder + oldName;
    if (!folder.endsWith(u'/') || !isPlainName(newName) || !isPlainName(oldName))
        return systemError(EINVAL, from);
    const QString to = folder + newName;
    const Result<void> renamed = renameNoReplace(from, to);
    if (!renamed && renamed.error().code == EEXIST && newName != oldName
        && newName.compare(oldName, Qt::CaseInsensitive) == 0 && oneFileUnderBoth(folder, oldName, newName))
        return renameThroughSpareName(folder, from, to);
    return renamed;
}

} // namespace Platform
