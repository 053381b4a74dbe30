#pragma once

#include <QString>

#include "platform/Result.h"

// Opening a file a user or a peer names without the surprises other kinds
// of file bring: the CIA reader, the settings file and the file server's
// replies all open their files through this.
namespace Platform {

// What the opened descriptor says of its file.
struct RegularFileStatus
{
    quint64 size = 0;
    qint64 modifiedSeconds = 0; // since the Unix epoch
    quint32 modifiedNanoseconds = 0;
    bool ownerWritable = false;
};

// Read-only access to one regular file. Only regular files are opened, so a
// FIFO, a device node or a folder is never read from.
class RegularFile final
{
public:
    // Links are followed. Never blocks, and never opens another kind of
    // file: a folder fails with EISDIR, a FIFO, device or socket with
    // EINVAL, also one put in the file's place between the look and the
    // open; a name that does not exist with the system's code (ENOENT,
    // ENOTDIR, ...). The descriptor is an ordinary blocking one.
    static Result<RegularFile> open(const QString &fileName);

    RegularFile() = default; // not open
    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    ~RegularFile();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Meaningful only when the file is open.
    const RegularFileStatus &status() const { return m_status; }

    // Hands the descriptor to the caller, who closes it; this is then no
    // longer open. -1 when it was not open.
    int release();

    // Fills `out` with exactly `length` bytes; whatever the file does not
    // deliver (past its end, an offset beyond any file size, a failed read)
    // reads as zero.
    void readInto(quint64 offset, qsizetype length, char *out) const;

private:
    int m_fd = -1;
    RegularFileStatus m_status;
};

} // namespace Platform
