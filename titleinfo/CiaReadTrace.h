#pragma once

#include <QList>
#include <QtGlobal>

namespace TitleInfo {

struct ReadRange
{
    quint64 offset = 0;
    qsizetype length = 0;
};

// While one of these lives on a thread, every read the CIA reader asks for
// on that thread is noted in it. Lets tests prove how little is read and
// lets the benchmark replay the same ranges.
class ReadTrace final
{
public:
    ReadTrace();
    ~ReadTrace();
    ReadTrace(const ReadTrace &) = delete;
    ReadTrace &operator=(const ReadTrace &) = delete;

    const QList<ReadRange> &ranges() const { return m_ranges; }
    quint64 totalBytes() const;
    void clear() { m_ranges.clear(); }

    static void note(quint64 offset, qsizetype length);

private:
    QList<ReadRange> m_ranges;
    ReadTrace *m_outer = nullptr;
};

} // namespace TitleInfo
