#include <QTest>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "install/FBITransfer.h"
#include "install/FakeFBI.h"
#include "install/InstallFixture.h"
#include "install/LogTexts.h"
#include "install/VethLink.h"

using namespace Qt::Literals::StringLiterals;
using namespace Install;
using namespace LogTexts;
using TestSupport::patternBytes;

namespace {

const QByteArray Loopback = "127.0.0.1"_ba;

class Recorder final : public FBITransferObserver
{
public:
    QStringList logs;
    bool retry = false;
    bool abort = true; // both start disabled; a run must say so
    QList<int> opened;
    QList<int> sent;
    QList<int> failed;
    QList<FBITransferProgress> chunks;
    // Every figure shown: after the chunks and while the run waits.
    QList<FBITransferProgress> shown;
    std::function<void(const FBITransferProgress &)> onChunk;
    std::function<void()> onPump;

    void log(const QString &text) override { logs.append(text); }
    void pumpEvents() override
    {
        if (onPump)
            onPump();
    }
    void setRetryEnabled(bool enabled) override { retry = enabled; }
    void setAbortEnabled(bool enabled) override { abort = enabled; }
    void fileOpened(int index, const QString &, quint64) override { opened.append(index); }
    void chunkSent(const FBITransferProgress &progress) override
    {
        chunks.append(progress);
        shown.append(progress);
        if (onChunk)
            onChunk(progress);
    }
    void progressChanged(const FBITransferProgress &progress) override { shown.append(progress); }
    void fileSent(int index) override { sent.append(index); }
    void fileFailed(int index) override { failed.append(index); }

    // Chunks of the file at `index` handed over, as its last report says.
    int chunksOf(int index) const
    {
        int count = 0;
        for (const FBITransferProgress &p : chunks) {
            if (p.index == index)
                count = p.chunks;
        }
        return count;
    }
};

} // namespace

class TestFBITransfer : public QObject
{
    Q_OBJECT

private:
    FileFixture m_files;

    QString writeFile(const QString &name, const QByteArray &bytes) { return m_files.writeFile(name, bytes); }

