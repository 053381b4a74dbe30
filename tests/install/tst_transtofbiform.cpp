/*
 * Tests the socket transfer window. It sends queued host rows to a fake console either in format
 * A, with one connection per file and a size header each, or in format B, where the console
 * answers with bytes such as a ready 0x01 and a final 0x00. Each test builds a new host fixture,
 * adds rows, points the settings at a FakeFBI peer running on its own thread, and waits for
 * transferFinished after show, Retry or a modal loop. Results are read from what the console
 * received, the queue (a sent entry becomes "-1"), the fail list, each row's state and percent,
 * the log and the buttons. Abort, Close and Retry are pressed mid-run from timers that poll the
 * window's state.
 */
#include <QTest>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "TestSupport.h"
#include "install/FakeFBI.h"
#include "install/FakeInstallHost.h"
#include "install/InstallWindowControls.h"
#include "install/LogTexts.h"
#include "install/TransToFBIFormUnit.h"
#include "install/WindowTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"

using namespace Qt::Literals::StringLiterals;
using namespace LogTexts;
using Install::TransferState;
using TestSupport::patternBytes;

namespace {

// Each run, a retry included, gets up to 30 s to emit transferFinished.
constexpr int RunTimeoutMs = 30000;

// The log without its time stamps.
QStringList logTexts(const TTransToFBIForm &window)
{
    return WindowTestSupport::logTexts(TransToFBIFormControls(window).MemoMessage);
}

} // namespace

class TestTransToFBIForm : public QObject
{
    Q_OBJECT

private:
    // Made in init and dropped in cleanup, so rows, files and settings never carry over between
    // tests.
    std::unique_ptr<WindowTestSupport::HostFixture> m_fixture;
    // Points into m_fixture and is cleared along with it.
    FakeInstallHost *m_host = nullptr;
    // Keeps what addRows was given, to compare with what the console received.
    QList<QByteArray> m_contents;

    // Host rows 0..n-1 for files of the given contents, each ready to send.
    void addRows(const QList<QByteArray> &contents)
    {
        m_contents = contents;
        m_fixture->addRows(contents);
    }

    void setPeer(int versionIndex, quint16 port)
    {
        // Index 0 runs format A and index 1 format B. Index 2 starts no run on activation, as
        // fileDetails and retryWithEmptyQueue rely on.
        m_host->setFBIVersion(versionIndex);
        m_host->settings.remoteIP = u"127.0.0.1"_s;
        m_host->settings.socketPort = port;
        // Shown as "Buffer Size: 64KB" in the status line.
        m_host->settings.bufferKiB = 64;
    }

    std::unique_ptr<TTransToFBIForm> window(const QStringList &queue)
    {
        auto form = std::make_unique<TTransToFBIForm>(m_host);
        // Entries are host row indices as strings; the run replaces each sent entry with "-1".
        form->FileListIndexList = queue;
        return form;
    }

    // Shows the window and waits for the run its activation starts.
    static bool showAndRun(TTransToFBIForm &form)
    {
        // The spy exists before show, because activation starts the run and its signal could
        // otherwise come before anyone is listening.
        QSignalSpy finished(&form, &TTransToFBIForm::transferFinished);
        form.show();
        form.activateWindow();
        return finished.wait(RunTimeoutMs);
    }

    static bool retryAndRun(TTransToFBIForm &form)
    {
        QSignalSpy finished(&form, &TTransToFBIForm::transferFinished);
        QPushButton *retry = TransToFBIFormControls(form).RzButtonTransRetry;
        // A disabled Retry cannot start a run, so false is returned at once instead of waiting out
        // the timeout.
        if (!retry->isEnabled())
            return false;
        retry->click();
        // A run that ends inside click, for instance on a refused connection, has already
        // signalled, and wait would then time out.
        return finished.count() > 0 || finished.wait(RunTimeoutMs);
    }

    // Row state and percent as the window left them in the host.
    TransferState rowState(int row) const { return m_host->rows.at(row).state; }
    qint64 rowPercent(int row) const { return m_host->rows.at(row).percent; }

