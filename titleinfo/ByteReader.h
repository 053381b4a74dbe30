#pragma once

#include <QByteArrayView>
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

    bool seek(qsizetype position);
    bool skip(qsizetype count);
    bool readBytes(qsizetype count, QByteArrayView &out);
    bool readU16Le(quint16 &out) { return readLe(out); }
    bool readU32Le(quint32 &out) { return readLe(out); }
    bool readU64Le(quint64 &out) { return readLe(out); }

private:
    template <typename T>
    bool readLe(T &out)
    {
        QByteArrayView bytes;
        if (!readBytes(qsizetype(sizeof(T)), bytes))
            return false;
        out = qFromLittleEndian<T>(bytes.data());
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

// Endian helpers on a view that the caller has checked to be long enough.
inline quint16 loadU16Le(QByteArrayView bytes) { return qFromLittleEndian<quint16>(bytes.data()); }
inline quint32 loadU32Le(QByteArrayView bytes) { return qFromLittleEndian<quint32>(bytes.data()); }
inline quint64 loadU64Le(QByteArrayView bytes) { return qFromLittleEndian<quint64>(bytes.data()); }

} // namespace TitleInfo
