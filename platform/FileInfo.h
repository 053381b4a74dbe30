#pragma once

#include <QDateTime>
#include <QString>

// What the program shows about a file: size, byte counts as text, time
// stamps and attribute letters, and the folders it keeps files in.
namespace Platform {

// The size in bytes; 0 when the file is not found. A symbolic link gives
// the size of its target.
quint64 fileSize(const QString &fileName);

// "1.50 KB" and so on, in powers of 1024: two decimals with the locale's
// decimal separator from 1024 bytes up, "<count> Byte(s)" below.
QString fileSizeBytesToStr(quint64 size);

enum FileTimeKind : int {
    FileTimeModified = 0,
    FileTimeCreated = 1, // birth time where the file system keeps it, else the change time
    FileTimeAccessed = 2,
};

// The zero date-time, 30 December 1899 00:00:00 local time.
QDateTime zeroDateTime();

// One of the file's time stamps in local time, milliseconds included; any
// other kind gives the modification time. The zero date-time when the file
// is not found.
QDateTime fileDateTime(const QString &fileName, int kind);

// "<DIR>" for a folder, then "R" when the owner may not write it, then "H"
// when its name starts with "."; empty when the file is not found.
QString fileAttributeLetters(const QString &fileName);

// Size, modification time and attribute letters of one file from a single
// look-up, for callers that show all three (the file list's loader). Each
// field is what the function of the same purpose above gives.
struct FileSummary
{
    quint64 size = 0;
    QDateTime modified;
    QString attributes;
};
FileSummary fileSummary(const QString &fileName);
// The same summary of a regular file from what the caller's own look-up of
// it found, sparing a second one.
FileSummary regularFileSummary(const QString &fileName, quint64 size, qint64 modifiedSeconds,
                               quint32 modifiedNanoseconds, bool ownerWritable);

// The temporary folder in its canonical form, ending in "/".
QString tempDir();

// The folder of the running program, ending in "/".
QString programDir();

} // namespace Platform
