#include "platform/FileRename.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace Platform {
namespace {

int renameOrLink(int fromFolder, const char *from, int toFolder, const char *to)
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
        return linkError == EPERM || linkError == EMLINK || linkError == EOPNOTSUPP ? EOPNOTSUPP : linkError;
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

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa;
    struct stat sb;
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
    if (const int error = renameOrLink(fromFolder, from.constData(), toFolder, to.constData()))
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
        && newName.compare(oldName, Qt::CaseInsensitive) == 0 && sameFile(from, to))
        return renameThroughSpareName(folder, from, to);
    return renamed;
}

} // namespace Platform
