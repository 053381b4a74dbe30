#pragma once

#include <QByteArray>
#include <QString>

#include "platform/Result.h"

// Renaming a file without ever replacing another: what the batch rename, a
// move within one file system and putting a file back from the trash need.
namespace Platform {

// Renames `from` to `to`; whatever is at `to` stays, and the rename fails
// with EEXIST. Where the file system has no rename that refuses to replace,
// a hard link under the new name and the removal of the old name do the
// same; where it has no hard links either (FUSE FAT and exFAT), the new name
// is first claimed with an exclusively created empty file that the rename
// then replaces, and the claim goes again when the rename fails. A link is
// renamed itself, not followed. The error's path is `from`.
Result<void> renameNoReplace(const QString &from, const QString &to);

// The same between names relative to open folders (AT_FDCWD for the
// working folder), for callers that hold a folder open.
Result<void> renameNoReplaceAt(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to);

// Renames `folder` + `oldName` to `folder` + `newName` as above. `folder`
// ends in "/". A name that is empty, "." or "..", or holds "/" or NUL is
// refused with EINVAL, so the file never leaves its folder. A new name that
// differs only in letter case also works on file systems that ignore case,
// including those that give the two spellings different inode numbers.
Result<void> renameInFolder(const QString &folder, const QString &oldName, const QString &newName);

} // namespace Platform
