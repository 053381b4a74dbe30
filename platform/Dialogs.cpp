#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTranslator>
#include <QTreeView>

#include "platform/FileOperations.h"

using namespace Qt::Literals::StringLiterals;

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

// The buttons read as the messages name them ("按“是”"); Y and N still
// press Yes and No, as on the system the program comes from.
void nameButtons(QMessageBox &box)
{
    static const struct {
        QMessageBox::StandardButton button;
        QString text;
        Qt::Key key;
    } names[] = {
        {QMessageBox::Ok, u"确定"_s, Qt::Key_unknown},
        {QMessageBox::Cancel, u"取消"_s, Qt::Key_unknown},
        {QMessageBox::Yes, u"是"_s, Qt::Key_Y},
        {QMessageBox::No, u"否"_s, Qt::Key_N},
    };
    for (const auto &name : names) {
        QAbstractButton *button = box.button(name.button);
        if (!button)
            continue;
        button->setText(name.text);
        if (name.key != Qt::Key_unknown)
            button->setShortcut(QKeySequence(name.key));
    }
}

QMessageBox::StandardButton ask(QWidget *owner, const MessageRequest &request,
                                QMessageBox::StandardButton defaultButton)
{
    if (const MessageHook &hook = messageHook())
        return hook(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    nameButtons(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(execModal(&box));
}

// The folder dialog's delete button: the selected folder, with all it
// holds, goes to the trash after a question, never away for good.
void trashSelectedFolder(QFileDialog &dialog)
{
    const QString folder = dialog.selectedFiles().value(0);
    if (folder.isEmpty() || QDir(folder).isRoot())
        return;
    const QString name = QDir::toNativeSeparators(folder);
    if (messageBox(&dialog, u"确定要将文件夹“"_s + name + u"”及其中的全部内容放入回收站吗？"_s, u"删除文件夹"_s,
                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const FileOperationResult result = moveFilesToTrash({folder});
    if (!result.ok()) {
        messageBox(&dialog, u"文件夹“"_s + name + u"”未能放入回收站："_s + result.items.constFirst().outcome.error().text,
                   u"删除文件夹"_s, QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // The dialog may have been inside the folder it just lost; and neither
    // its selection nor its name field may offer the gone folder to "确定"
    // (the view learns of the removal only later).
    QDir parent(folder);
    parent.cdUp();
    if (!QFileInfo::exists(dialog.directory().absolutePath()) || dialog.directory() == QDir(folder))
        dialog.setDirectory(parent);
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>()) {
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    }
    dialog.selectFile(QString());
}

// File types in the program's language: the description of the file's
// type where the system's language is Chinese (the type database has those
// texts), else the suffix named as a file type, "CIA 文件", rather than the
// database's English. Folders, drives and links read as Qt's texts, which
// the program's translation gives in Chinese. Runs on the file model's
// gathering thread as well.
class ChineseFileTypes final : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile() || QLocale::system().language() == QLocale::Chinese)
            return QFileIconProvider::type(info);
        const QString suffix = info.suffix();
        if (suffix.isEmpty())
            return QCoreApplication::translate("QAbstractFileIconProvider", "File");
        return QCoreApplication::translate("QFileDialog", "%1 File").arg(suffix.toUpper());
    }
};

// The detail view's sizes and dates in the user's locale, where Qt's file
// model would use the system's even when it has no language (C, POSIX).
class LocalDetails final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = qobject_cast<const QFileSystemModel *>(index.model());
        if (!model)
            return;
        const QLocale locale = userLocale();
        if (index.column() == 1 && !model->isDir(index))
            option->text = locale.formattedDataSize(model->size(index));
        else if (index.column() == 3)
            option->text = locale.toString(model->lastModified(index), QLocale::ShortFormat);
    }
};

// What every file dialog of the program shares: Qt's own dialog whatever the
// desktop (so that the program's texts and the fixes below apply), file
// types in Chinese, sizes and dates in the user's locale.
void prepareFileDialog(QFileDialog &dialog, QAbstractFileIconProvider *types)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(types);
    for (QTreeView *view : dialog.findChildren<QTreeView *>())
        view->setItemDelegate(new LocalDetails(view));
}

} // namespace

QLocale userLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Chinese, QLocale::China);
    return system;
}

void installStandardDialogTranslations()
{
    // The program speaks Chinese whatever the system language; Qt's own
    // dialogs and buttons follow it. Without the file they stay in English.
    const auto install = [](const QString &file, const QString &folder) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(file, folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    };
    install(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The program's Chinese for the texts of Qt's file dialog and file model
    // that Qt's translation lacks; installed after it, so it is asked first.
    install(u"sorvane_zh_CN"_s, u":/i18n"_s);
}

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
    request.caption = QApplication::applicationName();
    request.text = text;
    ask(QApplication::activeWindow(), request, QMessageBox::NoButton);
}

void showError(const QString &text)
{
    MessageRequest request;
    request.kind = MessageRequest::Kind::Error;
    request.caption = QApplication::applicationName();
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
    ChineseFileTypes types;
    QFileDialog dialog(owner, title, folder, filter);
    prepareFileDialog(dialog, &types);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (execModal(&dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString getExistingDirectory(QWidget *owner, const QString &title, const QString &folder, QSize *size,
                             FolderDialogButtons buttons)
{
    if (const FileDialogHook &hook = fileDialogHook()) {
        const QStringList chosen = hook({FileDialogRequest::Kind::Folder, title, folder, {}});
        return chosen.value(0);
    }
    // Its texts, buttons and size are the program's to set.
    ChineseFileTypes types;
    QFileDialog dialog(owner, title, folder);
    prepareFileDialog(dialog, &types);
    dialog.setLabelText(QFileDialog::Accept, u"确定"_s);
    dialog.setLabelText(QFileDialog::Reject, u"取消"_s);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's dialog deletes a folder with everything in it, for good, from its
    // context menu and the Delete key. A folder picker never does that.
    if (QAction *remove = dialog.findChild<QAction *>(u"qt_delete_action"_s))
        remove->setVisible(false);
    for (QShortcut *shortcut : dialog.findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(Qt::Key_Delete))
            shortcut->setEnabled(false);
    }
    if (buttons == FolderDialogButtons::WithNewFolder) {
        auto *box = dialog.findChild<QDialogButtonBox *>(u"buttonBox"_s);
        QAction *create = dialog.findChild<QAction *>(u"qt_new_folder_action"_s);
        if (box && create) {
            QPushButton *button = box->addButton(u"新建文件夹"_s, QDialogButtonBox::ActionRole);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, create, &QAction::trigger);
        }
        if (box) {
            QPushButton *button = box->addButton(u"删除文件夹"_s, QDialogButtonBox::ActionRole);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { trashSelectedFolder(dialog); });
        }
    }
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (size && size->isValid() && !size->isEmpty())
        dialog.resize(*size);
    const bool accepted = execModal(&dialog) == QDialog::Accepted;
    if (size)
        *size = dialog.size();
    return accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace Platform
