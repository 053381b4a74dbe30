#include <QTest>

#include "install/HttpFileServer.h"
#include "install/MicrohttpdOnDemand.h"

using namespace Qt::Literals::StringLiterals;

// The HTTP library is loaded when the first server starts; a process of its
// own, as it is loaded only once.
class TestMicrohttpdMissing : public QObject
{
    Q_OBJECT

private slots:
    // Without the library the server says so and names it, in the window's
    // language, rather than blaming the listener.
    void serverNamesTheLibrary()
    {
        Install::setMicrohttpdLibraryName("libmicrohttpd-not-installed.so.12");
        HttpFileServer server;
        const Platform::Result<void> started = server.start(u"127.0.0.1"_s, 0);
        QVERIFY(!started);
        QVERIFY(!server.isActive());
        QCOMPARE(started.error().text, u"无法加载程序库 libmicrohttpd-not-installed.so.12，内置HTTP服务器未能启动。"_s);
        QCOMPARE(server.port(), quint16(0));
        server.stop();
    }
};

QTEST_GUILESS_MAIN(TestMicrohttpdMissing)
#include "tst_microhttpdmissing.moc"
