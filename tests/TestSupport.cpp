#include "TestSupport.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QStringList g_connectionWarnings;

void recordConnectionWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("QObject::connect")))
        g_connectionWarnings.append(message);
}

} // namespace

namespace TestSupport {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder, QDir::Filters kinds)
{
    return QDir(folder).entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray patternBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 17 + i / 509) & 0xFF);
    return bytes;
}

bool leasesGranted(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (granted)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return granted;
}

QString otherFileSystemBase(const QString &than)
{
    const QString shm = QStringLiteral("/dev/shm");
    struct stat a {};
    struct stat b {};
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable()
        || ::stat(QFile::encodeName(shm).constData(), &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0)
        return {};
    return a.st_dev != b.st_dev ? shm : QString();
}

QStringList connectionWarnings(const std::function<void()> &build)
{
    g_connectionWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConnectionWarning);
    build();
    qInstallMessageHandler(previous);
    return std::exchange(g_connectionWarnings, {});
}

QStringList treeListing(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(folder).relativeFilePath(path) + u'=' + QString::fromUtf8(readFile(path));
    }
    out.sort();
    return out;
}

} // namespace TestSupport
