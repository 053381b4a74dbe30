#include "platform/FileInfo.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace Platform {
namespace {

struct FileStat
{
    quint64 size = 0;
    bool isDir = false;
    bool ownerWritable = false;
    struct statx_timestamp modified {};
    struct statx_timestamp accessed {};
    struct statx_timestamp changed {};
    struct statx_timestamp born {};
    bool hasBirth = false;
};

statx_timestamp fromTimeValue(const struct timespec &ts)
{
    statx_timestamp out{};
    out.tv_sec = ts.tv_sec;
    out.tv_nsec = quint32(ts.tv_nsec);
    return out;
}

std::optional<FileStat> statFile(const QString &fileName)
{
    // A NUL would cut the name short and name another file.
    if (fileName.isEmpty() || fileName.contains(QChar(u'\0')))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(fileName);
    FileStat out;
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        out.size = sx.stx_size;
        out.isDir = S_ISDIR(sx.stx_mode);
        out.ownerWritable = (sx.stx_mode & S_IWUSR) != 0;
        out.modified = sx.stx_mtime;
        out.accessed = sx.stx_atime;
        out.changed = sx.stx_ctime;
        out.born = sx.stx_btime;
        out.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
        return out;
    }
    if (errno != ENOSYS)
        return std::nullopt;
    // Kernels or sandboxes without statx.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    out.size = quint64(st.st_size);
    out.isDir = S_ISDIR(st.st_mode);
    out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    out.modified = fromTimeValue(st.st_mtim);
    out.accessed = fromTimeValue(st.st_atim);
    out.changed = fromTimeValue(st.st_ctim);
    return out;
}

QDateTime toLocal(const statx_timestamp &ts)
{
    // Through the time zone database rather than Qt::LocalTime, which asks
    // the C library (and with it the file system) again for every stamp.
    static const QTimeZone local = QTimeZone::systemTimeZone();
    const qint64 ms = qint64(ts.tv_sec) * 1000 + qint64(ts.tv_nsec / 1000000);
    // Without a time zone database the C library's local time still works.
    if (!local.isValid())
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(ms, local);
}

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

quint64 fileSize(const QString &fileName)
{
    const std::optional<FileStat> st = statFile(fileName);
    // A folder's own size says nothing about its contents; show none.
    if (!st || st->isDir)
        return 0;
    return st->size;
}

QString fileSizeBytesToStr(quint64 size)
{
    struct Unit
    {
        quint64 bytes;
        const char16_t *name;
    };
    static constexpr Unit units[] = {
        {quint64(1) << 40, u" TB"},
        {quint64(1) << 30, u" GB"},
        {quint64(1) << 20, u" MB"},
        {quint64(1) << 10, u" KB"},
    };
    for (const Unit &unit : units) {
        if (size >= unit.bytes) {
            QString number = QString::number(double(size) / double(unit.bytes), 'f', 2);
            number.replace(u'.', QLocale().decimalPoint());
            return number + QStringView(unit.name);
        }
    }
    return QString::number(size) + u" Byte(s)";
}

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
}

QDateTime fileDateTime(const QString &fileName, int kind)
{
    const std::optional<FileStat> st = statFile(fileName);
    if (!st)
        return zeroDateTime();
    switch (kind) {
    case FileTimeCreated:
        return toLocal(st->hasBirth ? st->born : st->changed);
    case FileTimeAccessed:
        return toLocal(st->accessed);
    default:
        return toLocal(st->modified);
    }
}

static QString attributeLetters(const QString &fileName, const FileStat &st)
{
    QStringView name(fileName);
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.sliced(name.lastIndexOf(u'/') + 1);

    QString letters;
    if (st.isDir)
        letters += u"<DIR>";
    if (!st.ownerWritable)
        letters += u'R';
    if (name.startsWith(u'.'))
        letters += u'H';
    return letters;
}

QString fileAttributeLetters(const QString &fileName)
{
    const std::optional<FileStat> st = statFile(fileName);
    return st ? attributeLetters(fileName, *st) : QString();
}

FileSummary fileSummary(const QString &fileName)
{
    FileSummary summary;
    const std::optional<FileStat> st = statFile(fileName);
    if (!st) {
        summary.modified = zeroDateTime();
        return summary;
    }
    summary.size = st->isDir ? 0 : st->size;
    summary.modified = toLocal(st->modified);
    summary.attributes = attributeLetters(fileName, *st);
    return summary;
}

FileSummary regularFileSummary(const QString &fileName, quint64 size, qint64 modifiedSeconds,
                               quint32 modifiedNanoseconds, bool ownerWritable)
{
    FileStat st;
    st.size = size;
    st.ownerWritable = ownerWritable;
    st.modified.tv_sec = modifiedSeconds;
    st.modified.tv_nsec = modifiedNanoseconds;
    FileSummary summary;
    summary.size = size;
    summary.modified = toLocal(st.modified);
    summary.attributes = attributeLetters(fileName, st);
    return summary;
}

QString tempDir()
{
    const QString temp = QDir::tempPath();
    const QString canonical = QFileInfo(temp).canonicalFilePath();
    return withTrailingSlash(canonical.isEmpty() ? temp : canonical);
}

QString programDir()
{
    if (QCoreApplication::instance())
        return withTrailingSlash(QCoreApplication::applicationDirPath());
    return withTrailingSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

} // namespace Platform
