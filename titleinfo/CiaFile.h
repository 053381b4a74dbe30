#pragma once

#include <QString>

namespace TitleInfo {

// What the kind check found about the file just before it was opened.
struct CiaFileStatus
{
    quint64 size = 0;
    qint64 modifiedSeconds = 0; // since the Unix epoch
    quint32 modifiedNanoseconds = 0;
    bool ownerWritable = false;
};

// Read-only access to one CIA file. Only regular files are opened, so a
// FIFO, a device node or a folder with a ".cia" name is never read from.
class CiaFile final
{
public:
    explicit CiaFile(const QString &fileName);
    ~CiaFile();
    CiaFile(const CiaFile &) = delete;
    CiaFile &operator=(const CiaFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Meaningful only when the file is open.
    const CiaFileStatus &status() const { return m_status; }

    // Fills `out` with exactly `length` bytes; whatever the file does not
    // deliver (past its end, an offset beyond any file size, a failed read)
    // reads as zero.
    void readInto(quint64 offset, qsizetype length, char *out) const;

private:
    int m_fd = -1;
    CiaFileStatus m_status;
};

} // namespace TitleInfo
