/*
 * Drives Platform's message boxes and its folder and file dialogs through the modal hook, which is
 * handed each dialog and returns the result the call then reports. Tests check button texts and
 * caption, that the Y and N keys still answer, which buttons the folder dialog offers, that its
 * new-folder button creates a folder, that Delete in its view leaves a folder alone while its
 * delete button trashes one only after the message hook says yes, and that the open dialog's
 * detail columns follow the user's locale. cleanup clears the modal hook after each test, and main
 * points XDG_DATA_HOME at a temporary folder before the application exists, so trashed folders
 * land there.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "TestSupport.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

// Registers the enum as a metatype so it can be a test data column.
Q_DECLARE_METATYPE(Platform::FolderDialogButtons)

// The real boxes and dialogs, caught by the modal hook before they block.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so one test's hook never answers another's dialogs.
    void cleanup() { Platform::setModalHook({}); }

    void messageBoxButtonsReadAsTheMessagesNameThem_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("yes no cancel") << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                       << QStringList{u"是"_s, u"否"_s, u"取消"_s};
        QTest::newRow("ok cancel") << int(QMessageBox::Ok | QMessageBox::Cancel)
                                   << QStringList{u"确定"_s, u"取消"_s};
        QTest::newRow("ok") << int(QMessageBox::Ok) << QStringList{u"确定"_s};
    }

    void messageBoxButtonsReadAsTheMessagesNameThem()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QString caption;
        QStringList shown;
        // The hook only reads the box, never shows it, and its return value comes back from
        // messageBox as the answer.
        Platform::setModalHook([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            caption = box->windowTitle();
            // Buttons are read in the fixed order Yes, No, Ok, Cancel, skipping any the box lacks,
            // so texts lists them in that order.
            for (QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok,
                                                       QMessageBox::Cancel}) {
                if (QAbstractButton *pushButton = box->button(button))
                    shown.append(pushButton->text());
            }
            return int(QMessageBox::Cancel);
        });
        const auto answer = Platform::messageBox(nullptr, u"即将清空列表内的文件，是否继续？"_s, u"温馨提示"_s,
                                                 QMessageBox::Information, QMessageBox::StandardButtons(buttons));
        QCOMPARE(answer, QMessageBox::Cancel);
        QCOMPARE(caption, u"温馨提示"_s);
        QCOMPARE(shown, texts);
    }

    void lettersYAndNStillAnswer_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("Y") << int(Qt::Key_Y) << int(QMessageBox::Yes);
        QTest::newRow("N") << int(Qt::Key_N) << int(QMessageBox::No);
    }

    void lettersYAndNStillAnswer()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        Platform::setModalHook([key](QDialog *dialog) {
            // The dialog must be shown and active for the key to reach it; -1 and -2 tell these
            // failures apart from any button value.
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog))
                return -1;
            QTest::keyClick(dialog, Qt::Key(key));
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }))
                return -2;
            // Closing the box by key sets the result returned here.
            return dialog->result();
        });
        QCOMPARE(int(Platform::messageBox(nullptr, u"继续吗？"_s, u"温馨提示"_s, QMessageBox::Information,
                                          QMessageBox::Yes | QMessageBox::No)),
                 answer);
    }

    void folderDialogButtons_data()
    {
        QTest::addColumn<Platform::FolderDialogButtons>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("pick a folder") << Platform::FolderDialogButtons::OkCancel
                                       << QStringList{u"确定"_s, u"取消"_s};
        QTest::newRow("copy or move target") << Platform::FolderDialogButtons::WithNewFolder
                                             << QStringList{u"确定"_s, u"取消"_s, u"新建文件夹"_s, u"删除文件夹"_s};
    }

    void folderDialogButtons()
    {
        QFETCH(Platform::FolderDialogButtons, buttons);
        QFETCH(QStringList, texts);
        QTemporaryDir root;
        QStringList shown;
        bool created = false;
        Platform::setModalHook([&](QDialog *dialog) {
            auto *box = dialog->findChild<QDialogButtonBox *>();
            for (QAbstractButton *button : box->buttons())
                shown.append(button->text());
            // Only a button labelled 新建文件夹 is clicked; the wait succeeds once the root holds
            // exactly one subfolder.
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == u"新建文件夹"_s) {
                    dialog->show();
                    button->click();
                    created = QTest::qWaitFor([&root] {
                        return QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
                    });
                }
            }
            // Rejected makes getExistingDirectory return an empty string.
            return int(QDialog::Rejected);
        });
        QCOMPARE(Platform::getExistingDirectory(nullptr, u"请选择目标文件夹"_s, root.path(), nullptr, buttons),
                 QString());
        // Both lists are sorted, so the comparison ignores the order in which the box lists its
        // buttons.
        shown.sort();
        texts.sort();
        QCOMPARE(shown, texts);
        QCOMPARE(created, buttons == Platform::FolderDialogButtons::WithNewFolder);
    }

    void deleteKeyInAFolderDialogKeepsTheFolder()
    {
        QTemporaryDir root;
        const QString kept = QDir(root.path()).filePath(u"kept"_s);
        QVERIFY(QDir().mkpath(kept + u"/inside"_s));
        // Should Qt's dialog ask whether to delete, the answer is yes.
        QTimer answer;
        // Every 50 ms any active message box is answered yes, so a kept folder proves Delete did
        // nothing rather than that a question was declined.
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        answer.start(50);
        Platform::setModalHook([&](QDialog *dialog) {
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog))
                return -1;
            auto *view = dialog->findChild<QAbstractItemView *>(u"treeView"_s);
            // Looks for a row showing kept under the view's root; value(0) gives an invalid index
            // while none is found.
            const auto keptRow = [view] {
                const QModelIndexList found = view->model()->match(
                    view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, u"kept"_s);
                return found.value(0);
            };
            // The file system model fills in later, so the row is waited for.
            if (!QTest::qWaitFor([&keptRow] { return keptRow().isValid(); }))
                return -2;
            view->selectionModel()->setCurrentIndex(keptRow(),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Delete);
            // Gives any deletion or question 300 ms to happen before the dialog is rejected.
            QTest::qWait(300);
            return int(QDialog::Rejected);
        });
        QCOMPARE(Platform::getExistingDirectory(nullptr, u"请选择目标文件夹"_s, root.path(), nullptr,
                                                Platform::FolderDialogButtons::WithNewFolder),
                 QString());
        QVERIFY(QFileInfo::exists(kept + u"/inside"_s));
    }

    void deleteFolderButtonTrashesTheSelectedFolderAfterAsking_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }

    void deleteFolderButtonTrashesTheSelectedFolderAfterAsking()
    {
        QFETCH(int, answer);
        QTemporaryDir root;
        // Named per row: the trash outlives the row.
        const QString name = u"doomed-"_s + QString::fromLatin1(QTest::currentDataTag());
        const QString doomed = QDir(root.path()).filePath(name);
        QVERIFY(QDir().mkpath(doomed + u"/inside"_s));
        QString question;
        // The message hook records the question and gives the row's answer without showing a box.
        Platform::setMessageHook([&](const Platform::MessageRequest &request) {
            question = request.text;
            return QMessageBox::StandardButton(answer);
        });
        Platform::setModalHook([&](QDialog *dialog) {
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog))
                return -1;
            auto *view = dialog->findChild<QAbstractItemView *>(u"treeView"_s);
            const auto row = [view, &name] {
                return view->model()
                    ->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, name)
                    .value(0);
            };
            if (!QTest::qWaitFor([&row] { return row().isValid(); }))
                return -2;
            view->selectionModel()->setCurrentIndex(row(), QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
            const QList<QAbstractButton *> buttons = dialog->findChild<QDialogButtonBox *>()->buttons();
            // The delete button is clicked first, then 确定, in that order.
            for (const QString &text : {u"删除文件夹"_s, u"确定"_s}) {
                for (QAbstractButton *button : buttons) {
                    if (button->text() == text)
                        button->click();
                }
            }
            // If the dialog is still open after a second it is rejected, so result() is set either
            // way.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000))
                dialog->reject();
            return dialog->result();
        });
        // "确定" right after the delete picks a folder that is still there.
        const QString picked = Platform::getExistingDirectory(nullptr, u"请选择目标文件夹"_s, root.path(), nullptr,
                                                              Platform::FolderDialogButtons::WithNewFolder);
        Platform::setMessageHook({});

        // The question names the folder with native separators.
        QVERIFY(question.contains(QDir::toNativeSeparators(doomed)));
        const bool trashed = answer == QMessageBox::Yes;
        QCOMPARE(QFileInfo::exists(doomed), !trashed);
        QVERIFY2(QFileInfo(picked).isDir(), qPrintable(picked));
        // Into the trash, never away for good.
        const QString inTrash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/"_s + name + u"/inside"_s;
        QCOMPARE(QFileInfo::exists(inTrash), trashed);
    }

    // Qt's file model writes sizes and dates in the system's locale, even
    // one without a language (the tests run in C.UTF-8, where Qt would show
    // "13 Dec 2026 14:12:44" and "3 bytes"), and file types in the type
    // database's English. The open dialog's detail view shows them in the
    // user's locale (Chinese for C) and the types in Chinese.
    void openDialogDetailsReadInTheUsersLocale()
    {
        // Preconditions: the system locale is C while the user locale is Chinese, so the test can
        // tell the two apart.
        QCOMPARE(QLocale::system().language(), QLocale::C);
        QCOMPARE(Platform::userLocale(), QLocale(QLocale::Chinese, QLocale::China));
        Platform::installStandardDialogTranslations();
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(u"sub"_s)));
        // Ten bytes are written, so the size column must read formattedDataSize(10).
        QVERIFY(TestSupport::writeFile(dir.filePath(u"game.cia"_s), QByteArray("\x20\x20\0\0\0\0\0\0\xff\xfe", 10)));
        QStringList texts;
        Platform::setModalHook([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setViewMode(QFileDialog::Detail);
            auto *view = files->findChild<QTreeView *>(u"treeView"_s);
            auto *model = files->findChild<QFileSystemModel *>();
            if (!view || !model)
                return int(QDialog::Rejected);
            const QModelIndex root = model->index(dir.path());
            // Waits up to 10 s until both entries are listed and the file's type is known.
            if (!QTest::qWaitFor([&] { return model->rowCount(root) == 2 && !model->type(model->index(dir.filePath(u"game.cia"_s))).isEmpty(); }, 10000))
                return int(QDialog::Rejected);
            for (const QString &name : {u"sub"_s, u"game.cia"_s}) {
                const QModelIndex file = model->index(dir.filePath(name));
                // Columns 1 to 3 are size, type and date modified; the folder's size cell is
                // empty.
                for (int column = 1; column < 4; ++column)
                    texts.append(shownText(view, file.siblingAtColumn(column)));
            }
            return int(QDialog::Rejected);
        });
        QVERIFY(Platform::getOpenFileNames(nullptr, u"打开"_s, dir.path(), u"CIA文件 (*.cia)"_s).isEmpty());
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QString modified =
            chinese.toString(QFileInfo(dir.filePath(u"game.cia"_s)).lastModified(), QLocale::ShortFormat);
        // Per entry: size, type, then date, the folder first.
        QCOMPARE(texts, (QStringList{QString(), u"文件夹"_s,
                                     chinese.toString(QFileInfo(dir.filePath(u"sub"_s)).lastModified(), QLocale::ShortFormat),
                                     chinese.formattedDataSize(10), u"CIA 文件"_s, modified}));
    }

private:
    // The text a cell of the view shows: what its delegate makes of it.
    static QString shownText(QAbstractItemView *view, const QModelIndex &index)
    {
        // A derived type may name the protected initStyleOption; the member pointer it hands out
        // can then be called on any QStyledItemDelegate.
        struct Peek : QStyledItemDelegate {
            static auto init() { return &Peek::initStyleOption; }
        };
        QStyleOptionViewItem option;
        const auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegateForIndex(index));
        if (!delegate)
            return u"<no delegate>"_s;
        (delegate->*Peek::init())(&option, index);
        // The text the delegate formats for the cell, as the view would draw it.
        return option.text;
    }
};

// The delete button's trash is a private one in a temporary folder; GLib
// reads the data folder once, so it is set before anything asks.
int main(int argc, char **argv)
{
    QTemporaryDir data;
    // Without a temporary folder the trash would fall back to the real one, so the run stops.
    if (!data.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
