#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace Platform {
namespace {

MessageHook &messageHook()
{
    static MessageHook hook;
    return hook;
}

FileDialogHook &fileDialogHook()
{
    static FileDialogHook hook;
    return hook;
}

ModalHook &modalHook()
{
    static ModalHook hook;
    return hook;
}

QMessageBox::StandardButton ask(QWidget *owner, const MessageRequest &request,
                                QMessageBox::StandardButton defaultButton)
{
    if (const MessageHook &hook = messageHook())
        return hook(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void setFileDialogHook(FileDialogHook hook)
{
    fileDialogHook() = std::move(hook);
}

void setModalHook(ModalHook hook)
{
    modalHook() = std::move(hook);
}

int execModal(QDialog *dialog)
{
    if (const ModalHook &hook = modalHook())
        return hook(dialog);
    return dialog->exec();
}

QMessageBox::StandardButton messageBox(QWidget *owner, const QString &text, const QString &caption,
                                       QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton)
{
    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return ask(owner, request, defaultButton);
}

void showMessage(const QString &text)
{
    MessageRequest request;
    request.kind = MessageRequest::Kind::PlainMessage;
    request.caption = QApplication::applicationDisplayName();
    request.text = text;
    ask(QApplication::activeWindow(), request, QMessageBox::NoButton);
}

void showError(const QString &text)
{
    MessageRequest request;
    request.kind = MessageRequest::Kind::Error;
    request.caption = QApplication::applicationDisplayName();
    request.text = text;
    request.icon = QMessageBox::Critical;
    ask(QApplication::activeWindow(), request, QMessageBox::NoButton);
}

void centreOn(QWidget *window, const QWidget *owner)
{
    if (!window || !owner)
        return;
    const QRect main = owner->geometry();
    window->move(main.left() - (window->width() - main.width()) / 2,
                 main.top() - (window->height() - main.height()) / 2);
}

QStringList getOpenFileNames(QWidget *owner, const QString &title, const QString &folder,
                             const QString &filter)
{
    if (const FileDialogHook &hook = fileDialogHook())
        return hook({FileDialogRequest::Kind::OpenFiles, title, folder, filter});
    return QFileDialog::getOpenFileNames(owner, title, folder, filter);
}

QString getExistingDirectory(QWidget *owner, const QString &title, const QString &folder, QSize *size)
{
    if (const FileDialogHook &hook = fileDialogHook()) {
        const QStringList chosen = hook({FileDialogRequest::Kind::Folder, title, folder, {}});
        return chosen.value(0);
    }
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (size && size->isValid() && !size->isEmpty())
        dialog.resize(*size);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (size)
        *size = dialog.size();
    return accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace Platform
