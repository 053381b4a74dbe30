#pragma once

#include <QString>

// Reading a file the user named without the surprises other kinds of file
// bring: the CIA reader takes its bytes through this.
namespace Platform {

// What the kind check found about the file just before it was opened.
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
    explicit RegularFile(const QString &fileName);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Meaningful only when the file is open.
    const RegularFileStatus &status() const { return m_status; }

    // Fills `out` with exactly `length` bytes; whatever the file does not
    // deliver (past its end, an offset beyond any file size, a failed read)
    // reads as zero.
    void readInto(quint64 offset, qsizetype length, char *out) const;

private:
    int m_fd = -1;
    RegularFileStatus m_status;
};

} // namespace Platform
