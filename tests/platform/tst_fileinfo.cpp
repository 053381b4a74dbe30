/*
 * Tests Platform's file information helpers: the text fileSizeBytesToStr makes in the C and German
 * locales, fileSize on missing, empty, large sparse, folder, linked and odd names, the size, local
 * time and attribute letters regularFileSummary builds from raw values, and programDir. One
 * temporary folder, m_dir, lives as long as the test object, and cleanup restores the C default
 * locale after each test function.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "platform/FileInfo.h"

using namespace Qt::Literals::StringLiterals;

class TestFileInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Creates or truncates the file and sets its length; qFatal ends the whole run if that fails.
    QString makeFile(const QString &name, qint64 size = 0)
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            qFatal("cannot create %s", qPrintable(f.fileName()));
        return f.fileName();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void sizeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<QString>("text");
        // tb is 2^40 bytes.
        const quint64 tb = quint64(1) << 40;
        QTest::newRow("zero") << u"C"_s << quint64(0) << u"0 Byte(s)"_s;
        QTest::newRow("below KB") << u"C"_s << quint64(1023) << u"1023 Byte(s)"_s;
        // At 1024 bytes the text switches to KB with two decimals.
        QTest::newRow("one KB") << u"C"_s << quint64(1024) << u"1.00 KB"_s;
        QTest::newRow("KB and a half") << u"C"_s << quint64(1536) << u"1.50 KB"_s;
        // 1048575 / 1024 is 1023.999, which rounds to 1024.00 yet stays in KB because the unit is
        // chosen before rounding.
        QTest::newRow("rounds up within KB") << u"C"_s << quint64(1048575) << u"1024.00 KB"_s;
        QTest::newRow("one MB") << u"C"_s << quint64(1048576) << u"1.00 MB"_s;
        QTest::newRow("one GB") << u"C"_s << quint64(1073741824) << u"1.00 GB"_s;
        QTest::newRow("no grouping in GB") << u"C"_s << quint64(1023) * 1073741824 << u"1023.00 GB"_s;
        QTest::newRow("one TB") << u"C"_s << tb << u"1.00 TB"_s;
        QTest::newRow("five and a half TB") << u"C"_s << 5 * tb + tb / 2 << u"5.50 TB"_s;
        QTest::newRow("no grouping in TB") << u"C"_s << 12345 * tb << u"12345.00 TB"_s;
        // 2^64 - 1 is just under 2^24 TB, so it rounds to 16777216.00; TB is the largest unit.
        QTest::newRow("largest count") << u"C"_s << ~quint64(0) << u"16777216.00 TB"_s;
        // de_DE writes a decimal comma and no thousands grouping.
        QTest::newRow("comma separator") << u"de_DE"_s << quint64(1536) << u"1,50 KB"_s;
        QTest::newRow("comma, no grouping") << u"de_DE"_s << quint64(1023) * 1048576 << u"1023,00 MB"_s;
        QTest::newRow("bytes never grouped") << u"de_DE"_s << quint64(1000) << u"1000 Byte(s)"_s;
    }

    void sizeText()
    {
        QFETCH(QString, locale);
        QFETCH(quint64, size);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(Platform::fileSizeBytesToStr(size), text);
    }

    void size_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("missing") << u"missing.cia"_s << quint64(0);
        QTest::newRow("empty") << u"empty.cia"_s << quint64(0);
        QTest::newRow("small") << u"small.cia"_s << quint64(3);
        QTest::newRow("over 4 GiB") << u"big.cia"_s << quint64(4294967297);
        QTest::newRow("folder") << u"folder"_s << quint64(0);
        QTest::newRow("link to file") << u"link.cia"_s << quint64(3);
        QTest::newRow("empty name") << QString() << quint64(0);
        // The _s literal keeps the NUL, so the name is longer than small.cia and must not reach
        // that file.
        QTest::newRow("embedded NUL") << u"small.cia\0.txt"_s << quint64(0);
    }

    void size()
    {
        QFETCH(QString, name);
        QFETCH(quint64, expected);
        // The files are made again for every row; makeFile truncates existing ones, and the link
        // stays from the first row.
        makeFile(u"empty.cia"_s);
        makeFile(u"small.cia"_s, 3);
        makeFile(u"big.cia"_s, 4294967297); // sparse: no disk space used
        QDir(m_dir.path()).mkpath(u"folder"_s);
        QFile::link(path(u"small.cia"_s), path(u"link.cia"_s));
        // An empty name is passed unchanged, since joining it to the folder would name the folder
        // itself.
        QCOMPARE(Platform::fileSize(name.isEmpty() ? name : path(name)), expected);
    }

    // What the loader shows of a regular file from its own look-up of it:
    // the letters from the owner's write permission and the name, the time
    // in local time to the millisecond.
    void regularFileSummary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ownerWritable");
        QTest::addColumn<QString>("letters");
        QTest::newRow("plain") << u"/games/plain.cia"_s << true << QString();
        // R comes from a missing owner write permission, H from a file name that starts with a
        // dot; a dotted folder adds nothing.
        QTest::newRow("read-only") << u"/games/ro.cia"_s << false << u"R"_s;
        QTest::newRow("hidden") << u"/games/.hidden.cia"_s << true << u"H"_s;
        QTest::newRow("hidden read-only") << u"/games/.hro.cia"_s << false << u"RH"_s;
        QTest::newRow("in a hidden folder") << u"/.games/plain.cia"_s << true << QString();
        QTest::newRow("no folder") << u".hidden.cia"_s << true << u"H"_s;
    }

    void regularFileSummary()
    {
        QFETCH(QString, name);
        QFETCH(bool, ownerWritable);
        QFETCH(QString, letters);
        const QDateTime modified(QDate(2017, 2, 24), QTime(13, 5, 9, 123), Qt::LocalTime);
        const qint64 ms = modified.toMSecsSinceEpoch();
        // With 123 ms this gives 123000000 + 456789 = 123456789 ns, which the summary keeps as 123
        // ms.
        const quint32 nanoseconds = quint32(ms % 1000) * 1000000 + 456789; // below a millisecond: dropped
        // ms / 1000 gives the whole seconds, and the nanoseconds carry the rest.
        const Platform::FileSummary summary =
            Platform::regularFileSummary(name, 4294967297, ms / 1000, nanoseconds, ownerWritable);
        QCOMPARE(summary.size, quint64(4294967297));
        QCOMPARE(summary.modified, modified);
        QCOMPARE(summary.attributes, letters);
    }

    void programFolder()
    {
        // The folder is expected with a trailing slash.
        QCOMPARE(Platform::programDir(), QCoreApplication::applicationDirPath() + u'/');
    }
};

QTEST_GUILESS_MAIN(TestFileInfo)
#include "tst_fileinfo.moc"
