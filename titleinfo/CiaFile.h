#pragma once

#include <QString>

#include "platform/RegularFile.h"

namespace TitleInfo {

// The CIA file the reader reads: a regular file (Platform::RegularFile)
// whose every read is noted in the thread's ReadTrace.
class CiaFile final
{
public:
    explicit CiaFile(const QString &fileName);

    bool isOpen() const { return m_file.isOpen(); }
    int descriptor() const { return m_file.descriptor(); }
    // Meaningful only when the file is open.
    const Platform::RegularFileStatus &status() const { return m_file.status(); }

    // Fills `out` with exactly `length` bytes; whatever the file does not
    // deliver (past its end, an offset beyond any file size, a failed read)
    // reads as zero.
    void readInto(quint64 offset, qsizetype length, char *out) const;

private:
    Platform::RegularFile m_file;
};

} // namespace TitleInfo
