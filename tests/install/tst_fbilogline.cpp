/*
 * Data-driven QtTest cases for two helpers. Install::formatSeparator takes the separator character
 * from a date or time format, or else the fallback given. Install::fbiLogLine puts a bracketed
 * time in the locale's style before a text. QTest runs each test once per row its _data function
 * adds, and QFETCH reads the row's columns by name.
 */
#include <QTest>

#include "install/FBILogLine.h"

using namespace Qt::Literals::StringLiterals;

class TestFBILogLine : public QObject
{
    Q_OBJECT

private slots:
    void formatSeparator_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QChar>("fallback");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("us date") << u"M/d/yy"_s << QChar(u'/') << QChar(u'/');
        QTest::newRow("german date") << u"dd.MM.yy"_s << QChar(u'/') << QChar(u'.');
        QTest::newRow("dutch date") << u"dd-MM-yyyy"_s << QChar(u'/') << QChar(u'-');
        QTest::newRow("korean date, blanks skipped") << u"yy. M. d."_s << QChar(u'/') << QChar(u'.');
        QTest::newRow("no separator") << u"d MMM yyyy"_s << QChar(u'/') << QChar(u'/');
        // Quoted text is literal, so the full stop inside the quotes is passed over and the hyphen
        // after it counts.
        QTest::newRow("quoted text skipped") << u"yyyy'.'M-d"_s << QChar(u'/') << QChar(u'-');
        QTest::newRow("empty") << QString() << QChar(u':') << QChar(u':');
        QTest::newRow("24-hour time") << u"HH:mm:ss"_s << QChar(u':') << QChar(u':');
        QTest::newRow("finnish time") << u"H.mm"_s << QChar(u':') << QChar(u'.');
        QTest::newRow("am/pm first") << u"AP h:mm"_s << QChar(u':') << QChar(u':');
        // With the quoted h and the blanks skipped no separator is left, so the fallback comes
        // back.
        QTest::newRow("quoted h only") << u"HH 'h' mm"_s << QChar(u':') << QChar(u':');
    }

    void formatSeparator()
    {
        QFETCH(QString, format);
        QFETCH(QChar, fallback);
        QFETCH(QChar, separator);
        QCOMPARE(Install::formatSeparator(format, fallback), separator);
    }

    void logLine_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("morning, C") << QLocale::c() << QTime(9, 5, 3) << u"[09:05:03] abc"_s;
        // The 999 ms are dropped, not rounded, so the second stays 59.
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