    static FBITransferSettings settings(FBIWireFormat format, quint16 port, quint16 bufKB = 1)
    {
        FBITransferSettings s;
        s.ip = Loopback;
        s.port = port;
        s.bufKB = bufKB;
        s.format = format;
        return s;
    }

private slots:
    void initTestCase() { QVERIFY(m_files.dir.isValid()); }

    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        const TransferTextFormat plain(c);
        QTest::newRow("speed") << plain.speed(3.27) << u"3.27 MB/s"_s;
        QTest::newRow("speed below one") << plain.speed(0.5) << u"0.50 MB/s"_s;
        QTest::newRow("speed not grouped") << plain.speed(1234.5) << u"1234.50 MB/s"_s;
        QTest::newRow("speed, German") << TransferTextFormat(QLocale(u"de_DE"_s)).speed(3.27) << u"3,27 MB/s"_s;
        QTest::newRow("days drop out") << timeLeftText(90000, c) << u"01:00:00"_s;
        QTest::newRow("seconds cut") << timeLeftText(3661.9, c) << u"01:01:01"_s;
        QTest::newRow("unknown") << timeLeftText(secondsLeft(100, 0.0), c) << u"00:00:00"_s;
        QTest::newRow("infinite") << timeLeftText(std::numeric_limits<double>::infinity(), c) << u"00:00:00"_s;
        QTest::newRow("nan") << timeLeftText(std::nan(""), c) << u"00:00:00"_s;
        QTest::newRow("one MiB at one MiB/s") << timeLeftText(secondsLeft(1048576 * 75, 1.0), c) << u"00:01:15"_s;
    }

    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Three connections, each with the size header, the bytes and a clean
    // end; a file of exactly two chunks is sent in two, an empty one in none.
    void formatA()
    {
        const QList<QByteArray> contents{patternBytes(3000, 1), patternBytes(2048, 2), QByteArray()};
        const QStringList paths{writeFile(u"a1.cia"_s, contents[0]), writeFile(u"a2.cia"_s, contents[1]),
                                writeFile(u"a3.cia"_s, contents[2])};
        FakeFBI peer;
        QList<QByteArray> received;
        QList<quint64> headers;
        QList<bool> clean;
        peer.start([&](FakeFBI &fbi) {
            for (int i = 0; i < 3; ++i) {
                const FakeFBI::FormatAFile file = fbi.receiveFormatAFile();
                headers.append(file.header);
                received.append(file.bytes);
                clean.append(file.clean);
            }
        });
        Recorder recorder;
        FBITransfer transfer(recorder);
        const QList<bool> sent = transfer.run(settings(FBIWireFormat::A, peer.port()), paths);
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));

        QCOMPARE(sent, (QList<bool>{true, true, true}));
        QCOMPARE(headers, (QList<quint64>{3000, 2048, 0}));
        QCOMPARE(received, contents);
        QCOMPARE(clean, (QList<bool>{true, true, true}));
        QCOMPARE(recorder.sent, (QList<int>{0, 1, 2}));
        QCOMPARE(recorder.chunksOf(0), 3);
        QCOMPARE(recorder.chunksOf(1), 2);
        QCOMPARE(recorder.chunksOf(2), 0);
        QCOMPARE(recorder.shown.last().totalSent, quint64(5048));
        QCOMPARE(recorder.shown.last().totalPercent, 100);
        QCOMPARE(recorder.logs,
                 (QStringList{Connecting, Connected, Waiting, FileDoneNext, Connecting, Connected, Waiting,
                              FileDoneNext, Connecting, Connected, Waiting, FileDone, AllDone}));
        QVERIFY(!recorder.retry);
        QVERIFY(!recorder.abort);
    }

    // Format A: a file counts as sent only when FBI, having read it, closes
    // the connection cleanly, however long its user takes to dismiss "Install
    // succeeded!" (here 90 s as the link counts time). A file smaller than
    // the socket buffers is taken by the kernel at once, whatever FBI then
    // does with it.
    void formatADelivery_data()
    {
        QTest::addColumn<int>("readBytes"); // -1: all, then close
        QTest::addColumn<int>("closeAfterSeconds");
        QTest::addColumn<bool>("sent");
        QTest::newRow("FBI closes after the file") << -1 << 0 << true;
        QTest::newRow("FBI closes 90 s after the last byte") << -1 << 90 << true;
        QTest::newRow("FBI reads part and resets") << 1000 << 0 << false;
    }

    void formatADelivery()
    {
        QFETCH(int, readBytes);
        QFETCH(int, closeAfterSeconds);
        QFETCH(bool, sent);
        // The link's clock runs a thousand times as fast as the console's.
        static constexpr int Scale = 1000;
        const QByteArray content = patternBytes(3000, 20);
        const QString path = writeFile(u"d1.cia"_s, content);
        FakeFBI peer;
        QByteArray received;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            bool ok = false;
            const quint64 size = fbi.readBigEndian(fd, 8, &ok);
            received = fbi.readExactly(fd, readBytes < 0 ? qint64(size) : readBytes);
            QThread::msleep(closeAfterSeconds * 1000 / Scale);
            FakeFBI::closeFd(fd);
        });
        Recorder recorder;
        FBITransfer transfer(recorder);
        const auto start = FBISocketLink::Clock::now();
        transfer.link().setTimeSource([start] { return start + (FBISocketLink::Clock::now() - start) * Scale; });
        transfer.link().setConnectTimeout(0);
        QCOMPARE(transfer.run(settings(FBIWireFormat::A, peer.port()), {path}), QList<bool>{sent});
        peer.finish();
        if (sent) {
            QCOMPARE(received, content);
            QCOMPARE(recorder.logs, (QStringList{Connecting, Connected, Waiting, FileDone}));
            QCOMPARE(recorder.sent, QList<int>{0});
        } else {
            QCOMPARE(recorder.logs, (QStringList{Connecting, Connected, Waiting, ChunkFailed}));
            QCOMPARE(recorder.failed, QList<int>{0});
            QVERIFY(recorder.sent.isEmpty());
            QVERIFY(recorder.retry);
        }
    }

    // FBI stops listening while it installs each file: the next connect is
    // refused for a while and tried again, so the queue completes by itself.
    // When FBI does not come back the run fails after the bound.
    void formatAReconnect_data()
    {
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("listens again") << true;
        QTest::newRow("never listens again") << false;
    }

    void formatAReconnect()
    {
        QFETCH(bool, comesBack);
        const QList<QByteArray> contents{patternBytes(3000, 21), patternBytes(5000, 22), patternBytes(100, 23)};
        const QStringList paths{writeFile(u"e1.cia"_s, contents[0]), writeFile(u"e2.cia"_s, contents[1]),
                                writeFile(u"e3.cia"_s, contents[2])};
        FakeFBI peer;
        QList<QByteArray> received;
        peer.start([&](FakeFBI &fbi) {
            for (int i = 0; i < 3; ++i) {
                const int fd = fbi.accept();
                if (fd < 0)
                    return;
                fbi.closeListener(); // until this file is installed
                bool ok = false;
                const quint64 size = fbi.readBigEndian(fd, 8, &ok);
                received.append(fbi.readExactly(fd, qint64(size)));
                FakeFBI::closeFd(fd);
                if (i == 2 || !comesBack)
                    return;
                QThread::msleep(1200);
                if (!fbi.reopenListener())
                    return;
            }
        });
        Recorder recorder;
        FBITransfer transfer(recorder);
        transfer.setReconnectTimeout(comesBack ? FBITransfer::DefaultReconnectTimeoutMs : 1500);
        QElapsedTimer total;
        total.start();
        const QList<bool> sent = transfer.run(settings(FBIWireFormat::A, peer.port()), paths);
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));
        if (comesBack) {
            QCOMPARE(sent, (QList<bool>{true, true, true}));
            QCOMPARE(received, contents);
            QCOMPARE(recorder.logs,
                     (QStringList{Connecting, Connected, Waiting, FileDoneNext, Connecting, Connected, Waiting,
                                  FileDoneNext, Connecting, Connected, Waiting, FileDone, AllDone}));
            QVERIFY(total.elapsed() >= 2400);
            return;
        }
        QCOMPARE(sent, (QList<bool>{true, false, false}));
        QCOMPARE(recorder.logs, (QStringList{Connecting, Connected, Waiting, FileDoneNext, Connecting, ConnectFailed}));
        QVERIFY(recorder.retry);
        QCOMPARE(recorder.opened, QList<int>{0});
        QVERIFY(total.elapsed() >= 1400);
    }

    void formatBAnswers_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("finalAnswer");
        QTest::addColumn<QList<bool>>("sent");
        QTest::addColumn<QList<int>>("failed");
        QTest::addColumn<QStringList>("logTail");
        QTest::newRow("both files") << QList<int>{1, 0xFF} << 0 << QList<bool>{true, true} << QList<int>{}
                                    << QStringList{FileDone, AllDone};
        QTest::newRow("zero first") << QList<int>{0} << 0 << QList<bool>{false, false} << QList<int>{}
                                    << QStringList{Connecting, Connected, Waiting, FbiStopped};
        QTest::newRow("closes first") << QList<int>{-1} << 0 << QList<bool>{false, false} << QList<int>{}
                                      << QStringList{Connecting, Connected, Waiting, FbiStopped};
        QTest::newRow("zero after the first") << QList<int>{1, 0} << 0 << QList<bool>{false, false} << QList<int>{0}
                                              << QStringList{FbiStopped};
        QTest::newRow("closes after the first") << QList<int>{1, -1} << 0 << QList<bool>{false, false}
                                                << QList<int>{0} << QStringList{FbiStopped};
        QTest::newRow("no closing zero") << QList<int>{1, 1} << -1 << QList<bool>{true, false} << QList<int>{1}
                                         << QStringList{FileDoneNext, u"开始发送文件 "_s, FbiStopped};
        QTest::newRow("one instead of the closing zero")
            << QList<int>{1, 1} << 1 << QList<bool>{true, false} << QList<int>{1}
            << QStringList{FileDoneNext, u"开始发送文件 "_s, FbiStopped};
    }

    void formatBAnswers()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, finalAnswer);
        QFETCH(QList<bool>, sent);
        QFETCH(QList<int>, failed);
        QFETCH(QStringList, logTail);
        const QList<QByteArray> contents{patternBytes(1500, 3), patternBytes(700, 4)};
        const QStringList paths{writeFile(u"b1.cia"_s, contents[0]), writeFile(u"b2.cia"_s, contents[1])};
        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = answers;
        fbi.finalAnswer = finalAnswer;
        peer.start(std::ref(fbi));
        Recorder recorder;
        FBITransfer transfer(recorder);
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port()), paths), sent);
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));

        QCOMPARE(fbi.count, quint64(2));
        QVERIFY(fbi.endedCleanly);
        for (int i = 0; i < sent.size(); ++i) {
            if (sent[i])
                QCOMPARE(fbi.files.at(i), contents.at(i));
        }
        QCOMPARE(fbi.trailing, QByteArray()); // nothing after the last file or the refusal
        QCOMPARE(recorder.sent.size(), sent.count(true));
        QCOMPARE(recorder.failed, failed);
        QStringList tail = recorder.logs.mid(recorder.logs.size() - logTail.size());
        for (QString &line : tail) {
            if (line.startsWith(u"开始发送文件 "_s))
                line = u"开始发送文件 "_s;
        }
        QCOMPARE(tail, logTail);
        QCOMPARE(recorder.retry, sent.contains(false));
        QVERIFY(!recorder.abort);
    }

    // FBI drops the connection in the middle of the second of three files.
    // The first stays sent; Retry pushes the other two, announced as 2.
    void peerClosesMidFileThenRetry()
    {
        const QStringList paths{writeFile(u"r1.cia"_s, patternBytes(4000, 5)),
                                writeFile(u"r2.cia"_s, patternBytes(16 << 20, 6)),
                                writeFile(u"r3.cia"_s, patternBytes(900, 7))};
        QStringList queue{u"5"_s, u"7"_s, u"9"_s};
        {
            FakeFBI peer;
            FormatBConsole fbi;
            fbi.answers = {1, 1};
            fbi.cutAfter = 1000;
            peer.start(std::ref(fbi));
            Recorder recorder;
            FBITransfer transfer(recorder);
            const QList<bool> sent = transfer.run(settings(FBIWireFormat::B, peer.port(), 64), paths);
            peer.finish();
            QCOMPARE(sent, (QList<bool>{true, false, false}));
            QCOMPARE(recorder.failed, QList<int>{1});
            QCOMPARE(recorder.opened, (QList<int>{0, 1}));
            QVERIFY(recorder.logs.contains(ChunkFailed));
            QVERIFY(recorder.retry);
            for (int i : recorder.sent)
                queue[i] = QStringView(SentQueueEntry).toString();
        }
        QCOMPARE(unsentQueueEntries(queue), (QStringList{u"7"_s, u"9"_s}));
        removeSentQueueEntries(queue);
        QCOMPARE(queue, (QStringList{u"7"_s, u"9"_s}));

        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = {1, 1};
        peer.start(std::ref(fbi));
        Recorder recorder;
        FBITransfer transfer(recorder);
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port(), 64), paths.mid(1)),
                 (QList<bool>{true, true}));
        peer.finish();
        QCOMPARE(fbi.count, quint64(2));
        QCOMPARE(fbi.files.at(0).size(), 16 << 20);
        QVERIFY(recorder.logs.endsWith(AllDone));
    }

    void abortMidFile()
    {
        const QString path = writeFile(u"abort.cia"_s, patternBytes(16 << 20, 8));
        FakeFBI peer;
        FormatBReader fbi;
        peer.start(std::ref(fbi));
        Recorder recorder;
        FBITransfer transfer(recorder);
        bool abortWasEnabled = false;
        recorder.onChunk = [&](const FBITransferProgress &progress) {
            if (progress.chunks == 1) {
                abortWasEnabled = recorder.abort;
                transfer.abort();
            }
        };
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port(), 64), {path}), QList<bool>{false});
        peer.finish();
        QVERIFY(abortWasEnabled);
        QVERIFY(!fbi.clean); // Abort resets
        QVERIFY(fbi.received.size() < (16 << 20) + 8);
        const qsizetype at = recorder.logs.indexOf(Aborted);
        QVERIFY(at > 0);
        QCOMPARE(recorder.logs.mid(at), (QStringList{Aborted, ChunkFailed}));
        QVERIFY(recorder.retry);
        QVERIFY(!recorder.abort);
        QCOMPARE(recorder.failed, QList<int>{0});
    }

    // On a slow link the figures follow what the console has: the bytes
    // shown never run ahead of what it has read by more than its socket
    // buffer, and the current speed is the link's, not the kernel's.
    void progressCountsAcknowledgedBytes()
    {
        constexpr qint64 Size = 3 << 20;
        constexpr int PausePerKiBUs = 250; // at most 4 MiB/s
        constexpr double MostMiBPerSecond = 1e6 / PausePerKiBUs / 1024.0;
        constexpr qint64 ReceiveBuffer = 16 * 1024;
        const QString path = writeFile(u"slow.cia"_s, patternBytes(Size, 24));
        FakeFBI peer;
        peer.setReceiveBuffer(int(ReceiveBuffer));
        FormatBConsole fbi;
        fbi.answers = {1};
        fbi.pauseEveryKiBUs = PausePerKiBUs;
        peer.start(std::ref(fbi));

        Recorder recorder;
        FBITransfer transfer(recorder);
        QElapsedTimer clock;
        clock.start();
        qint64 mostAhead = 0;
        double fastest = 0;
        recorder.onChunk = [&](const FBITransferProgress &progress) {
            // Count, header and the bytes the console's kernel holds for it.
            mostAhead = std::max(mostAhead, qint64(progress.fileSent) - (peer.bytesRead() - 12));
            if (clock.elapsed() < FBITransfer::CurrentSpeedSpanMs)
                return; // the console's empty buffer fills at once
            QString speed = progress.texts.currentSpeed;
            speed = speed.mid(speed.indexOf(u'：') + 1).remove(u" MB/s"_s).replace(u',', u'.');
            fastest = std::max(fastest, speed.toDouble());
        };
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port(), 64), {path}), QList<bool>{true});
        peer.finish();
        QCOMPARE(fbi.files.at(0).size(), Size);
        QVERIFY2(mostAhead <= 8 * ReceiveBuffer, qPrintable(QString::number(mostAhead)));
        QVERIFY2(fastest <= 2 * MostMiBPerSecond, qPrintable(QString::number(fastest)));
        QVERIFY(!recorder.chunks.isEmpty());
        QCOMPARE(recorder.shown.last().filePercent, 100);
        QCOMPARE(recorder.shown.last().fileSent, quint64(Size));
    }

    // A console whose user takes longer than the keepalive bound keeps the
    // run waiting; one that has left the network without a word is noticed
    // by the keepalive and fails the file.
    void keepAlive_data()
    {
        QTest::addColumn<bool>("vanishes");
        QTest::newRow("user thinks past the keepalive") << false;
        QTest::newRow("console leaves the network") << true;
    }

    void keepAlive()
    {
        QFETCH(bool, vanishes);
        const QByteArray content = patternBytes(3000, 25);
        const QString path = writeFile(u"k1.cia"_s, content);
        FakeFBI peer;
        bool silent = false;
        FormatBConsole fbi;
        fbi.answers = {1};
        ConsoleUser user(2500);
        fbi.questions.user = &user;
        fbi.questions.beforeData = {0};
        if (vanishes) {
            peer.start([&silent](FakeFBI &console) {
                const int fd = console.accept();
                bool ok = false;
                console.readBigEndian(fd, 4, &ok);
                // Repair mode lets the socket go without a FIN or a reset.
                const int on = 1;
                silent = ::setsockopt(fd, IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) == 0;
                FakeFBI::closeFd(fd);
            });
        } else {
            peer.start(std::ref(fbi));
        }
        Recorder recorder;
        FBITransfer transfer(recorder);
        transfer.link().setKeepAlive(1, 1, 1);
        QElapsedTimer clock;
        clock.start();
        const QList<bool> sent = transfer.run(settings(FBIWireFormat::B, peer.port()), {path});
        peer.finish();
        if (vanishes && !silent)
            QSKIP("no permission to drop a connection without a word here");
        QCOMPARE(sent, QList<bool>{!vanishes});
        if (vanishes) {
            QCOMPARE(recorder.logs.last(), FbiStopped);
            QVERIFY(clock.elapsed() < 20000);
        } else {
            QCOMPARE(fbi.files, QList<QByteArray>{content});
            QVERIFY(clock.elapsed() >= 2400);
        }
    }

    // With bytes in flight keepalive does not run. A console whose user
    // decides stops reading and holds its window closed past the silence
    // bound; it answers the window probes and is never cut. One whose link
    // drops answers nothing, whether it was reading or had its window
    // closed, and fails the file once three of TCP's questions asked after
    // a third of the bound went unanswered. One whose link comes back
    // within the bound is not cut, though TCP, backing off, asks it again
    // only well after the bound: the file arrives whole.
    void silentConsole_data()
    {
        QTest::addColumn<bool>("linkDrops");
        QTest::addColumn<bool>("readingWhenDropped");
        QTest::addColumn<int>("outageMs"); // -1: for good
        QTest::addColumn<int>("boundMs");
        QTest::newRow("user decides past the bound") << false << false << -1 << 2000;
        QTest::newRow("link drops while it reads") << true << true << -1 << 2000;
        QTest::newRow("link drops while its window is closed") << true << false << -1 << 2000;
        // TCP asks at 0.2, 0.6, 1.4, 3, 6.2 s, all lost, then at 12.6 s.
        QTest::newRow("link out for most of the bound while it reads") << true << true << 7000 << 8000;
    }

    void silentConsole()
    {
        QFETCH(bool, linkDrops);
        QFETCH(bool, readingWhenDropped);
        QFETCH(int, outageMs);
        QFETCH(int, boundMs);
        const QByteArray content = patternBytes(24 << 20, 26);
        const QString path = writeFile(u"s1.cia"_s, content);
        Recorder recorder;
        FBITransfer transfer(recorder);
        transfer.link().setSilenceBound(boundMs);

        if (!linkDrops) {
            FakeFBI peer;
            FormatBConsole fbi;
            fbi.answers = {1};
            // On loopback the probes of the closed window back off to over
            // 3 s apart meanwhile: longer than the bound without an ACK.
            ConsoleUser user(3 * boundMs + 1000);
            fbi.questions.user = &user;
            fbi.questions.midFile = 0;
            fbi.questions.midFileBytes = 1 << 20;
            peer.start(std::ref(fbi));
            QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port(), 64), {path}), QList<bool>{true});
            peer.finish();
            QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));
            QCOMPARE(user.questions(), 1);
            QVERIFY(fbi.files.at(0) == content);
            QCOMPARE(recorder.logs.last(), FileDone);
            return;
        }

        VethLink network;
        if (!network.isReady())
            QSKIP(qPrintable(u"no network of the test's own here: "_s + network.reason()));
        std::optional<FakeFBI> peer;
        network.inConsole([&peer] { peer.emplace(QByteArray(VethLink::ConsoleAddress)); });
        using Clock = std::chrono::steady_clock;
        constexpr qint64 ReadBeforeDrop = 2 << 20;
        std::atomic<bool> dropped = false;
        bool restored = false;
        std::atomic<Clock::rep> droppedAt = 0;
        QByteArray received;
        peer->start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            bool ok = false;
            fbi.readBigEndian(fd, 4, &ok);
            fbi.sendBytes(fd, "\x01"_ba);
            fbi.readBigEndian(fd, 8, &ok);
            received = fbi.readExactly(fd, ReadBeforeDrop);
            // Long enough for the probes of the closed window to back off.
            if (!readingWhenDropped)
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * boundMs + 500));
            droppedAt = Clock::now().time_since_epoch().count();
            dropped = network.drop();
            if (outageMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(outageMs));
                restored = network.restore();
                received += fbi.readExactly(fd, content.size() - ReadBeforeDrop);
                fbi.sendBytes(fd, QByteArray(1, '\0'));
            }
            FakeFBI::closeFd(fd); // a dropped link: nothing of it reaches the computer
        });
        const auto sinceDrop = [&droppedAt] {
            const Clock::rep at = droppedAt;
            return at == 0 ? std::chrono::milliseconds(0)
                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::now() - Clock::time_point(Clock::duration(at)));
        };
        // Left to the system, the run would wait a quarter of an hour.
        recorder.onPump = [&] {
            if (sinceDrop() > std::chrono::milliseconds(std::max(outageMs, 0) + 60000))
                transfer.abort();
        };
        QList<bool> sent;
        network.inComputer([&] {
            FBITransferSettings s = settings(FBIWireFormat::B, 0, 64);
            s.ip = VethLink::ConsoleAddress;
            s.port = peer->port();
            sent = transfer.run(s, {path});
        });
        const qint64 afterDrop = sinceDrop().count();
        peer->finish();
        QVERIFY(dropped);
        QVERIFY(!recorder.logs.contains(Aborted));
        if (outageMs >= 0) {
            QVERIFY2(peer->errors().isEmpty(), qPrintable(peer->errors().join(u"; ")));
            QVERIFY(restored);
            QCOMPARE(sent, QList<bool>{true});
            QVERIFY(received == content);
            QCOMPARE(recorder.logs.last(), FileDone);
            return;
        }
        QVERIFY2(peer->errors().isEmpty(), qPrintable(peer->errors().join(u"; ")));
        QCOMPARE(sent, QList<bool>{false});
        QCOMPARE(recorder.logs.last(), ChunkFailed);
        QCOMPARE(recorder.failed, QList<int>{0});
        QVERIFY(recorder.retry);
        // The third question after a third of the bound: a few seconds on
        // this link when it was reading; with the window closed for a while
        // the probes were already further apart.
        QVERIFY2(afterDrop >= boundMs && afterDrop < boundMs + 40000, qPrintable(QString::number(afterDrop)));
    }

    // A console on a link losing 30 % of the packets each way, reading:
    // TCP retransmits, often several times over before an ACK comes, at a
    // time-out of seconds, and with the bound shrunk three questions lost in
    // a row would cut it many a run. The loss it has shown asks for a run of
    // nine: the file arrives whole. The loss starts once the file count
    // is through, and the console waits for the bytes longer than the fake
    // FBI does, as TCP backs off to many seconds between tries on such a
    // link (most runs take a few seconds, a rare one minutes).
    void lossyConsole()
    {
        VethLink network;
        if (!network.isReady())
            QSKIP(qPrintable(u"no network of the test's own here: "_s + network.reason()));
        if (!network.setLoss(0))
            QSKIP(qPrintable(u"no packet filter on the test network: "_s + network.reason()));
        const QByteArray content = patternBytes(32 << 10, 27);
        const QString path = writeFile(u"l1.cia"_s, content);
        Recorder recorder;
        // The link's own bound: a shrunk one would ask TCP's early, closely
        // spaced retransmissions to stand for the late ones, and cut a live
        // link now and then. The table of timelines tries the rule itself.
        FBITransfer transfer(recorder);
        std::optional<FakeFBI> peer;
        network.inConsole([&peer] { peer.emplace(QByteArray(VethLink::ConsoleAddress)); });
        bool lossy = false;
        QByteArray received;
        bool closed = false;
        peer->start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            bool ok = false;
            fbi.readBigEndian(fd, 4, &ok);
            lossy = network.setLoss(30);
            fbi.sendBytes(fd, "\x01"_ba);
            constexpr qsizetype HeaderBytes = 8;
            // Past TCP's longest backoff: a live link brings the next bytes.
            constexpr int LossyWaitMs = 130000;
            char buffer[4096];
            pollfd entry{fd, POLLIN, 0};
            while (received.size() < HeaderBytes + content.size() && ::poll(&entry, 1, LossyWaitMs) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, n);
            }
            received.remove(0, HeaderBytes);
            fbi.sendBytes(fd, QByteArray(1, '\0'));
            ::shutdown(fd, SHUT_WR);
            while (::poll(&entry, 1, LossyWaitMs) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            closed = true;
            FakeFBI::closeFd(fd);
        });
        QList<bool> sent;
        network.inComputer([&] {
            FBITransferSettings s = settings(FBIWireFormat::B, peer->port(), 64);
            s.ip = VethLink::ConsoleAddress;
            sent = transfer.run(s, {path});
        });
        peer->finish();
        QVERIFY2(peer->errors().isEmpty(), qPrintable(peer->errors().join(u"; ")));
        QVERIFY(lossy);
        QCOMPARE(sent, QList<bool>{true});
        QVERIFY(received == content);
        QVERIFY(closed);
        QCOMPARE(recorder.logs.last(), FileDone);
    }

    // An activation arriving through the event pump must not start a
    // second run inside the first; no files start none at all.
    void noNestedOrEmptyRun()
    {
        const QString path = writeFile(u"n1.cia"_s, patternBytes(3000, 12));
        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = {1};
        peer.start(std::ref(fbi));
        Recorder recorder;
        FBITransfer transfer(recorder);
        QList<bool> nested{true};
        recorder.onChunk = [&](const FBITransferProgress &) {
            QVERIFY(transfer.isRunning());
            nested = transfer.run(settings(FBIWireFormat::B, peer.port()), {path});
        };
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port()), {path}), QList<bool>{true});
        peer.finish();
        QVERIFY(nested.isEmpty());
        QCOMPARE(fbi.count, quint64(1));
        QVERIFY(!transfer.isRunning());
        QVERIFY(transfer.run(settings(FBIWireFormat::B, peer.port()), {}).isEmpty());
    }

    void connectionRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("A") << int(FBIWireFormat::A);
        QTest::newRow("B") << int(FBIWireFormat::B);
    }

    void connectionRefused()
    {
        QFETCH(int, format);
        const QStringList paths{writeFile(u"c1.cia"_s, patternBytes(10, 9)), writeFile(u"c2.cia"_s, patternBytes(10, 9))};
        Recorder recorder;
        FBITransfer transfer(recorder);
        QCOMPARE(transfer.run(settings(FBIWireFormat(format), FakeFBI::closedPort()), paths),
                 (QList<bool>{false, false}));
        QCOMPARE(recorder.logs, (QStringList{Connecting, ConnectFailed}));
        QVERIFY(recorder.retry);
        QVERIFY(recorder.opened.isEmpty());
    }

    void unopenableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("gone") << u"gone"_s;
        QTest::newRow("FIFO in its place") << u"fifo"_s;
        QTest::newRow("link to a device in its place") << u"device"_s;
        QTest::newRow("folder in its place") << u"folder"_s;
    }

    // The second file is gone by its turn, or something other than a file
    // stands in its place: a FIFO would block the window's thread, a device
    // announce 0 bytes. Its size counted as 0 (a folder's as what stat
    // says), so the bytes sent may equal the total, but the run has not sent
    // everything.
    void unopenableFile()
    {
        QFETCH(QString, kind);
        const QString missing = m_files.dir.filePath(kind + u".cia"_s);
        std::jthread writer;
        if (kind == u"fifo"_s) {
            const QByteArray encoded = QFile::encodeName(missing);
            QVERIFY(TestSupport::placeNonFile(kind, missing));
            // Were the FIFO opened for reading, the open would wait for a
            // writer: this one comes after a while, so that the test fails
            // instead of hanging.
            writer = std::jthread([encoded](std::stop_token stop) {
                for (int i = 0; i < 100 && !stop.stop_requested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (stop.stop_requested())
                    return;
                if (const int fd = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
            });
        } else if (kind != u"gone"_s) {
            QVERIFY(TestSupport::placeNonFile(kind, missing));
        }

        const QStringList paths{writeFile(u"v1.cia"_s, patternBytes(3000, 10)), missing};
        FakeFBI peer;
        QByteArray second;
        bool secondClean = false;
        peer.start([&](FakeFBI &fbi) {
            int fd = fbi.accept();
            bool clean = false;
            fbi.readToEnd(fd, &clean);
            FakeFBI::closeFd(fd);
            fd = fbi.accept();
            second = fbi.readToEnd(fd, &secondClean);
            FakeFBI::closeFd(fd);
        });
        Recorder recorder;
        FBITransfer transfer(recorder);
        QCOMPARE(transfer.run(settings(FBIWireFormat::A, peer.port()), paths), (QList<bool>{true, false}));
        peer.finish();
        QVERIFY(secondClean);
        QVERIFY(second.isEmpty());
        QCOMPARE(recorder.logs.last(), u"打开文件时出现错误 "_s + missing);
        QVERIFY(!recorder.logs.contains(AllDone));
        QVERIFY(recorder.retry);
        QVERIFY(!recorder.abort);
    }

    void fileChangesWhileSent_data()
    {
        QTest::addColumn<qint64>("newSize");
        QTest::addColumn<bool>("sent");
        QTest::newRow("shrinks") << qint64(100 * 1024) << false;
        QTest::newRow("emptied") << qint64(0) << false;
        QTest::newRow("grows") << qint64(2 << 20) << true;
    }

    void fileChangesWhileSent()
    {
        QFETCH(qint64, newSize);
        QFETCH(bool, sent);
        const QByteArray original = patternBytes(1 << 20, 11);
        const QString path = writeFile(u"changing.cia"_s, original);
        FakeFBI peer;
        FormatBConsole fbi;
        fbi.answers = {1};
        peer.start(std::ref(fbi));
        Recorder recorder;
        recorder.onChunk = [&](const FBITransferProgress &progress) {
            if (progress.chunks == 1 && !QFile::resize(path, newSize))
                qFatal("cannot resize the test file");
        };
        FBITransfer transfer(recorder);
        QCOMPARE(transfer.run(settings(FBIWireFormat::B, peer.port(), 64), {path}), QList<bool>{sent});
        peer.finish();
        QVERIFY(fbi.endedCleanly); // FBI is not left waiting
        if (sent) {
            QCOMPARE(fbi.files.at(0), original); // exactly the announced bytes
            QCOMPARE(fbi.trailing, QByteArray());
        } else {
            QVERIFY(fbi.files.at(0).size() < original.size());
            QVERIFY(recorder.logs.contains(u"读取文件时出现错误 "_s + path));
            QVERIFY(recorder.retry);
            QCOMPARE(recorder.failed, QList<int>{0});
        }
    }
};

QTEST_GUILESS_MAIN(TestFBITransfer)
#include "tst_fbitransfer.moc"
