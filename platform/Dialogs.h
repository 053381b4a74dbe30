#pragma once

#include <functional>

#include <QLocale>
#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Message boxes and file dialogs of the program. Every box goes through
// here so that tests can answer it through a hook instead of blocking.
namespace Platform {

struct MessageRequest {
    enum class Kind { Box, PlainMessage, Error };
    Kind kind = Kind::Box;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

struct FileDialogRequest {
    enum class Kind { OpenFiles, Folder };
    Kind kind = Kind::OpenFiles;
    QString title;
    QString folder;
    QString filter;
};

// Returns the button the user pressed.
using MessageHook = std::function<QMessageBox::StandardButton(const MessageRequest &)>;
// Returns the chosen paths; an empty list means the dialog was cancelled.
using FileDialogHook = std::function<QStringList(const FileDialogRequest &)>;

// Runs a modal window of the program, a message box or a folder dialog
// instead of its exec() when no hook above answers it; returns what exec()
// would (the test may show, inspect and close the window).
using ModalHook = std::function<int(QDialog *)>;

// Loads Qt's own Chinese texts for its standard dialogs and buttons, and
// the program's own for the few of its file dialog that Qt's lack; call
// once the application object exists.
void installStandardDialogTranslations();

// The locale for dates and sizes the user reads: the system's, or Chinese
// where the system names no language (C, POSIX), as the program speaks it.
QLocale userLocale();

// An empty hook restores the real dialogs.
void setMessageHook(MessageHook hook);
void setFileDialogHook(FileDialogHook hook);
void setModalHook(ModalHook hook);

// Shows one of the program's own modal windows and returns its result.
int execModal(QDialog *dialog);

// Centres `window` on `owner`, even when that puts it partly off screen.
void centreOn(QWidget *window, const QWidget *owner);

// A box owned by `owner` with the given caption, icon and buttons.
QMessageBox::StandardButton messageBox(QWidget *owner, const QString &text, const QString &caption,
                                       QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The application's plain message dialog: the text and an OK button.
void showMessage(const QString &text);

// The application's default error box, for errors no handler expected.
void showError(const QString &text);

QStringList getOpenFileNames(QWidget *owner, const QString &title, const QString &folder,
                             const QString &filter);

// The buttons of a folder dialog besides "确定" and "取消": none, or
// "新建文件夹" and "删除文件夹" (the deleted folder goes to the trash).
enum class FolderDialogButtons { OkCancel, WithNewFolder };

// `size`, when given, is the dialog's size to start with and receives the
// size the user left it at.
QString getExistingDirectory(QWidget *owner, const QString &title, const QString &folder,
                             QSize *size = nullptr,
                             FolderDialogButtons buttons = FolderDialogButtons::OkCancel);

} // namespace Platform
