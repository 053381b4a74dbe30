/*
 * Out-of-line bodies of ByteReader's seek, skip and readBytes; each refuses a negative or too
 * large value and leaves the position unchanged.
 */
#include "titleinfo/ByteReader.h"

namespace TitleInfo {

bool ByteReader::seek(qsizetype position)
{
    if (position < 0 || position > m_bytes.size())
        return false;
    m_pos = position;
    return true;
}

bool ByteReader::skip(qsizetype count)
{
    if (count < 0 || count > remaining())
        return false;
    m_pos += count;
    return true;
}

bool ByteReader::readBytes(qsizetype count, QByteArrayView &out)
{
    if (count < 0 || count > remaining())
        return false;
    out = m_bytes.sliced(m_pos, count);
    m_pos += count;
    return true;
}

} // namespace TitleInfo
