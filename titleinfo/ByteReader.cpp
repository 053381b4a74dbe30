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

bool ByteReader::readU16Le(quint16 &out)
{
    QByteArrayView bytes;
    if (!readBytes(2, bytes))
        return false;
    out = loadU16Le(bytes);
    return true;
}

bool ByteReader::readU32Le(quint32 &out)
{
    QByteArrayView bytes;
    if (!readBytes(4, bytes))
        return false;
    out = loadU32Le(bytes);
    return true;
}

bool ByteReader::readU64Le(quint64 &out)
{
    QByteArrayView bytes;
    if (!readBytes(8, bytes))
        return false;
    out = loadU64Le(bytes);
    return true;
}

} // namespace TitleInfo
