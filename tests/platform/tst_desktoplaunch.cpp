#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/DesktopLaunch.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A folder name a shell would split, expand and run.
const QString HostileName = u"a;b $(touch x) `touch y` \"c\" 'd' & 中文"_s;

// Writes an sh script only its owner may run; NewOnly makes the open fail if the file already
// exists.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// Stands in for the desktop's file manager on a private bus.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Each ShowItems call appends its URI list, so the test can count calls and read what each one
    // passed.
    QList<QStringList> shown;

public slots:
    // Exported as a D-Bus method through ExportAllSlots; the startup id is ignored.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

class TestDesktopLaunch final : public QObject
{
    Q_OBJECT

private slots:
    void terminalChoice_data();
    void terminalChoice();
    void terminalStartsInFolder();
    void fileManagerOverDBus();
};

void TestDesktopLaunch::terminalChoice_data()
{
    QTest::addColumn<QString>("terminal"); // $TERMINAL; "-" leaves it unset
    QTest::addColumn<bool>("fallbackPresent"); // x-terminal-emulator on PATH
    QTest::addColumn<QString>("expected"); // file name of the program, empty for none

    QTest::newRow("TERMINAL by name") << u"myterm"_s << true << u"myterm"_s;
    // @ becomes the bin folder, so this row names the terminal by full path.
    QTest::newRow("TERMINAL by path") << u"@/myterm"_s << true << u"myterm"_s;
    QTest::newRow("TERMINAL unset") << u"-"_s << true << u"x-terminal-emulator"_s;
    QTest::newRow("TERMINAL not found") << u"noterm"_s << true << u"x-terminal-emulator"_s;
    // A value with arguments is taken as one file name, which does not exist, so the fallback is
    // chosen.
    QTest::newRow("TERMINAL with arguments is one name") << u"myterm -e sh"_s << true
                                                         << u"x-terminal-emulator"_s;
    // With neither program on PATH, terminalCommand returns an empty program and startDetached
    // must fail.
    QTest::newRow("nothing to start") << u"-"_s << false << QString();
}

void TestDesktopLaunch::terminalChoice()
{
    QFETCH(QString, terminal);
    QFETCH(bool, fallbackPresent);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString bin = dir.filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(bin));
    writeScript(bin + u"/myterm"_s, "exit 0\n");
    if (fallbackPresent)
        writeScript(bin + u"/x-terminal-emulator"_s, "exit 0\n");
    const QString folder = dir.filePath(HostileName);

    QProcessEnvironment environment;
    // PATH holds only the temporary bin folder, so no installed program can be chosen.
    environment.insert(u"PATH"_s, bin);
    if (terminal != u"-"_s)
        environment.insert(u"TERMINAL"_s, terminal.replace(u'@', bin));

    const Platform::LaunchCommand command = Platform::terminalCommand(folder, environment);
    if (expected.isEmpty()) {
        QVERIFY(command.program.isEmpty());
        QVERIFY(!Platform::startDetached(command));
        return;
    }
    QCOMPARE(command.program, bin + u'/' + expected);
    // The folder is passed only as the working directory, never as an argument a terminal could
    // misread.
    QVERIFY(command.arguments.isEmpty());
    QCOMPARE(command.workingDirectory, folder);
}

void TestDesktopLaunch::terminalStartsInFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(HostileName);
    QVERIFY(QDir().mkpath(folder));
    const QString out = dir.filePath(u"out.txt"_s);
    // The stand-in terminal reports where it started and with how many
    // arguments, then renames its report into place in one step.
    writeScript(dir.filePath(u"term"_s),
                "pwd > \"$SORVANE_TEST_OUT.part\"\necho \"$#\" >> \"$SORVANE_TEST_OUT.part\"\n"
                "mv \"$SORVANE_TEST_OUT.part\" \"$SORVANE_TEST_OUT\"\n");
    qputenv("TERMINAL", QFile::encodeName(dir.filePath(u"term"_s)));
    qputenv("SORVANE_TEST_OUT", QFile::encodeName(out));

    QVERIFY(Platform::openTerminal(folder));
    // The terminal starts detached, so the report is polled for; the mv makes it appear only once
    // complete.
    QTRY_VERIFY(QFileInfo::exists(out));
    QFile report(out);
    QVERIFY(report.open(QIODevice::ReadOnly));
    // pwd prints the folder, then $# prints 0 arguments.
    QCOMPARE(QString::fromUtf8(report.readAll()), folder + u"\n0\n"_s);
    // x or y would exist had the name's command substitutions run in a shell.
    for (const QString &name : {u"x"_s, u"y"_s}) {
        QVERIFY(!QFileInfo::exists(dir.filePath(name)));
        QVERIFY(!QFileInfo::exists(folder + u'/' + name));
    }

    // A folder that has gone: nothing starts, and the caller hears why.
    const Platform::Result<void> gone = Platform::openTerminal(dir.filePath(u"gone"_s));
    // Result converts to false on failure and carries a text saying why.
    QVERIFY(!gone);
    QVERIFY(!gone.error().text.isEmpty());
}

void TestDesktopLaunch::fileManagerOverDBus()
{
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QProcess bus;
    // --print-address=1 writes the bus address on standard output; each read waits up to 10 s
    // until a whole line arrives.
    bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(bus.waitForStarted());
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // Kills the bus on every exit from the test, including a failed check.
    const auto stopBus = qScopeGuard([&bus] {
        bus.kill();
        bus.waitForFinished();
    });

    // A named connection, so it can be dropped by name at the end.
    QDBusConnection service = QDBusConnection::connectToBus(address, u"fake-file-manager"_s);
    QVERIFY(service.isConnected());
    FakeFileManager fileManager;
    QVERIFY(service.registerObject(u"/org/freedesktop/FileManager1"_s, &fileManager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(u"org.freedesktop.FileManager1"_s));

    // The path holds spaces, # and ?, which must be escaped in a file URI.
    const QString file = u"/home/user/"_s + HostileName + u"/游戏 #1?.cia"_s;
    QList<QUrl> opened;
    const Platform::UrlOpener opener = [&opened](const QUrl &url) {
        opened.append(url);
        return true;
    };

    Platform::showInFileManager(file, address, opener);
    QTRY_COMPARE(fileManager.shown.size(), 1);
    const QStringList uris = fileManager.shown.constFirst();
    QCOMPARE(uris.size(), 1);
    QCOMPARE(QUrl(uris.constFirst()).toLocalFile(), file);
    // Spaces in the URI are percent-encoded.
    QVERIFY(!uris.constFirst().contains(u' '));
    // The opener is not called while a file manager answers.
    QVERIFY(opened.isEmpty());

    // No file manager on the bus: the folder is opened instead.
    QVERIFY(service.unregisterService(u"org.freedesktop.FileManager1"_s));
    Platform::showInFileManager(file, address, opener);
    QTRY_COMPARE(opened.size(), 1);
    // The fallback opens the folder holding the file.
    QCOMPARE(opened.constFirst().toLocalFile(), u"/home/user/"_s + HostileName);

    // No bus at all.
    Platform::showInFileManager(file, u"unix:path=/nonexistent/bus"_s, opener);
    QTRY_COMPARE(opened.size(), 2);
    // Without a bus the fake gets no second call, and the opener is used again.
    QCOMPARE(fileManager.shown.size(), 1);
    QDBusConnection::disconnectFromBus(u"fake-file-manager"_s);
}

QTEST_GUILESS_MAIN(TestDesktopLaunch)

#include "tst_desktoplaunch.moc"
