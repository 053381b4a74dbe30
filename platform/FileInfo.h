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

// Size, modification time (local time, milliseconds included) and
// attribute letters of a regular file, from what the caller's own look-up
// of it found. The letters: "R" when the owner may not write the file,
// then "H" when its name starts with ".".
struct FileSummary
{
    quint64 size = 0;
    QDateTime modified;
    QString attributes;
};
FileSummary regularFileSummary(const QString &fileName, quint64 size, qint64 modifiedSeconds,
                               quint32 modifiedNanoseconds, bool ownerWritable);

// The folder of the running program, ending in "/".
QString programDir();

} // namespace Platform