    // Runs `action` as soon as Abort becomes enabled (the file's bytes are flowing).
    static void whenAbortEnabled(TTransToFBIForm &form, QTimer &poll, std::function<void()> action)
    {
        // Polling every 2 ms catches Abort soon after it is enabled, while the file's bytes are
        // still flowing.
        poll.setInterval(2);
        QPushButton *abort = TransToFBIFormControls(form).RzButtonTransAbort;
        // The form is the connection's context, so the connection ends with it. poll is stopped
        // before action, so action runs once.
        QObject::connect(&poll, &QTimer::timeout, &form, [abort, &poll, action] {
            if (abort->isEnabled()) {
                poll.stop();
                action();
            }
        });
        poll.start();
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<WindowTestSupport::HostFixture>();
        QVERIFY(m_fixture->dir.isValid());
        m_fixture->setUp();
        m_host = &m_fixture->host;
    }

    void cleanup()
    {
        // Tear down before the fixture is freed, and clear m_host so nothing points into a freed
        // fixture.
        m_fixture->tearDown();
        m_host = nullptr;
        m_fixture.reset();
    }

    // Format A: one connection per file; every file arrives whole, the
    // rows are sent, the queue is all "-1" and nothing comes back.
    void formatAEndToEnd()
    {
        // Sizes of 3000, 70000 and 0; the empty file checks a size header of 0 and a percent that
        // stays 0.
        addRows({patternBytes(3000, 1), patternBytes(70000, 2), QByteArray()});
        FakeFBI peer;
        QList<QByteArray> received;
        QList<quint64> headers;
        // Format A needs one connection per file, so the console takes three in turn, each headed
        // by a quint64 size.
        peer.start([&](FakeFBI &fbi) {
            for (int i = 0; i < 3; ++i) {
                const FakeFBI::FormatAFile file = fbi.receiveFormatAFile();
                headers.append(file.header);
                received.append(file.bytes);
            }
        });
        setPeer(0, peer.port());
        auto form = window({u"0"_s, u"1"_s, u"2"_s});
        const TransToFBIFormControls ui(*form);
        QVERIFY(showAndRun(*form));
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));

        QCOMPARE(headers, (QList<quint64>{3000, 70000, 0}));
        QCOMPARE(received, m_contents);
        QCOMPARE(form->FileListIndexList, (QStringList{u"-1"_s, u"-1"_s, u"-1"_s}));
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rowState(row), TransferState::Sent);
        QCOMPARE(rowPercent(0), 100);
        QCOMPARE(rowPercent(1), 100);
        QCOMPARE(rowPercent(2), 0); // an empty file writes no percent
        // Each file repeats Connecting, Connected, Waiting. Files before the last end with
        // FileDoneNext; the last ends with FileDone and then AllDone.
        QCOMPARE(logTexts(*form),
                 (QStringList{Connecting, Connected, Waiting, FileDoneNext, Connecting, Connected, Waiting,
                              FileDoneNext, Connecting, Connected, Waiting, FileDone, AllDone}));
        QVERIFY(!ui.RzButtonTransRetry->isEnabled());
        QVERIFY(!ui.RzButtonTransAbort->isEnabled());
        QCOMPARE(ui.RzProgressBarTotalFile->value(), 100);
        QCOMPARE(ui.NextGridFileListTransToFBI->rowCount(), 3);
        QCOMPARE(ui.NextGridFileListTransToFBI->cellText(1, 1), m_host->rowFilePathName(1));
        QCOMPARE(ui.LabelMessage->text(),
                 u"[FBI Version: "_s + m_host->settings.fbiVersionText
                     + u"]  [3DS IP: 127.0.0.1]  [Socket Port: %1]  [Buffer Size: 64KB]"_s.arg(peer.port()));
        // Bytes transferred: 3000 + 70000 + 0 = 73000.
        QCOMPARE(ui.RzLabelTotalTransSize->text(), u"已传输："_s + Platform::fileSizeBytesToStr(73000));
        QCOMPARE(ui.RzLabelAverageSpeed->text(), u"平均速度：00.00MB/s"_s);

        // Focus coming back to the window sends nothing again.
        QSignalSpy again(form.get(), &TTransToFBIForm::transferFinished);
        form->hide();
        form->show();
        form->activateWindow();
        QTest::qWait(50);
        QCOMPARE(again.count(), 0);

        ui.RzButtonClose->click();
        QVERIFY(!form->isVisible());
    }

    // The way the main window runs it: a real modal loop, whose activation
    // starts the run; closed afterwards, it leaves the failed rows to read.
    void modalRun()
    {
        addRows({patternBytes(2000, 14), patternBytes(300, 15)});
        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = {1, 1};
        // Both files' bytes arrive, yet only the second is reported failed.
        fbi.finalAnswer = -1; // the second file is not confirmed
        peer.start(std::ref(fbi));
        setPeer(1, peer.port());
        auto form = window({u"0"_s, u"1"_s});
        const TransToFBIFormControls ui(*form);
        // Queued, so Close is pressed from the modal loop after the run has returned, not inside
        // the signal.
        connect(form.get(), &TTransToFBIForm::transferFinished, form.get(),
                [&ui] { ui.RzButtonClose->click(); }, Qt::QueuedConnection);
        // execModal returns when the window closes, and Close gives Rejected.
        QCOMPARE(Platform::execModal(form.get()), int(QDialog::Rejected));
        peer.finish();
        QCOMPARE(fbi.files, m_contents);
        QCOMPARE(form->TransFailFileIndexList, QStringList{u"1"_s});
    }

    // Format B, the second file fails: by FBI's refusal or a connection cut
    // mid-file. The first row is sent, the rest come back; Retry sends just
    // those, announcing their count.
    void formatBFailureThenRetry_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<qint64>("cutAfter");
        QTest::addColumn<QString>("failLine");
        QTest::addColumn<TransferState>("secondRow");
        QTest::addColumn<bool>("abortEnabled");
        // FBI's 0 after the second file fails that file, not the third; a
        // failed chunk leaves Abort as it was (enabled by the ready byte).
        QTest::newRow("refused") << QList<int>{1, 1, 0} << qint64(-1) << FbiStopped << TransferState::Ready << false;
        // The console closes after 1000 bytes of the 4 MiB second file, so that file's chunk
        // fails.
        QTest::newRow("cut") << QList<int>{1, 1} << qint64(1000) << ChunkFailed << TransferState::Ready << true;
    }

    void formatBFailureThenRetry()
    {
        QFETCH(QList<int>, answers);
        QFETCH(qint64, cutAfter);
        QFETCH(QString, failLine);
        QFETCH(TransferState, secondRow);
        QFETCH(bool, abortEnabled);

        // The second file is 4 MiB, so a cut after 1000 bytes falls well inside it.
        addRows({patternBytes(5000, 3), patternBytes(4 << 20, 4), patternBytes(900, 5)});
        auto form = window({u"0"_s, u"1"_s, u"2"_s});
        const TransToFBIFormControls ui(*form);
        {
            FakeFBI peer;
            FormatBConsole fbi;
            fbi.answers = answers;
            fbi.cutAfter = cutAfter;
            // Started through std::ref so the test can read the console's results on this thread
            // afterwards.
            peer.start(std::ref(fbi));
            setPeer(1, peer.port());
            QVERIFY(showAndRun(*form));
            peer.finish();
            // The console counts the files the run announced: 3 here, 2 on Retry.
            QCOMPARE(fbi.count, quint64(3));
            QCOMPARE(fbi.files.value(0), m_contents.at(0));
            // Fewer than three files arrived, and the first one is whole.
            QVERIFY(fbi.files.size() < 3);
        }
        QCOMPARE(form->TransFailFileIndexList, (QStringList{u"1"_s, u"2"_s}));
        // The sent entry became "-1"; the failed ones keep their row indices.
        QCOMPARE(form->FileListIndexList, (QStringList{u"-1"_s, u"1"_s, u"2"_s}));
        QCOMPARE(rowState(0), TransferState::Sent);
        QCOMPARE(rowPercent(0), 100);
        QCOMPARE(rowState(1), secondRow);
        QCOMPARE(rowPercent(1), 0);
        QCOMPARE(rowState(2), TransferState::Ready); // never opened
        QVERIFY(logTexts(*form).contains(failLine));
        QVERIFY(ui.RzButtonTransRetry->isEnabled());
        QCOMPARE(ui.RzButtonTransAbort->isEnabled(), abortEnabled);

        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = {1, 1};
        peer.start(std::ref(fbi));
        setPeer(1, peer.port());
        QVERIFY(retryAndRun(*form));
        peer.finish();
        QCOMPARE(fbi.count, quint64(2));
        QCOMPARE(fbi.files, m_contents.mid(1));
        // Retry's queue holds only the two failed entries, both now "-1", and the grid shows just
        // those two rows.
        QCOMPARE(form->FileListIndexList, (QStringList{u"-1"_s, u"-1"_s}));
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        QCOMPARE(ui.NextGridFileListTransToFBI->rowCount(), 2);
        const QStringList log = logTexts(*form);
        QCOMPARE(log.first(), Connecting); // cleared for the new run
        QCOMPARE(log.last(), AllDone);
        QCOMPARE(rowState(1), TransferState::Sent);
        QCOMPARE(rowState(2), TransferState::Sent);
        QCOMPARE(rowPercent(2), 100);
        ui.RzButtonClose->click();
    }

    // No peer: the run ends at the connect and every entry comes back.
    void connectionRefused()
    {
        addRows({patternBytes(100, 6), patternBytes(200, 7)});
        setPeer(1, FakeFBI::closedPort());
        // The fail list keeps the queue's order, 1 then 0.
        auto form = window({u"1"_s, u"0"_s});
        const TransToFBIFormControls ui(*form);
        QVERIFY(showAndRun(*form));
        QCOMPARE(logTexts(*form), (QStringList{Connecting, ConnectFailed}));
        QCOMPARE(form->TransFailFileIndexList, (QStringList{u"1"_s, u"0"_s}));
        QVERIFY(ui.RzButtonTransRetry->isEnabled());
        QCOMPARE(rowState(0), TransferState::Ready);
        QCOMPARE(rowState(1), TransferState::Ready);
    }

    // Abort during the bytes of a file: the connection is reset, the row
    // goes back and Retry is offered.
    void abortMidFile()
    {
        addRows({patternBytes(4 << 20, 8)});
        FakeFBI peer;
        // A 4096-byte receive buffer and a pause per KiB keep the 4 MiB send in progress long
        // enough to be aborted.
        peer.setReceiveBuffer(4096);
        FormatBReader reader;
        reader.pauseEveryKiBUs = 1000; // a slow console
        peer.start(std::ref(reader));
        setPeer(1, peer.port());
        auto form = window({u"0"_s});
        const TransToFBIFormControls ui(*form);
        QTimer poll;
        whenAbortEnabled(*form, poll, [&ui] { ui.RzButtonTransAbort->click(); });
        QVERIFY(showAndRun(*form));
        peer.finish();
        QVERIFY(!reader.clean);
        // Less than the file plus 8 bytes arrived.
        QVERIFY(reader.received.size() < (4 << 20) + 8);
        const QStringList log = logTexts(*form);
        // Aborted comes after earlier lines and is followed only by ChunkFailed.
        const qsizetype at = log.indexOf(Aborted);
        QVERIFY(at > 0);
        QCOMPARE(log.mid(at), (QStringList{Aborted, ChunkFailed}));
        QVERIFY(ui.RzButtonTransRetry->isEnabled());
        QVERIFY(!ui.RzButtonTransAbort->isEnabled());
        QCOMPARE(form->TransFailFileIndexList, QStringList{u"0"_s});
        QCOMPARE(rowState(0), TransferState::Ready);
        QCOMPARE(rowPercent(0), 0);
        QCOMPARE(ui.RzLabelCurrentSpeed->text(), u"当前速度：00.00MB/s"_s);
    }

    // Retry pressed right after Abort, before the run has noticed: the
    // queue must not change under the run; the retry follows it and sends
    // the file whole.
    void retryClickedDuringRun()
    {
        addRows({patternBytes(4 << 20, 13)});
        // The first console is slow, so Abort lands mid-file; the second confirms the single file.
        FakeFBI first;
        first.setReceiveBuffer(4096);
        FormatBReader reader;
        reader.pauseEveryKiBUs = 1000;
        first.start(std::ref(reader));
        FakeFBI second;
        FormatBConsole fbi;
        fbi.answers = {1};
        second.start(std::ref(fbi));
        setPeer(1, first.port());
        auto form = window({u"0"_s});
        const TransToFBIFormControls ui(*form);
        QTimer poll;
        poll.setInterval(2);
        connect(&poll, &QTimer::timeout, form.get(), [&] {
            if (!ui.RzButtonTransAbort->isEnabled())
                return;
            poll.stop();
            ui.RzButtonTransAbort->click();
            // Switched before Retry, so the retry run reaches the second console.
            m_host->settings.socketPort = second.port();
            // The aborted run has not yet returned when Retry is clicked.
            QVERIFY(form->isTransferring());
            ui.RzButtonTransRetry->click();
        });
        poll.start();
        QSignalSpy finished(form.get(), &TTransToFBIForm::transferFinished);
        form->show();
        form->activateWindow();
        // Two finished signals: one for the aborted run and one for the retry that follows it.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, RunTimeoutMs);
        first.finish();
        second.finish();
        // The second console got the whole file, not just what was left after the abort.
        QCOMPARE(fbi.files, m_contents);
        QCOMPARE(form->FileListIndexList, QStringList{u"-1"_s});
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        QCOMPARE(rowState(0), TransferState::Sent);
        QCOMPARE(rowPercent(0), 100);
        QCOMPARE(logTexts(*form).last(), FileDone);
    }

    // Close during a run, the first included: the run goes on to the end of
    // the queue and the window goes as soon as it has returned.
    void closeDuringTransfer_data()
    {
        // true closes through close(), as the title bar's box would; false presses the Close
        // button.
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("close button") << false;
        QTest::newRow("close box") << true;
    }

    void closeDuringTransfer()
    {
        QFETCH(bool, closeBox);
        // A 2 MiB first file behind a 4096-byte buffer and a slow console keeps the run going when
        // Close is pressed.
        addRows({patternBytes(2 << 20, 9), patternBytes(100, 10)});
        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        FormatBConsole fbi;
        fbi.answers = {1, 1};
        fbi.pauseEveryKiBUs = 200; // a slow console
        peer.start(std::ref(fbi));
        setPeer(1, peer.port());
        auto form = window({u"0"_s, u"1"_s});
        const TransToFBIFormControls ui(*form);
        QSignalSpy closed(form.get(), &QDialog::finished);
        bool closedDuringRun = false;
        QTimer poll;
        whenAbortEnabled(*form, poll, [&form, &ui, &closed, &closedDuringRun, closeBox] {
            if (closeBox)
                form->close();
            else
                ui.RzButtonClose->click();
            // Right after the close request, the run must still be going, finished not yet
            // emitted, and the window still shown.
            closedDuringRun = form->isTransferring() && closed.isEmpty() && form->isVisible();
        });
        QVERIFY(showAndRun(*form));
        peer.finish();
        QVERIFY(closedDuringRun);
        QVERIFY(fbi.endedCleanly);
        QCOMPARE(fbi.files, m_contents);
        // finished is emitted once, with Rejected, and only after the run.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        QCOMPARE(rowState(0), TransferState::Sent);
        QCOMPARE(rowState(1), TransferState::Sent);
        QCOMPARE(logTexts(*form).last(), AllDone);
    }

    // Close in each phase of a run, while FBI's user hesitates: the run goes
    // on through the wait, both files arrive whole, and the window goes once
    // the run has returned.
    void closeInEachPhase_data()
    {
        QTest::addColumn<int>("versionIndex");
        QTest::addColumn<qint64>("firstSize");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("question");

        // The step is stored as an int, to be compared with transferStep() in the poll.
        const auto row = [](const char *name, int version, qint64 size, Install::FBITransferStep step,
                            const QString &question) {
            QTest::newRow(name) << version << size << int(step) << question;
        };
        using Step = Install::FBITransferStep;
        row("A: chunks, FBI asks whether to install", 0, 8 << 20, Step::Chunks, u"beforeData"_s);
        row("A: FBI's close, its user reads the result", 0, 200 * 1024, Step::PeerClose, u"beforeClose"_s);
        row("A: reconnect, FBI not listening yet", 0, 200 * 1024, Step::Reconnecting, u"beforeListen"_s);
        row("B: wait for the first 0x01", 1, 200 * 1024, Step::ReadyByte, u"beforeFirst"_s);
        row("B: chunks, FBI stops reading mid-file", 1, 8 << 20, Step::Chunks, u"midFile"_s);
        row("B: drain, the last bytes unread", 1, 1 << 20, Step::Draining, u"nearEnd"_s);
        row("B: wait for 0x01 while FBI installs file 1", 1, 200 * 1024, Step::ReadyByte, u"beforeSecond"_s);
        row("B: wait for the final 0x00", 1, 200 * 1024, Step::FinalAnswer, u"beforeFinal"_s);
    }

    void closeInEachPhase()
    {
        QFETCH(int, versionIndex);
        QFETCH(qint64, firstSize);
        QFETCH(int, step);
        QFETCH(QString, question);

        addRows({patternBytes(firstSize, 16), patternBytes(5000, 17)});
        ConsoleUser user;
        ConsoleQuestions questions;
        questions.user = &user;
        // Picks the console prompt at which the user hesitates, and for which file index.
        if (question == u"beforeData" || question == u"beforeFirst")
            questions.beforeData = {0};
        else if (question == u"beforeSecond")
            questions.beforeData = {1};
        else if (question == u"beforeClose")
            questions.beforeClose = {0};
        else if (question == u"beforeFinal")
            questions.beforeClose = {1};
        else if (question == u"beforeListen")
            questions.beforeListen = {0};
        // 0 makes the user hesitate inside file 0 at midFileBytes; -1 gives no mid-file pause.
        questions.midFile = question == u"midFile" || question == u"nearEnd" ? 0 : -1;
        // For nearEnd the pause falls 48 KiB before the end: for the 1 MiB file that is 1048576 -
        // 49152 = 999424 bytes.
        questions.midFileBytes = question == u"midFile" ? 64 * 1024 : firstSize - 48 * 1024;

        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        // Both consoles are built, but only the one matching the version is started.
        FormatAConsole formatA;
        FormatBConsole formatB;
        if (versionIndex == 0) {
            formatA.files = 2;
            formatA.questions = questions;
            peer.start(std::ref(formatA));
        } else {
            formatB.answers = {1, 1};
            formatB.questions = questions;
            peer.start(std::ref(formatB));
        }
        setPeer(versionIndex, peer.port());
        auto form = window({u"0"_s, u"1"_s});
        const TransToFBIFormControls ui(*form);
        QSignalSpy closed(form.get(), &QDialog::finished);
        bool pressed = false;
        bool stayedDuringRun = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, form.get(), [&] {
            // Acts once, and only while the user is thinking and the run is in the row's step, so
            // Close lands inside that phase.
            if (pressed || !user.isThinking() || int(form->transferStep()) != step)
                return;
            pressed = true;
            ui.RzButtonClose->click();
            // Right after Close, the run must still be going and the window still up.
            stayedDuringRun = form->isTransferring() && closed.isEmpty() && form->isVisible();
            // The user answers a little later; the run is still waiting.
            QTimer::singleShot(200, form.get(), [&user] { user.answer(); });
        });
        poll.start();
        QVERIFY(showAndRun(*form));
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));

        QVERIFY(pressed);
        QVERIFY(stayedDuringRun);
        // The format A console keeps its data in received, the format B console in files.
        QCOMPARE(versionIndex == 0 ? formatA.received : formatB.files, m_contents);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!form->isVisible());
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        QCOMPARE(rowState(0), TransferState::Sent);
        QCOMPARE(rowState(1), TransferState::Sent);
        QCOMPARE(rowPercent(0), 100);
        QCOMPARE(logTexts(*form).last(), AllDone);
    }

    // A file counts as sent only when the console confirms it. A console
    // that reads part of a file small enough for the socket buffers and then
    // resets, or that answers 0 after the first of three files, leaves the
    // file queued and its row ready; Retry sends it again, counted.
    void unconfirmedFileThenRetry_data()
    {
        QTest::addColumn<int>("versionIndex");
        QTest::addColumn<int>("files");
        QTest::addColumn<QStringList>("failLines");
        // The console reads the 8-byte size and 1000 of the 3000 bytes, then closes with the rest
        // unread.
        QTest::newRow("A: part read, then reset") << 0 << 1 << QStringList{ChunkFailed};
        // The bytes may still be queued here or already taken by the kernel
        // when the reset comes: either rule's line is right.
        QTest::newRow("B: part read, then reset") << 1 << 1 << QStringList{ChunkFailed, FbiStopped};
        QTest::newRow("B: 0 after the first of three") << 1 << 3 << QStringList{FbiStopped};
    }

    void unconfirmedFileThenRetry()
    {
        QFETCH(int, versionIndex);
        QFETCH(int, files);
        QFETCH(QStringList, failLines);
        QList<QByteArray> contents;
        QStringList queue;
        for (int i = 0; i < files; ++i) {
            // Sizes 3000, 3100 and 3200 with distinct patterns, for up to three files.
            contents.append(patternBytes(3000 + i * 100, 18 + i));
            queue.append(QString::number(i));
        }
        addRows(contents);
        auto form = window(queue);
        const TransToFBIFormControls ui(*form);
        {
            FakeFBI peer;
            FormatBConsole fbi;
            if (versionIndex == 0) {
                peer.start([](FakeFBI &console) {
                    const int fd = console.accept();
                    bool ok = false;
                    console.readBigEndian(fd, 8, &ok);
                    console.readExactly(fd, 1000);
                    FakeFBI::closeFd(fd); // the rest unread: a reset
                });
            } else {
                // One file: a ready answer, then a cut after 1000 bytes. Three files: a ready
                // answer, then 0 after the first.
                fbi.answers = files == 1 ? QList<int>{1} : QList<int>{1, 0};
                fbi.cutAfter = files == 1 ? 1000 : -1;
                peer.start(std::ref(fbi));
            }
            setPeer(versionIndex, peer.port());
            QVERIFY(showAndRun(*form));
            peer.finish();
        }
        const QStringList log = logTexts(*form);
        // The last line must be one of the data row's accepted failure lines.
        QVERIFY2(failLines.contains(log.last()), qPrintable(log.last()));
        QVERIFY(!log.contains(FileDone) && !log.contains(FileDoneNext));
        // Nothing was confirmed, so the queue is unchanged and every entry is in the fail list.
        QCOMPARE(form->FileListIndexList, queue);
        QCOMPARE(form->TransFailFileIndexList, queue);
        for (int row = 0; row < files; ++row) {
            QCOMPARE(rowState(row), TransferState::Ready);
            QCOMPARE(rowPercent(row), 0);
        }
        QVERIFY(ui.RzButtonTransRetry->isEnabled());

        FakeFBI peer;
        FormatBConsole fbi;
        QList<QByteArray> received;
        if (versionIndex == 0) {
            // Format A retry: one connection for the one file.
            peer.start([&received](FakeFBI &console) { received.append(console.receiveFormatAFile().bytes); });
        } else {
            // One 1 per file, e.g. {1, 1, 1} for three.
            fbi.answers = QList<int>(files, 1);
            peer.start(std::ref(fbi));
        }
        setPeer(versionIndex, peer.port());
        QVERIFY(retryAndRun(*form));
        peer.finish();
        if (versionIndex == 1) {
            QCOMPARE(fbi.count, quint64(files));
            received = fbi.files;
        }
        QCOMPARE(received, contents);
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        for (int row = 0; row < files; ++row)
            QCOMPARE(rowState(row), TransferState::Sent);
        ui.RzButtonClose->click();
    }

    // The first entry's details as the window shows them before the run
    // (version "2.4.3 及以上" starts none).
    void fileDetails_data()
    {
        QTest::addColumn<QString>("shortTitle");
        QTest::addColumn<QString>("longTitle");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short and Chinese") << u"Zelda"_s << u"The Legend"_s << u"塞尔达"_s
                                           << u"游戏名称：Zelda ( 塞尔达 )"_s;
        QTest::newRow("long only") << QString() << u"The Legend"_s << QString() << u"游戏名称：The Legend"_s;
        QTest::newRow("Chinese alone is unknown") << QString() << QString() << u"塞尔达"_s << u"未知"_s;
    }

    void fileDetails()
    {
        QFETCH(QString, shortTitle);
        QFETCH(QString, longTitle);
        QFETCH(QString, chinese);
        QFETCH(QString, expected);
        addRows({patternBytes(1234, 11)});
        Install::RowFileDetails &details = m_host->rows[0].details;
        details.titleShort = shortTitle;
        details.titleLong = longTitle;
        details.titleChs = chinese;
        details.productCode = u"CTR-P-ABCD"_s;
        details.titleID = u"0004000000100000"_s;
        // With version index 2, activation starts no run, so port 5000 is never tried.
        setPeer(2, 5000);
        auto form = window({u"0"_s});
        const TransToFBIFormControls ui(*form);
        QSignalSpy finished(form.get(), &TTransToFBIForm::transferFinished);
        // Called directly instead of showing the window.
        form->FormActivate();
        // No run means transferFinished never fires.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(ui.RzLabelFileGameName->text(), expected);
        const QString size = Platform::fileSizeBytesToStr(1234);
        QCOMPARE(ui.RzLabelProductCode->text(),
                 u"Product Code：CTR-P-ABCD    Title ID：0004000000100000    文件大小："_s + size);
        QCOMPARE(ui.RzLabelFilePathName->text(), u"文件："_s + m_host->rowFilePathName(0));
        // With a single entry, the current and total size labels both show that file's size.
        QCOMPARE(ui.RzLabelCurrentFileSize->text(), u"大小："_s + size);
        QCOMPARE(ui.RzLabelTotalFileSize->text(), u"大小："_s + size);
        QVERIFY(logTexts(*form).isEmpty());
    }

    // Retry with nothing left (the queue went whole, then Abort) runs
    // nothing and fails nothing.
    void retryWithEmptyQueue()
    {
        addRows({patternBytes(10, 12)});
        setPeer(2, 5000);
        // A "-1" entry stands for a file already sent.
        auto form = window({u"-1"_s});
        const TransToFBIFormControls ui(*form);
        // Enabled by hand, because no run took place to enable it.
        ui.RzButtonTransRetry->setEnabled(true);
        // The slots are called directly, Abort then Retry, with no run in progress.
        form->RzButtonTransAbortClick();
        form->RzButtonTransRetryClick();
        // Retry drops "-1" entries, leaving an empty queue, an empty fail list and an empty grid.
        QVERIFY(form->FileListIndexList.isEmpty());
        QVERIFY(form->TransFailFileIndexList.isEmpty());
        QCOMPARE(ui.NextGridFileListTransToFBI->rowCount(), 0);
    }
};

QTEST_MAIN(TestTransToFBIForm)
#include "tst_transtofbiform.moc"
