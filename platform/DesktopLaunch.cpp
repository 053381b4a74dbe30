/*
 * Starts desktop helpers for a path: a terminal working in a folder, and the file manager asked to
 * show a file. terminalCommand only finds the program, from the given environment's TERMINAL and
 * PATH; startDetached turns that LaunchCommand into a detached QProcess. showInFileManager sends
 * the FileManager1 ShowItems call asynchronously and opens the folder URL instead when there is no
 * connected bus, no application object, or the call ends in an error.
 */
#include "platform/DesktopLaunch.h"

#include <cerrno>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/SystemErrorText.h"

#ifdef SORVANE_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#endif

using namespace Qt::Literals::StringLiterals;

namespace Platform {

LaunchCommand terminalCommand(const QString &folder, const QProcessEnvironment &environment)
{
    LaunchCommand command;
    const QString preferred = environment.value(u"TERMINAL"_s).trimmed();
    // Empty entries are dropped, so "/usr/bin::/bin" searches two folders and never the current
    // one.
    const QStringList searchPath = environment.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
    if (!preferred.isEmpty()) {
        const QFileInfo named(preferred);
        // A bare name such as "kitty" is searched in PATH; a name with a slash is a path, used
        // only when it is an executable file.
        if (!preferred.contains(u'/'))
            command.program = QStandardPaths::findExecutable(preferred, searchPath);
        else if (named.isFile() && named.isExecutable())
            command.program = named.absoluteFilePath();
    }
    // Also reached when TERMINAL is set but names nothing usable.
    if (command.program.isEmpty())
        command.program = QStandardPaths::findExecutable(u"x-terminal-emulator"_s, searchPath);
    // Left empty with the program, so a command that found nothing carries no folder either.
    if (!command.program.isEmpty())
        command.workingDirectory = folder;
    return command;
}

Result<void> startDetached(const LaunchCommand &command)
{
    if (command.program.isEmpty())
        return systemError(ENOENT);
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(command.workingDirectory);
    if (!process.startDetached())
        return Error{command.program, 0, process.errorString()};
    return {};
}

Result<void> openTerminal(const QString &folder)
{
    return startDetached(terminalCommand(folder));
}

QUrl fileManagerItemUrl(const QString &filePath)
{
    return QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
}

QUrl fileManagerFolderUrl(const QString &filePath)
{
    return QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
}

void showInFileManager(const QString &filePath, const QString &busAddress, const UrlOpener &openFolder)
{
    const QUrl folder = fileManagerFolderUrl(filePath);
    UrlOpener fallback = openFolder ? openFolder : UrlOpener([](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    });
#ifdef SORVANE_HAVE_QTDBUS
    QDBusConnection bus = busAddress.isEmpty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(busAddress, u"sorvane-file-manager-"_s + busAddress);
    // The watcher is parented to the application and its answer comes through the event loop, so
    // both need an application object.
    if (bus.isConnected() && QCoreApplication::instance()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
            u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        // ShowItems takes a list of URIs and a startup id: here the one fully encoded file URL and
        // an empty id.
        call << QStringList{fileManagerItemUrl(filePath).toString(QUrl::FullyEncoded)} << QString();
        // A file manager that is started on demand may take a while; the
        // window does not wait for it.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [watcher, folder, fallback] {
                             // A timeout after the 10000 ms or no service answering both arrive as
                             // an error and lead to the folder.
                             if (watcher->isError())
                                 fallback(folder);
                             // Deleted later, not at once, since the watcher is the sender of the
                             // signal being handled.
                             watcher->deleteLater();
                         });
        return;
    }
#else
    Q_UNUSED(busAddress);
#endif
    fallback(folder);
}

} // namespace Platform
