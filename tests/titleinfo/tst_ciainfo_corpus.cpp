// Replays the fuzzer's corpus (seeds and whatever fuzzing kept) through
// the fuzz target's input check under the normal build.
#include <QDir>
#include <QFile>
#include <QTest>

#include "fuzz/fuzz_ciainfo.h"

class TestCIAInfoCorpus : public QObject
{
    Q_OBJECT

private slots:
    void corpus_data()
    {
        QTest::addColumn<QString>("path");
        const QDir folder(QStringLiteral(SORVANE_FUZZ_CORPUS));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        QVERIFY2(names.size() >= 10, "the corpus is missing");
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }

    void corpus()
    {
        QFETCH(QString, path);
        QFile input(path);
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QString violation = Fuzz::ciaInfoViolation(input.readAll());
        QVERIFY2(violation.isEmpty(), qPrintable(violation));
    }
};

QTEST_APPLESS_MAIN(TestCIAInfoCorpus)
#include "tst_ciainfo_corpus.moc"
