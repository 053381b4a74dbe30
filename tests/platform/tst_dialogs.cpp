#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(Platform::FolderDialogButtons)

// The real boxes and dialogs, caught by the modal hook before they block.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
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
        Platform::setModalHook([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            caption = box->windowTitle();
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
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog))
                return -1;
            QTest::keyClick(dialog, Qt::Key(key));
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }))
                return -2;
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
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == u"新建文件夹"_s) {
                    dialog->show();
                    button->click();
                    created = QTest::qWaitFor([&root] {
                        return QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
                    });
                }
            }
            return int(QDialog::Rejected);
        });
        QCOMPARE(Platform::getExistingDirectory(nullptr, u"请选择目标文件夹"_s, root.path(), nullptr, buttons),
                 QString());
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
            const auto keptRow = [view] {
                const QModelIndexList found = view->model()->match(
                    view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, u"kept"_s);
                return found.value(0);
            };
            if (!QTest::qWaitFor([&keptRow] { return keptRow().isValid(); }))
                return -2;
            view->selectionModel()->setCurrentIndex(keptRow(),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Delete);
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
            for (const QString &text : {u"删除文件夹"_s, u"确定"_s}) {
                for (QAbstractButton *button : buttons) {
                    if (button->text() == text)
                        button->click();
                }
            }
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000))
                dialog->reject();
            return dialog->result();
        });
        // "确定" right after the delete picks a folder that is still there.
        const QString picked = Platform::getExistingDirectory(nullptr, u"请选择目标文件夹"_s, root.path(), nullptr,
                                                              Platform::FolderDialogButtons::WithNewFolder);
        Platform::setMessageHook({});

        QVERIFY(question.contains(QDir::toNativeSeparators(doomed)));
        const bool trashed = answer == QMessageBox::Yes;
        QCOMPARE(QFileInfo::exists(doomed), !trashed);
        QVERIFY2(QFileInfo(picked).isDir(), qPrintable(picked));
        // Into the trash, never away for good.
        const QString inTrash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/"_s + name + u"/inside"_s;
        QCOMPARE(QFileInfo::exists(inTrash), trashed);
    }
};

// The delete button's trash is a private one in a temporary folder; GLib
// reads the data folder once, so it is set before anything asks.
int main(int argc, char **argv)
{
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
