#pragma once

#include <QByteArrayView>
#include <QSysInfo>
#include <QtEndian>

namespace TitleInfo {

// Bounds-checked sequential reads from a byte block. A read that does not
// fit changes nothing and returns false, so a parser can never step outside
// the block it was given.
class ByteReader final
{
public:
    explicit ByteReader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    // Inline: a header parse makes dozens of these calls per file.
    bool seek(qsizetype position)
    {
        if (position < 0 || position > m_bytes.size())
            return false;
        m_pos = position;
        return true;
    }

    bool skip(qsizetype count)
    {
        if (count < 0 || count > remaining())
            return false;
        m_pos += count;
        return true;
    }

    bool readBytes(qsizetype count, QByteArrayView &out)
    {
        if (count < 0 || count > remaining())
            return false;
        out = m_bytes.sliced(m_pos, count);
        m_pos += count;
        return true;
    }

    bool readU32Le(quint32 &out) { return read<QSysInfo::LittleEndian>(out); }
    bool readU64Le(quint64 &out) { return read<QSysInfo::LittleEndian>(out); }
    // Four bytes in file order, the first one most significant.
    bool readU32Be(quint32 &out) { return read<QSysInfo::BigEndian>(out); }

private:
    template <QSysInfo::Endian Order, typename T>
    bool read(T &out)
    {
        QByteArrayView bytes;
        if (!readBytes(qsizetype(sizeof(T)), bytes))
            return false;
        out = Order == QSysInfo::BigEndian ? qFromBigEndian<T>(bytes.data()) : qFromLittleEndian<T>(bytes.data());
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

} // namespace TitleInfo
