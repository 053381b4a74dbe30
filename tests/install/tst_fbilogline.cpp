#include <QTest>

#include "install/FBILogLine.h"

using namespace Qt::Literals::StringLiterals;

class TestFBILogLine : public QObject
{
    Q_OBJECT

private slots:
    void logLine_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("morning, C") << QLocale::c() << QTime(9, 5, 3) << u"[09:05:03] abc"_s;
        QTest::newRow("evening, C") << QLocale::c() << QTime(23, 59, 59, 999) << u"[23:59:59] abc"_s;
        QTest::newRow("midnight, zh_CN") << QLocale(u"zh_CN"_s) << QTime(0, 0, 0) << u"[00:00:00] abc"_s;
        // Finnish writes the time with full stops.
        QTest::newRow("fi") << QLocale(u"fi_FI"_s) << QTime(9, 5, 3) << u"[09.05.03] abc"_s;
    }

    void logLine()
    {
        QFETCH(QLocale, locale);
        QFETCH(QTime, time);
        QFETCH(QString, line);
        QCOMPARE(Install::fbiLogLine(u"abc"_s, time, locale), line);
    }
};

QTEST_GUILESS_MAIN(TestFBILogLine)
#include "tst_fbilogline.moc"
