/*
 * Tests the time counter slots (StartTimeCounter, StopTimeCounter, GetTimeCounterText and
 * GetTimeCounterSpeed) on a fake clock installed with setTimeCounterClock. The fake clock returns
 * g_now, which setNowMs sets in nanoseconds: a start and stop 250 ms apart read "0.250 秒". init
 * installs the clock, sets the C locale and puts the time at 1 s before each test. The last test
 * goes back to the real clock.
 */
#include <climits>

#include <QLocale>
#include <QTest>

#include "titleinfo/Tarnik_TimeCounter.h"
#include "titleinfo/TimeCounterClock.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Current reading of the fake clock, in the same units the counters take from the real one.
qint64 g_now = 0;
qint64 fakeClock() { return g_now; }
// Milliseconds to clock ticks: 1250 ms becomes 1'250'000'000.
void setNowMs(double ms) { g_now = qint64(ms * 1e6); }

// Starts the slot at 1 s on the fake clock and stops it the given time later.
void runSlot(int slot, double milliseconds)
{
    setNowMs(1000);
    StartTimeCounter(slot);
    setNowMs(1000 + milliseconds);
    StopTimeCounter(slot);
}

} // namespace

class TestTimeCounter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TitleInfo::setTimeCounterClock(&fakeClock);
        // Under the C locale the decimal point is "." and there is no digit grouping, which the
        // expected texts assume. localeDecimalSeparator sets German to test the other case.
        QLocale::setDefault(QLocale::c());
        // 1 s on the fake clock, the same start that runSlot uses.
        g_now = 1'000'000'000;
    }

    void cleanupTestCase()
    {
        // Puts back the real clock and the system locale, so nothing after these tests sees the
        // fake ones.
        TitleInfo::setTimeCounterClock(nullptr);
        QLocale::setDefault(QLocale::system());
    }

    void stopsMeasureFromTheStart()
    {
        StartTimeCounter(2);
        setNowMs(1000 + 250);
        // A second stop without a new start measures again from the same start: 1 s to 1.5 s reads
        // 0.500.
        StopTimeCounter(2);
        QCOMPARE(GetTimeCounterText(2), u"0.250 秒"_s);
        setNowMs(1000 + 500);
        StopTimeCounter(2);
        QCOMPARE(GetTimeCounterText(2), u"0.500 秒"_s);
    }

    void text_data()
    {
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 s") << 1500.0 << u"1.500 秒"_s;
        QTest::newRow("0.0004 s") << 0.4 << u"0.000 秒"_s;
        // Seconds are shown to three decimals, rounded: 0.6 ms is 0.0006 s, which becomes 0.001.
        QTest::newRow("0.0006 s rounds up") << 0.6 << u"0.001 秒"_s;
        // 1234567.8 ms is 1234.5678 s, shown as 1234.568 with no grouping separator.
        QTest::newRow("no thousands separator") << 1234567.8 << u"1234.568 秒"_s;
        QTest::newRow("zero") << 0.0 << u"0.000 秒"_s;
    }

    void text()
    {
        QFETCH(double, milliseconds);
        QFETCH(QString, text);
        runSlot(5, milliseconds);
        QCOMPARE(GetTimeCounterText(5), text);
    }

    void localeDecimalSeparator()
    {
        // German writes a decimal comma and, as the expected text shows, no grouping dot in the
        // seconds.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        runSlot(7, 1234567.8);
        QCOMPARE(GetTimeCounterText(7), u"1234,568 秒"_s);
    }

    void speed_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<double>("speed");
        // The speed is in MiB per second: 10485760 bytes are 10 MiB, which over 2 s gives 5.0.
        QTest::newRow("10 MiB in 2 s") << quint64(10485760) << 2000.0 << 5.0;
        QTest::newRow("6 GiB in 3 s") << quint64(6442450944) << 3000.0 << 2048.0;
        QTest::newRow("nothing sent") << quint64(0) << 1000.0 << 0.0;
        // With no time passed the speed is 0 rather than the result of dividing by zero.
        QTest::newRow("no time passed") << quint64(1048576) << 0.0 << 0.0;
    }

    void speed()
    {
        QFETCH(quint64, bytes);
        QFETCH(double, milliseconds);
        QFETCH(double, speed);
        runSlot(1, milliseconds);
        QCOMPARE(GetTimeCounterSpeed(bytes, 1), speed);
    }

    void slotsAreIndependent()
    {
        // Slots 0 and 100 run over overlapping spans, from 1 s to 4 s and from 2 s to 5 s, and
        // each must read its own 3 seconds.
        StartTimeCounter(0);
        setNowMs(2000);
        StartTimeCounter(100);
        setNowMs(4000);
        StopTimeCounter(0);
        setNowMs(5000);
        StopTimeCounter(100);
        QCOMPARE(GetTimeCounterText(0), u"3.000 秒"_s);
        QCOMPARE(GetTimeCounterText(100), u"3.000 秒"_s);
        StartTimeCounter(0); // a restart forgets the old stop
        QCOMPARE(GetTimeCounterText(0), u"0.000 秒"_s);
        QCOMPARE(GetTimeCounterText(100), u"3.000 秒"_s);
    }

    void unusableSlotsReadAsZero_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("stop");
        // A slot without both a start and a stop, or outside the slots that work here (0 and 100
        // do, -1 and 101 do not), reads as zero time and zero speed.
        QTest::newRow("never started") << 42 << false << false;
        QTest::newRow("stopped, never started") << 43 << false << true;
        QTest::newRow("started, not stopped") << 44 << true << false;
        QTest::newRow("slot -1") << -1 << true << true;
        QTest::newRow("slot 101") << 101 << true << true;
        QTest::newRow("slot INT_MIN") << INT_MIN << true << true;
        QTest::newRow("slot INT_MAX") << INT_MAX << true << true;
    }

    void unusableSlotsReadAsZero()
    {
        QFETCH(int, slot);
        QFETCH(bool, start);
        QFETCH(bool, stop);
        // Slot 100 starts at 1 s and is stopped at 3 s after the row's slot, so reading 2.000
        // shows the row left it alone.
        StartTimeCounter(100);
        if (start)
            StartTimeCounter(slot);
        setNowMs(3000);
        if (stop)
            StopTimeCounter(slot);
        QCOMPARE(GetTimeCounterText(slot), u"0.000 秒"_s);
        QCOMPARE(GetTimeCounterSpeed(1048576, slot), 0.0);
        StopTimeCounter(100);
        QCOMPARE(GetTimeCounterText(100), u"2.000 秒"_s); // untouched by the others
    }

    // The real elapsed time varies, so only the unit suffix and a non-negative speed are checked.
    void realClockRuns()
    {
        TitleInfo::setTimeCounterClock(nullptr);
        StartTimeCounter(3);
        StopTimeCounter(3);
        QVERIFY(GetTimeCounterText(3).endsWith(u" 秒"_s));
        QVERIFY(GetTimeCounterSpeed(1, 3) >= 0.0);
    }
};

QTEST_APPLESS_MAIN(TestTimeCounter)
#include "tst_timecounter.moc"
