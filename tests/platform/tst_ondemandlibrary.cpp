#include <thread>
#include <vector>

#include <QRegularExpression>
#include <QTest>

#include "OnDemandFixture.h"
#include "platform/OnDemandLibrary.h"

using namespace Qt::Literals::StringLiterals;

using Platform::LibraryFunctions;
using Platform::OnDemandLibrary;

class TestOnDemandLibrary final : public QObject
{
    Q_OBJECT

private slots:
    // A variadic function reached through the look-up gets every argument
    // it is called with.
    void callsWhatItFinds()
    {
        OnDemandLibrary library(ONDEMAND_FIXTURE);
        QVERIFY(library.load());
        LibraryFunctions functions(library);
        const auto sum = SORVANE_LIBRARY_FUNCTION(functions, sorvane_fixture_sum);
        QVERIFY(sum);
        QCOMPARE(sum(6, 1, 2, 3, 4, 5, 600), 615);
        QVERIFY(functions.outcome());
    }

    // A table with a function the library lacks fails as a whole and names
    // the first missing one, whatever is looked up after it.
    void namesTheMissingFunction()
    {
        OnDemandLibrary library(ONDEMAND_FIXTURE);
        QVERIFY(library.load());
        LibraryFunctions functions(library);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^function sorvane_fixture_absent not found in "_s));
        QVERIFY(!SORVANE_LIBRARY_FUNCTION(functions, sorvane_fixture_absent));
        QVERIFY(SORVANE_LIBRARY_FUNCTION(functions, sorvane_fixture_sum));
        const Platform::Result<void> outcome = functions.outcome();
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().path, QString::fromLocal8Bit(ONDEMAND_FIXTURE));
        QVERIFY2(outcome.error().text.contains(u"sorvane_fixture_absent"_s), qPrintable(outcome.error().text));
    }

    // The messages name the file that could not be loaded; the loader's
    // own reason goes to the log. Nothing can be looked up, and a second
    // call gives the same outcome without trying again.
    void namesTheMissingLibrary()
    {
        OnDemandLibrary library("libsorvane-not-installed.so.1");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^libsorvane-not-installed\\.so\\.1: "_s));
        const Platform::Result<void> &first = library.load();
        QVERIFY(!first);
        QCOMPARE(first.error().path, u"libsorvane-not-installed.so.1"_s);
        QCOMPARE(first.error().code, 0);
        QVERIFY(!first.error().text.isEmpty());
        QCOMPARE(&library.load(), &first);

        LibraryFunctions functions(library);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^function sorvane_fixture_sum not found"_s));
        QVERIFY(!SORVANE_LIBRARY_FUNCTION(functions, sorvane_fixture_sum));
        QVERIFY(!functions.outcome());
    }

    // Threads that ask at the same time all get the one loaded library.
    void firstLoadFromManyThreads()
    {
        OnDemandLibrary library(ONDEMAND_FIXTURE);
        constexpr int kThreads = 8;
        std::vector<void *> found(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&library, &found, i] {
                if (library.load())
                    found[size_t(i)] = library.symbol("sorvane_fixture_sum");
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (void *function : found) {
            QVERIFY(function);
            QCOMPARE(function, found.front());
        }
    }
};

QTEST_GUILESS_MAIN(TestOnDemandLibrary)
#include "tst_ondemandlibrary.moc"
