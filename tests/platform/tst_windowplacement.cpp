/*
 * Checks that WindowPlacement saves a window's geometry and maximised state into an IniStore
 * section and puts them back on the next start. start() drives the order the tests rely on:
 * createStep, showStep, then show(), with closeStep writing the store. Rows of hand-written keys
 * show how missing, partial, unreadable, off-screen and inconsistent values fall back to the
 * window's own geometry, and a last test shows showStep acts only once.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "platform/IniStore.h"
#include "platform/WindowPlacement.h"

using namespace Qt::Literals::StringLiterals;
using Platform::IniStore;
using Platform::WindowPlacement;

namespace {

// Every test reads and writes this one section, the same one each WindowPlacement is given.
const QString Section = u"Config"_s;

// Runs a window through its start as the main window does: create step,
// show step, shown.
void start(WindowPlacement &placement, QWidget &window)
{
    // Both steps run before show(), the order in which the restore tests expect the stored
    // geometry to be applied.
    placement.createStep(&window);
    placement.showStep(&window);
    window.show();
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << QRect(100, 120, 400, 300) << false;
        QTest::newRow("large") << QRect(10, 20, 640, 480) << false;
        QTest::newRow("maximised") << QRect(60, 40, 300, 200) << true;
    }

    void roundTrip()
    {
        QFETCH(QRect, rect);
        QFETCH(bool, maximized);
        IniStore store;
        {
            WindowPlacement placement(store, Section);
            QWidget window;
            start(placement, window);
            window.setGeometry(rect);
            // QTRY_COMPARE retries until the window manager has applied the requested geometry.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE(window.geometry(), rect);
            if (maximized) {
                window.showMaximized();
                // Maximising must change the geometry, or the row could not tell the stored normal
                // rectangle from the maximised one.
                QTRY_VERIFY(window.isMaximized() && window.geometry() != rect);
            }
            // closeStep runs while the window may still be maximised, yet the edges read below are
            // those of the normal rectangle.
            placement.closeStep(&window);
        }
        QCOMPARE(store.readInteger(Section, u"Left"_s, -1), rect.x());
        QCOMPARE(store.readInteger(Section, u"Top"_s, -1), rect.y());
        // Right and Bottom are stored as far edges: for the normal row 100+400 = 500 and 120+300 =
        // 420.
        QCOMPARE(store.readInteger(Section, u"Right"_s, -1), rect.x() + rect.width());
        QCOMPARE(store.readInteger(Section, u"Bottom"_s, -1), rect.y() + rect.height());
        QCOMPARE(store.readString(Section, u"Maximized"_s), maximized ? u"1"_s : u"0"_s);
        QCOMPARE(store.readString(Section, u"Saved"_s), u"1"_s);

        WindowPlacement placement(store, Section);
        QWidget window;
        start(placement, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.isMaximized(), maximized);
        if (maximized) {
            QTRY_VERIFY(window.geometry() != rect);
            // A maximised restore keeps the stored rectangle as the normal geometry, which
            // showNormal() then brings back.
            QCOMPARE(window.normalGeometry(), rect);
            window.showNormal();
        }
        QTRY_COMPARE(window.geometry(), rect);
    }

    void restore_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("frameAtOrigin");

        const QRect initial(30, 40, 320, 240);
        const QStringList full{u"Saved=1"_s, u"Left=100"_s, u"Top=50"_s, u"Right=500"_s, u"Bottom=350"_s};
        // The edges give the size: 500-100 = 400 wide and 350-50 = 300 high.
        QTest::newRow("all keys") << full << false << QRect(100, 50, 400, 300) << false;
        QTest::newRow("not saved") << QStringList{u"Saved=0"_s, u"Left=100"_s, u"Top=50"_s} << false << initial << false;
        QTest::newRow("no Saved key") << full.mid(1) << false << initial << false;
        QTest::newRow("Saved unreadable") << (QStringList{u"Saved=yes"_s} + full.mid(1)) << false << initial << false;
        QTest::newRow("only Saved") << QStringList{u"Saved=1"_s} << false << initial << false;
        // Only x changes to 70; y and the 320x240 size stay from the window's own geometry.
        QTest::newRow("only Left: size kept") << QStringList{u"Saved=1"_s, u"Left=70"_s} << false
                                              << QRect(70, 40, 320, 240) << false;
        // 0x10 and 0x110 read as 16 and 272, so the width is 272-16 = 256; with no Top, y stays
        // 40.
        QTest::newRow("hexadecimal edges") << QStringList{u"Saved=1"_s, u"Left=0x10"_s, u"Right=0x110"_s} << false
                                           << QRect(16, 40, 256, 240) << false;
        // A corner on no screen puts the frame at 0,0 and keeps the stored 400x300, so restore()
        // checks the frame's corner rather than the client rectangle.
        QTest::newRow("corner on no screen") << QStringList{u"Saved=1"_s, u"Left=20000"_s, u"Top=20000"_s,
                                                            u"Right=20400"_s, u"Bottom=20300"_s}
                                             << false << QRect(0, 0, 400, 300) << true;
        QTest::newRow("corner left of every screen") << QStringList{u"Saved=1"_s, u"Left=-5000"_s, u"Top=10"_s}
                                                     << false << QRect(0, 0, 320, 240) << true;
        QTest::newRow("fixed size: edges ignored") << full << true << QRect(100, 50, 320, 240) << false;
        // Right left of Left and the lowest 32-bit Bottom leave the size at 320x240, while Left
        // and Top still apply.
        QTest::newRow("right before left") << QStringList{u"Saved=1"_s, u"Left=100"_s, u"Top=50"_s,
                                                          u"Right=20"_s, u"Bottom=-2147483648"_s}
                                           << false << QRect(100, 50, 320, 240) << false;
        // Left and Right are not numbers, so x stays 30 and the width 320; Top=50 applies and the
        // empty Bottom keeps the height.
        QTest::newRow("edges not numbers") << QStringList{u"Saved=1"_s, u"Left=x"_s, u"Top=50"_s,
                                                          u"Right=wide"_s, u"Bottom="_s}
                                           << false << QRect(30, 50, 320, 240) << false;
    }

    void restore()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, fixedSize);
        QFETCH(QRect, expected);
        QFETCH(bool, frameAtOrigin);
        IniStore store;
        for (const QString &pair : stored)
            store.writeString(Section, pair.section(u'=', 0, 0), pair.section(u'=', 1));

        QWidget window;
        // Every row's fallback rectangle starts from this geometry.
        window.setGeometry(30, 40, 320, 240);
        if (fixedSize)
            window.setFixedSize(320, 240);
        WindowPlacement placement(store, Section);
        start(placement, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (frameAtOrigin) {
            QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(0, 0));
            QCOMPARE(window.geometry().size(), expected.size());
        } else {
            QTRY_COMPARE(window.geometry(), expected);
        }
        // No row stores Maximized, so every restore must end in a normal window.
        QVERIFY(!window.isMaximized());
    }

    // The placement applies when the window is first shown, not again later.
    void showStepOnce()
    {
        IniStore store;
        store.writeString(Section, u"Saved"_s, u"1"_s);
        store.writeString(Section, u"Left"_s, u"100"_s);
        WindowPlacement placement(store, Section);
        QWidget window;
        window.setGeometry(30, 40, 320, 240);
        start(placement, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(200, 40, 320, 240);
        // A second showStep after the move leaves the window at 200,40 instead of applying
        // Left=100 again.
        placement.showStep(&window);
        QTRY_COMPARE(window.geometry(), QRect(200, 40, 320, 240));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
