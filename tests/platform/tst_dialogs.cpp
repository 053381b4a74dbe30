#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;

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

    void folderDialogButtonsReadOkAndCancel()
    {
        QString accept;
        QString reject;
        Platform::setModalHook([&](QDialog *dialog) {
            auto *folders = qobject_cast<QFileDialog *>(dialog);
            accept = folders->labelText(QFileDialog::Accept);
            reject = folders->labelText(QFileDialog::Reject);
            return int(QDialog::Rejected);
        });
        QCOMPARE(Platform::getExistingDirectory(nullptr, u"请选择一个文件夹"_s, QString()), QString());
        QCOMPARE(accept, u"确定"_s);
        QCOMPARE(reject, u"取消"_s);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
