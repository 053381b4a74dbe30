#include <QApplication>
#include <QTest>

#include "mainwindow/ApplicationSetup.h"
#include "mainwindow/ProgramVersion.h"

using namespace Qt::Literals::StringLiterals;

class TestApplicationSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }

    void windowTitlesGetNoTail()
    {
        // Qt's X11 and Wayland back ends append the display name to every
        // window title once one is set; while none is, the display name is
        // just the application name and follows it.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(u"probe"_s);
        const QString displayName = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(displayName, u"probe"_s);
        QCOMPARE(name, u"Sorvane"_s);
        QCOMPARE(QCoreApplication::applicationVersion(), ProgramVersion);
    }

    // Qt's translation, and the program's own for the texts of Qt's file
    // dialog and file model that Qt's lacks.
    void qtsOwnDialogsSpeakChinese_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("shown");
        QTest::newRow("look in") << u"QFileDialog"_s << u"Look in:"_s << QString() << u"查找范围："_s;
        QTest::newRow("new folder") << u"QFileDialog"_s << u"Create New Folder"_s << QString() << u"新建文件夹"_s;
        QTest::newRow("cancel") << u"QPlatformTheme"_s << u"Cancel"_s << QString() << u"取消"_s;
        QTest::newRow("folder type") << u"QAbstractFileIconProvider"_s << u"Folder"_s << u"All other platforms"_s
                                     << u"文件夹"_s;
        QTest::newRow("link type") << u"QAbstractFileIconProvider"_s << u"Shortcut"_s << u"All other platforms"_s
                                   << u"快捷方式"_s;
        QTest::newRow("unknown type") << u"QAbstractFileIconProvider"_s << u"Unknown"_s << QString() << u"未知"_s;
        QTest::newRow("drive type") << u"QAbstractFileIconProvider"_s << u"Drive"_s << QString() << u"驱动器"_s;
    }

    void qtsOwnDialogsSpeakChinese()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, comment);
        QFETCH(QString, shown);
        const QByteArray disambiguation = comment.toUtf8();
        QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                             comment.isNull() ? nullptr : disambiguation.constData()),
                 shown);
    }
};

QTEST_MAIN(TestApplicationSetup)
#include "tst_applicationsetup.moc"
