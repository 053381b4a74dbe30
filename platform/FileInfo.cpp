#include "platform/FileInfo.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace Platform {
namespace {

QDateTime toLocal(qint64 seconds, quint32 nanoseconds)
{
    // Through the time zone database rather than Qt::LocalTime, which asks
    // the C library (and with it the file system) again for every stamp.
    static const QTimeZone local = QTimeZone::systemTimeZone();
    const qint64 ms = seconds * 1000 + qint64(nanoseconds / 1000000);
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
    // A NUL would cut the name short and name another file.
    if (fileName.isEmpty() || fileName.contains(QChar(u'\0')))
        return 0;
    struct stat st {};
    // A folder's own size says nothing about its contents; show none.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return quint64(st.st_size);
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

FileSummary regularFileSummary(const QString &fileName, quint64 size, qint64 modifiedSeconds,
                               quint32 modifiedNanoseconds, bool ownerWritable)
{
    FileSummary summary;
    summary.size = size;
    summary.modified = toLocal(modifiedSeconds, modifiedNanoseconds);
    if (!ownerWritable)
        summary.attributes += u'R';
    if (QStringView(fileName).sliced(fileName.lastIndexOf(u'/') + 1).startsWith(u'.'))
        summary.attributes += u'H';
    return summary;
}

QString programDir()
{
    if (QCoreApplication::instance())
        return withTrailingSlash(QCoreApplication::applicationDirPath());
    return withTrailingSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

} // namespace Platform
