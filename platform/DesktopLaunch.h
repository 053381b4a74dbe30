#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "platform/Result.h"

// Showing a file in the desktop's file manager and opening a terminal in a
// folder. Paths are only ever passed as separate arguments, URLs or the
// working directory, never through a shell.
namespace Platform {

// A program to start, as it would be started.
struct LaunchCommand
{
    QString program; // absolute; empty when there is nothing to start
    QStringList arguments;
    QString workingDirectory;
};

// The user's terminal opened in folder: the program named by $TERMINAL when
// that is found, else x-terminal-emulator. The folder is the terminal's
// working directory and appears in no argument.
LaunchCommand terminalCommand(const QString &folder,
                              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Starts the command without waiting for it. An empty program fails with
// ENOENT; a program that does not start, with the reason Qt gives.
Result<void> startDetached(const LaunchCommand &command);

// terminalCommand(folder) started detached.
Result<void> openTerminal(const QString &folder);

// The URL the file manager is asked to show (the file itself), and the
// folder opened instead when no file manager answers.
QUrl fileManagerItemUrl(const QString &filePath);
QUrl fileManagerFolderUrl(const QString &filePath);

using UrlOpener = std::function<bool(const QUrl &url)>;

// Asks the file manager on the session bus (or on the bus at busAddress) to
// show the file selected, without blocking; when there is no bus or no file
// manager answers, hands the file's folder to openFolder, by default
// QDesktopServices::openUrl. The answer arrives through the event loop.
void showInFileManager(const QString &filePath, const QString &busAddress = {},
                       const UrlOpener &openFolder = {});

} // namespace Platform
