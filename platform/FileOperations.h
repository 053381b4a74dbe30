#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/Result.h"

// Copying, moving and trashing the user's files on behalf of the file list.
// Nothing here ever replaces an existing file: a name already taken in the
// target folder gets a numbered form instead.
namespace Platform {

// What happened to one file of a request.
struct FileOperationItem
{
    QString source;
    // Where the file is now: the new file in the target folder; empty for
    // the trash (the trash names its own files). Or why it failed: the
    // error's text is the reason in the program's language without the path
    // (the caller names the file and the target folder itself). A full
    // target disk reads as the system's "no space" reason, whichever path
    // the write went to.
    Result<QString> outcome = QString();
    // The file no longer lives at source (moved or trashed), so whatever
    // shows it under that path is stale. False for copies, for failures and
    // for a move into the folder the file already is in, except for a file
    // the trash took but could not give back (see moveFilesToTrash).
    bool sourceRemoved = false;
};

struct FileOperationResult
{
    // One item per requested file, in the order of the request.
    QList<FileOperationItem> items;

    // Every file succeeded; an empty request succeeds.
    bool ok() const;
};

// Called while data is copied, with the bytes handled so far (holes written
// out as zeros count as they are written) and the total of the whole
// request; called also between the steps after the data and, at least every
// 10 ms, while a step that can block for long runs (the flush to disk, the
// close, the naming, the removal of a moved source), so a window that pumps
// its events here keeps answering. Returning false cancels: the file in
// progress is removed from the target (a moved file whose source is not yet
// removed is taken back from the target and stays) and the files not yet
// started fail. A call already under way is not interrupted; the cancel
// counts when it returns.
using FileOperationProgress = std::function<bool(quint64 done, quint64 total)>;

// The name a clashing file gets: "name (2).cia", "name (3).cia", ... The
// number goes before the last extension; a name that is only an extension
// (".hidden") gets it at the end. Number 1 gives the name unchanged.
QString numberedFileName(const QString &fileName, int number);

// Copies each file into targetFolder under its own name, or the first free
// numbered form of it. A copy is written under a hidden temporary name
// (".sorvane-" and random hex digits, ".part"), flushed to disk, and only
// then given its name, without replacing anything: a program killed at any
// moment leaves no partial file under a real name, at most a hidden
// temporary one. A copy keeps the source's permission bits (rwx for user,
// group and others) and modification time, as a file manager's copy does,
// where the target file system holds them (one that refuses them, as FUSE
// FAT does the mode, still gets the copy); a copy that fails midway (a
// write, its flush, its length) leaves no file behind. Symbolic links are
// followed; only regular files are opened. Sparse files stay sparse, except
// on FAT, exFAT and FUSE file systems, where holes are written out as zeros.
FileOperationResult copyFilesToFolder(const QStringList &sources, const QString &targetFolder,
                                      const FileOperationProgress &progress = {});

// Moves each file into targetFolder, named as copyFilesToFolder names it.
// Within one file system the file is renamed (never over an existing name);
// across file systems it is copied as copyFilesToFolder copies, checked,
// given its name, and only then the source is deleted. When another program deletes or replaces the
// source while it is copied, the complete copy is the only one left of the
// file: it stays, and the file counts as moved. A file that another program
// holds open for writing is not moved across file systems (its later writes
// would be lost): it stays, no copy is left, and it fails. A file already in
// targetFolder stays where and as it is and counts as moved in place.
FileOperationResult moveFilesToFolder(const QStringList &sources, const QString &targetFolder,
                                      const FileOperationProgress &progress = {});

// Moves each file to the desktop trash (freedesktop trash, through GIO as
// the desktop's file manager does: the home trash, created when missing, or
// the trash of the file's own mount, each with its info file). Nothing is
// ever deleted outright: a file the trash cannot take stays and fails, and
// so does a file whose info file came out without its original place (a
// full disk): it is put back where it was, or, when something took its
// place meanwhile, stays in the trash and fails with sourceRemoved set.
FileOperationResult moveFilesToTrash(const QStringList &files);

} // namespace Platform
