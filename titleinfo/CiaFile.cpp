/*
 * Records each CIA read in the calling thread's innermost live ReadTrace; traces nest as a stack
 * linked through m_outer, so they must be destroyed in reverse order of creation.
 */
#include "titleinfo/CiaFile.h"

#include <utility>

#include "titleinfo/CiaReadTrace.h"

namespace TitleInfo {
namespace {

thread_local ReadTrace *t_trace = nullptr;

} // namespace

ReadTrace::ReadTrace() : m_outer(t_trace)
{
    t_trace = this;
}

ReadTrace::~ReadTrace()
{
    t_trace = m_outer;
}

quint64 ReadTrace::totalBytes() const
{
    quint64 total = 0;
    for (const ReadRange &range : m_ranges)
        total += quint64(range.length);
    return total;
}

void ReadTrace::note(quint64 offset, qsizetype length)
{
    // Only the innermost trace gets the range; outer traces see nothing while it lives.
    if (t_trace)
        t_trace->m_ranges.append({offset, length});
}

CiaFile::CiaFile(const QString &fileName)
{
    if (Platform::Result<Platform::RegularFile> opened = Platform::RegularFile::open(fileName))
        m_file = std::move(opened).value();
}

void CiaFile::readInto(quint64 offset, qsizetype length, char *out) const
{
    // The range is noted before reading, so even a read that fails and yields zeros is counted.
    ReadTrace::note(offset, length);
    m_file.readInto(offset, length, out);
}

} // namespace TitleInfo
