#pragma once

#include <QByteArray>
#include <QString>

namespace TitleInfo {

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

    // Exactly `length` bytes; whatever the file does not deliver (past its
    // end, an offset beyond any file size, a failed read) reads as zero.
    QByteArray readAt(quint64 offset, qsizetype length) const;

private:
    int m_fd = -1;
};

// True when another process has the open file open for writing. Uses a
// read lease, which the kernel grants only while no one writes the file,
// and keeps it until the descriptor is closed. Where leases are not
// allowed (not the owner, file system without them) the file counts as
// free.
bool isOpenForWritingElsewhere(int fd);

} // namespace TitleInfo
