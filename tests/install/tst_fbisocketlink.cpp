#include <QTest>

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"
#include "install/FBISocketLink.h"
#include "install/FakeFBI.h"
#include "install/LogTexts.h"
#include "install/VethLink.h"

using namespace Qt::Literals::StringLiterals;
using Install::FBISocketLink;
using TestSupport::patternBytes;

namespace {

const QByteArray Loopback = "127.0.0.1"_ba;

using Install::PeerSilence;
using Install::TcpSample;

// What TCP_INFO shows of a connection with bytes in flight: the questions
// its kernel asks (retransmissions with the window open, probes with it
// closed) and the peer's ACKs.
struct KernelEvent
{
    enum Kind { Ack, Retransmission, Probe };
    qint64 atMs;
    Kind kind;
};

// The kernel's pace, and when the peer can answer. The last ACK of the
// flowing data comes at SilentFromMs; from then the kernel asks after
// `baseMs` (its time-out), each time twice as long, at most two minutes
// apart. With the window open, an answered retransmission brings back the
// flow of ACKs (for `flowMs`, then the next loss; -1: to the end); with it
// closed every probe is answered while the link passes it, the probes back
// off all the same, and the flow comes back once the user has decided
// (`windowOpensMs`) and a probe or the window update gets through.
struct Scenario
{
    bool windowClosed = false;
    qint64 baseMs = 200;
    // Whether the `n`-th question (or window update) asked at `atMs` is
    // answered.
    std::function<bool(int n, qint64 atMs)> answered;
    qint64 flowMs = -1;
    qint64 windowOpensMs = -1;
    qint64 endMs = 900000;
};

constexpr qint64 SilentFromMs = 10000;
constexpr qint64 MostBackoffMs = 120000;
constexpr qint64 RoundTripMs = 5;

QList<KernelEvent> flowOfAcks(qint64 fromMs, qint64 toMs)
{
    QList<KernelEvent> acks;
    for (qint64 at = fromMs; at < toMs; at += 100)
        acks.append({at, KernelEvent::Ack});
    return acks;
}

QList<KernelEvent> timeline(const Scenario &scenario)
{
    QList<KernelEvent> events = flowOfAcks(0, SilentFromMs);
    int question = 0;
    qint64 silentFrom = SilentFromMs;
    qint64 at = silentFrom;
    qint64 interval = scenario.baseMs;
    bool updateSent = false;
    while (at + interval < scenario.endMs) {
        const bool open = scenario.windowOpensMs >= 0 && at + interval >= scenario.windowOpensMs;
        if (scenario.windowClosed && open && !updateSent) {
            updateSent = true;
            if (scenario.answered(question++, scenario.windowOpensMs)) {
                events += flowOfAcks(scenario.windowOpensMs, scenario.endMs);
                break;
            }
        }
        at += interval;
        events.append({at, scenario.windowClosed ? KernelEvent::Probe : KernelEvent::Retransmission});
        interval = std::min(2 * interval, MostBackoffMs);
        if (!scenario.answered(question++, at))
            continue;
        if (scenario.windowClosed && !open) {
            events.append({at + RoundTripMs, KernelEvent::Ack});
            continue;
        }
        const qint64 flowEnd = scenario.flowMs < 0 ? scenario.endMs : at + RoundTripMs + scenario.flowMs;
        events += flowOfAcks(at + RoundTripMs, std::min(flowEnd, scenario.endMs));
        silentFrom = at = flowEnd;
        interval = scenario.baseMs;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const KernelEvent &a, const KernelEvent &b) { return a.atMs < b.atMs; });
    return events;
}

// Feeds the timeline to the rule as the link reads it, every 50 ms; when
// the peer counts as gone, in ms, or -1.
qint64 cutAt(const Scenario &scenario, std::chrono::milliseconds bound = std::chrono::milliseconds(60000))
{
    const QList<KernelEvent> events = timeline(scenario);
    const PeerSilence::Clock::time_point epoch{std::chrono::hours(1)};
    PeerSilence rule(bound);
    qsizetype next = 0;
    qint64 lastAckMs = 0;
    TcpSample sample;
    sample.rttUs = RoundTripMs * 1000;
    sample.rttVarUs = 2000;
    sample.inFlight = true;
    for (qint64 now = 0; now < scenario.endMs; now += 50) {
        for (; next < events.size() && events.at(next).atMs <= now; ++next) {
            switch (events.at(next).kind) {
            case KernelEvent::Ack:
                lastAckMs = events.at(next).atMs;
                sample.probes = 0;
                break;
            case KernelEvent::Retransmission:
                ++sample.totalRetransmissions;
                break;
            case KernelEvent::Probe:
                ++sample.probes;
                break;
            }
        }
        sample.at = epoch + std::chrono::milliseconds(now);
        sample.lastAckAgoMs = quint32(now - lastAckMs);
        if (rule.gone(sample))
            return now;
    }
    return -1;
}

// The link passes nothing from `fromMs` for `forMs`; -1: for good.
std::function<bool(int, qint64)> linkOut(qint64 fromMs, qint64 forMs)
{
    return [=](int, qint64 at) { return at < fromMs || (forMs >= 0 && at >= fromMs + forMs); };
}

// A lossy link: the questions whose place in `pattern` is '-' go unanswered.
std::function<bool(int, qint64)> lossPattern(const QByteArray &pattern)
{
    return [=](int n, qint64) { return pattern.at(n % pattern.size()) != '-'; };
}

// A link losing `percent` % of the packets each way, at random (by
// `seed`): a question is answered when it and its answer both pass.
std::function<bool(int, qint64)> randomLoss(int percent, unsigned seed)
{
    return [=](int n, qint64) {
        std::mt19937 draw(seed * 7919u + unsigned(n));
        return int(draw() % 100) >= percent && int(draw() % 100) >= percent;
    };
}

// A link that answers as `answered` until it dies at `diesAtMs`.
std::function<bool(int, qint64)> diesAt(std::function<bool(int, qint64)> answered, qint64 diesAtMs)
{
    return [=](int n, qint64 at) { return at < diesAtMs && answered(n, at); };
}

// A UDP socket bound to `address` in the calling thread's namespace.
int udpSocket(const char *address, sockaddr_in *bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    *bound = {};
    bound->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &bound->sin_addr);
    socklen_t length = sizeof *bound;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(bound), sizeof *bound) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(bound), &length) != 0)
        qFatal("no UDP socket on the test network");
    return fd;
}

// Of `count` datagrams sent from `from` to `to`, how many arrived. Sent in
// small batches, so none is lost for want of buffer room.
int datagramsPassed(int from, int to, const sockaddr_in &toAddress, int count)
{
    int arrived = 0;
    char byte = 0;
    const auto drain = [&](int idleMs) {
        pollfd entry{to, POLLIN, 0};
        while (::poll(&entry, 1, idleMs) > 0)
            if (::recv(to, &byte, 1, 0) > 0)
                ++arrived;
    };
    for (int sent = 0; sent < count; ++sent) {
        ::sendto(from, "x", 1, 0, reinterpret_cast<const sockaddr *>(&toAddress), sizeof toAddress);
        if (sent % 50 == 49)
            drain(10);
    }
    drain(200);
    return arrived;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestFBISocketLink : public QObject
{
    Q_OBJECT

private slots:
    void hostToNet64_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QByteArray>("memory");
        QTest::newRow("1") << quint64(1) << QByteArray::fromHex("0000000000000001");
        QTest::newRow("258") << quint64(258) << QByteArray::fromHex("0000000000000102");
        QTest::newRow("wide") << quint64(0x0102030405060708ULL) << QByteArray::fromHex("0102030405060708");
        QTest::newRow("above 4 GiB") << quint64(0x1'0000'0001ULL) << QByteArray::fromHex("0000000100000001");
    }

    void hostToNet64()
    {
        QFETCH(quint64, value);
        QFETCH(QByteArray, memory);
        const quint64 converted = Install::HostToNet64(value);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&converted), 8), memory);
    }

    void connectFailures_data()
    {
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<int>("error");
        QTest::newRow("refused") << Loopback << ECONNREFUSED;
        QTest::newRow("three numbers") << "127.0.1"_ba << EINVAL;
        QTest::newRow("out of range") << "300.0.0.1"_ba << EINVAL;
        QTest::newRow("empty") << QByteArray() << EINVAL;
        QTest::newRow("name") << "localhost"_ba << EINVAL;
    }

    void connectFailures()
    {
        QFETCH(QByteArray, ip);
        QFETCH(int, error);
        FBISocketLink link;
        QStringList log;
        QStringList messages;
        link.setLogSink([&](const QString &text) { log.append(text); });
        link.setMessageSink([&](const QString &text) { messages.append(text); });
        QVERIFY(!link.ConnectFBI(ip, FakeFBI::closedPort()));
        QCOMPARE(link.lastError().code, error);
        QCOMPARE(log, QStringList{LogTexts::Connecting});
        QVERIFY(messages.isEmpty()); // only a failed socket creation shows a box
        QVERIFY(!link.isOpen());
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1);
        QCOMPARE(link.SendData("x", 1), -1);
        link.CloseFBISocket(); // harmless when nothing is open
    }

    // Recorded by TCP's own pace: a console back after an outage of up to
    // the bound, or on a link losing questions, is never cut, as TCP asks
    // it again only after its backoff; one whose link died is, within 3
    // minutes with the window open and 6 with it closed for minutes.
    void silenceRule_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<qint64>("diesAtMs"); // -1: the peer lives
        QTest::addColumn<qint64>("noticedWithinMs");
        const auto reading = [](qint64 baseMs, std::function<bool(int, qint64)> answered, qint64 flowMs = -1) {
            Scenario s;
            s.baseMs = baseMs;
            s.answered = std::move(answered);
            s.flowMs = flowMs;
            return s;
        };
        const auto deciding = [](std::function<bool(int, qint64)> answered, qint64 decidedAtMs) {
            Scenario s;
            s.windowClosed = true;
            s.answered = std::move(answered);
            s.windowOpensMs = decidedAtMs;
            return s;
        };
        constexpr qint64 Never = -1;
        constexpr qint64 FiveMinutes = 300000;
        // The probes of a closed window have backed off to two minutes apart
        // by then; one is answered at 334.6 s.
        constexpr qint64 LateProbeMs = SilentFromMs + 324600;

        QTest::newRow("reading, link out 40 s") << reading(200, linkOut(SilentFromMs, 40000)) << Never << qint64(0);
        QTest::newRow("reading, link out 60 s") << reading(200, linkOut(SilentFromMs, 60000)) << Never << qint64(0);
        QTest::newRow("reading, link out 60 s, RTO 400 ms")
            << reading(400, linkOut(SilentFromMs, 60000)) << Never << qint64(0);
        QTest::newRow("reading, link out 60 s, RTO 1 s")
            << reading(1000, linkOut(SilentFromMs, 60000)) << Never << qint64(0);
        QTest::newRow("reading, 30 % loss, eight lost in a row every time")
            << reading(200, lossPattern("--------+"), 2000) << Never << qint64(0);
        QTest::newRow("reading, 30 % loss, two of three lost")
            << reading(200, lossPattern("--+"), 500) << Never << qint64(0);
        QTest::newRow("user decides, link out 40 s while probes back off")
            << deciding(linkOut(SilentFromMs + 20000, 40000), SilentFromMs + FiveMinutes) << Never << qint64(0);
        QTest::newRow("user decides, link out 60 s while probes back off")
            << deciding(linkOut(SilentFromMs + 30000, 60000), SilentFromMs + FiveMinutes) << Never << qint64(0);
        QTest::newRow("user decides, link out 60 s after minutes")
            << deciding(linkOut(LateProbeMs + 70000, 60000), SilentFromMs + 700000) << Never << qint64(0);
        // Two probes lost in a row, two minutes apart, then the window
        // update and the next probe.
        QTest::newRow("user decides 5 min, 30 % loss, two in a row lost twice")
            << deciding(lossPattern("+++++++--+--+"), SilentFromMs + FiveMinutes) << Never << qint64(0);
        QTest::newRow("user decides 5 min, 30 % loss, two of three lost")
            << deciding(lossPattern("--+"), SilentFromMs + FiveMinutes) << Never << qint64(0);
        QTest::newRow("user decides 5 min, 30 % loss, every other lost")
            << deciding(lossPattern("-+"), SilentFromMs + FiveMinutes) << Never << qint64(0);

        // A user who takes his time on a lossy link: late probes lost in a
        // row, more of them than a healthy link that dies is given.
        for (unsigned seed = 1; seed <= 12; ++seed)
            QTest::addRow("user decides 5 min, 30 %% loss each way, seed %u", seed)
                << deciding(randomLoss(30, seed), SilentFromMs + FiveMinutes) << Never << qint64(0);
        for (unsigned seed = 1; seed <= 4; ++seed)
            QTest::addRow("reading, 30 %% loss each way, seed %u", seed)
                << reading(200, randomLoss(30, seed), 2000) << Never << qint64(0);
        // The probes at 51, 102.2, 204.6 and 324.6 s are lost, and the
        // window update at 5 min.
        QTest::newRow("user decides 5 min, one early loss, then four late probes lost")
            << deciding(lossPattern("+-++++------+"), SilentFromMs + FiveMinutes) << Never << qint64(0);
        // Six: from 51 to 564.6 s.
        QTest::newRow("user decides 10 min, one early loss, then six late probes lost")
            << deciding(lossPattern("+-++++--------+"), SilentFromMs + 2 * FiveMinutes) << Never << qint64(0);

        QTest::newRow("reading, link dies") << reading(200, linkOut(SilentFromMs, -1)) << SilentFromMs
                                            << qint64(180000);
        QTest::newRow("reading, link dies, RTO 400 ms")
            << reading(400, linkOut(SilentFromMs, -1)) << SilentFromMs << qint64(180000);
        QTest::newRow("reading, link dies, RTO 1 s")
            << reading(1000, linkOut(SilentFromMs, -1)) << SilentFromMs << qint64(180000);
        // Right after the answer to a probe: the next three come 2, 4 and 6
        // minutes later, and the last must be seen unanswered.
        QTest::newRow("window closed for minutes, link dies after a probe")
            << deciding(linkOut(LateProbeMs + 10, -1), Never) << LateProbeMs + 10 << qint64(361000);
        QTest::newRow("window closed for minutes, link dies between probes")
            << deciding(linkOut(LateProbeMs + 60000, -1), Never) << LateProbeMs + 60000 << qint64(360000);
        // Nine questions two minutes apart, and the wait for the last.
        constexpr qint64 LossyWithinMs = 9 * MostBackoffMs + 6000;
        const auto longer = [](Scenario s) {
            s.endMs = 1800000;
            return s;
        };
        QTest::newRow("reading, 30 % loss, link dies")
            << longer(reading(200, diesAt(lossPattern("--+"), 60000), 500)) << qint64(60000) << LossyWithinMs;
        QTest::newRow("reading, 30 % loss each way, link dies")
            << longer(reading(200, diesAt(randomLoss(30, 1), 60000), 2000)) << qint64(60000) << LossyWithinMs;
        QTest::newRow("window closed for minutes, 30 % loss, link dies")
            << longer(deciding(diesAt(lossPattern("-+"), LateProbeMs + 60000), Never)) << LateProbeMs + 60000
            << LossyWithinMs;
    }

    void silenceRule()
    {
        QFETCH(Scenario, scenario);
        QFETCH(qint64, diesAtMs);
        QFETCH(qint64, noticedWithinMs);
        const qint64 cut = cutAt(scenario);
        if (diesAtMs < 0) {
            QCOMPARE(cut, qint64(-1));
            return;
        }
        QVERIFY2(cut > diesAtMs + 60000 && cut <= diesAtMs + noticedWithinMs,
                 qPrintable(u"noticed %1 ms after it died"_s.arg(cut - diesAtMs)));
    }

    // Questions seen in one reading with a new ACK may have gone before it;
    // nothing in flight is keepalive's part; bursts are one question.
    void silenceRuleReadings()
    {
        const PeerSilence::Clock::time_point epoch{std::chrono::hours(1)};
        const auto at = [&](qint64 seconds) { return epoch + std::chrono::seconds(seconds); };
        PeerSilence rule;
        TcpSample sample;
        sample.inFlight = true;
        sample.at = at(0);
        QVERIFY(!rule.gone(sample));
        // Three bursts of retransmissions after 20 s of silence, 70 s
        // without an ACK: gone. The ACK's time, worked out from clock ticks,
        // wobbles by a few milliseconds.
        for (qint64 t : {25, 50, 100}) {
            sample.at = at(t);
            sample.lastAckAgoMs = quint32(t * 1000 - (t == 50 ? 30 : 0));
            sample.totalRetransmissions += 5;
            QVERIFY(!rule.gone(sample));
        }
        sample.at = at(102);
        sample.lastAckAgoMs = 102000;
        QVERIFY(rule.gone(sample));

        // The same, but nothing in flight: not the rule's to judge.
        rule.reset();
        sample = TcpSample();
        sample.at = at(0);
        QVERIFY(!rule.gone(sample));
        for (qint64 t : {25, 50, 100, 102}) {
            sample.at = at(t);
            sample.lastAckAgoMs = quint32(t * 1000);
            ++sample.totalRetransmissions;
            QVERIFY(!rule.gone(sample));
        }

        // An ACK in the reading of the third question answers it.
        rule.reset();
        sample = TcpSample();
        sample.inFlight = true;
        sample.at = at(0);
        QVERIFY(!rule.gone(sample));
        for (qint64 t : {25, 50}) {
            sample.at = at(t);
            sample.lastAckAgoMs = quint32(t * 1000);
            ++sample.probes;
            QVERIFY(!rule.gone(sample));
        }
        sample.at = at(100);
        sample.lastAckAgoMs = 10;
        sample.probes = 1;
        QVERIFY(!rule.gone(sample));
        sample.at = at(170);
        sample.lastAckAgoMs = 70010;
        QVERIFY(!rule.gone(sample));
    }

    // Data segments retransmitted count as loss too: a question and its
    // answer cross the link both ways.
    void silenceRuleLearnsFromRetransmissions_data()
    {
        QTest::addColumn<quint32>("retransmitted");
        QTest::addColumn<int>("unansweredToBeGone");
        QTest::newRow("none") << quint32(0) << 3;
        QTest::newRow("1 %") << quint32(10) << 3;
        QTest::newRow("5 %") << quint32(50) << 4;
        QTest::newRow("30 %") << quint32(300) << PeerSilence::MostUnansweredToBeGone;
    }

    void silenceRuleLearnsFromRetransmissions()
    {
        QFETCH(quint32, retransmitted);
        QFETCH(int, unansweredToBeGone);
        const PeerSilence::Clock::time_point epoch{std::chrono::hours(1)};
        PeerSilence rule;
        TcpSample sample;
        sample.inFlight = true;
        sample.at = epoch;
        QVERIFY(!rule.gone(sample));
        sample.at = epoch + std::chrono::seconds(1);
        sample.totalRetransmissions = retransmitted;
        sample.dataSegmentsOut = 1000;
        QVERIFY(!rule.gone(sample));
        QCOMPARE(rule.unansweredToBeGone(), unansweredToBeGone);
        // Retransmissions after the latest ACK are the questions being
        // judged, not the link's record.
        sample.at = epoch + std::chrono::seconds(30);
        sample.lastAckAgoMs = 29000;
        sample.totalRetransmissions += 500;
        sample.dataSegmentsOut += 500;
        QVERIFY(!rule.gone(sample));
        QCOMPARE(rule.unansweredToBeGone(), unansweredToBeGone);
    }

    // The test network's loss: each packet lost at random with the chance
    // asked, either way.
    void vethLinkLoses_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("leastPassed"); // of 1000
        QTest::addColumn<int>("mostPassed");
        QTest::newRow("none") << 0 << 1000 << 1000;
        QTest::newRow("30 %") << 30 << 600 << 800;
        QTest::newRow("all") << 100 << 0 << 0;
    }

    void vethLinkLoses()
    {
        QFETCH(int, percent);
        QFETCH(int, leastPassed);
        QFETCH(int, mostPassed);
        VethLink network;
        if (!network.isReady())
            QSKIP(qPrintable(u"no network of the test's own here: "_s + network.reason()));
        if (!network.setLoss(percent))
            QSKIP(qPrintable(u"no packet filter on the test network: "_s + network.reason()));
        sockaddr_in computerAddress{};
        sockaddr_in consoleAddress{};
        int computer = -1;
        int console = -1;
        network.inComputer([&] { computer = udpSocket(VethLink::ComputerAddress, &computerAddress); });
        network.inConsole([&] { console = udpSocket(VethLink::ConsoleAddress, &consoleAddress); });
        const int toConsole = datagramsPassed(computer, console, consoleAddress, 1000);
        const int toComputer = datagramsPassed(console, computer, computerAddress, 1000);
        ::close(computer);
        ::close(console);
        for (int passed : {toConsole, toComputer})
            QVERIFY2(passed >= leastPassed && passed <= mostPassed,
                     qPrintable(u"%1 of 1000 passed"_s.arg(passed)));
    }

    void socketCreationMessage()
    {
        QCOMPARE(Install::socketCreationFailedMessage(24), u"套接字建立失败;ErrorCode:24"_s);
    }

    void sendReceiveAndPeerClose()
    {
        FakeFBI peer;
        QByteArray received;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            received = fbi.readExactly(fd, 5);
            fbi.sendBytes(fd, "\x01\x02"_ba);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData("hello", 0), 0);
        QCOMPARE(link.SendData("hello", 5), 5);
        char buffer[8] = {};
        int got = 0;
        while (got < 2) {
            const int n = link.RecvData(buffer + got, 8 - got);
            QVERIFY(n > 0);
            got += n;
        }
        QCOMPARE(QByteArray(buffer, 2), "\x01\x02"_ba);
        QCOMPARE(link.RecvData(buffer, 8), 0); // FBI closed
        QCOMPARE(link.lastError().code, 0);
        QVERIFY(!link.lastError().text.isEmpty());
        peer.finish();
        QCOMPARE(received, "hello"_ba);
        link.CloseFBISocket();
        QCOMPARE(link.RecvData(buffer, 1), -1);
        link.CloseFBISocket();
    }

    // The peer sends a byte nobody reads and takes the data slowly, so the
    // tail is still queued here when the socket is closed: it must arrive,
    // followed by a clean end of stream, not a reset.
    void gracefulCloseDeliversEveryByte()
    {
        const QByteArray data = patternBytes(256 * 1024);
        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        QByteArray received;
        bool clean = false;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            fbi.sendBytes(fd, "?"_ba);
            received = fbi.readToEnd(fd, &clean, 200);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData(data.constData(), int(data.size())), int(data.size()));
        link.CloseFBISocket();
        QVERIFY(!link.isOpen());
        peer.finish();
        QCOMPARE(received.size(), data.size());
        QVERIFY(clean);
        QVERIFY(received == data);
    }

    // Bytes go from a file at an offset; a file shorter than asked ends the
    // send with the bytes it had. The delivery wait returns only once the
    // slow peer has taken every byte.
    void sendFileAndWaitDelivered()
    {
        const QByteArray data = patternBytes(300 * 1024);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(data), data.size());
        QVERIFY(file.flush());
        FakeFBI peer;
        peer.setReceiveBuffer(4096);
        QByteArray received;
        bool clean = false;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            received = fbi.readToEnd(fd, &clean, 100);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendFile(file.handle(), 1000, 200 * 1024), 200 * 1024);
        // The file ended: not the link's failure.
        QCOMPARE(link.SendFile(file.handle(), 250 * 1024, 100 * 1024), 50 * 1024);
        QVERIFY(link.waitDelivered());
        link.shutdownSend();
        QVERIFY(link.waitPeerClosed(5000));
        link.CloseFBISocket();
        peer.finish();
        QVERIFY(clean);
        QCOMPARE(received, data.mid(1000, 200 * 1024) + data.mid(250 * 1024));
    }

    // FBI closes its listener while it installs a file: a refused connect is
    // tried again, with one log line, until it listens again or the bound
    // passes.
    void connectRetriesRefusal()
    {
        FakeFBI peer;
        const quint16 port = peer.port();
        peer.closeListener();
        peer.start([](FakeFBI &fbi) {
            QThread::msleep(1200);
            if (!fbi.reopenListener())
                return;
            FakeFBI::closeFd(fbi.accept());
        });
        FBISocketLink link;
        QStringList log;
        link.setLogSink([&](const QString &line) { log.append(line); });
        QVERIFY(!link.ConnectFBI(Loopback, port)); // no retry asked
        QVERIFY(!link.ConnectFBI(Loopback, port, 300));
        QCOMPARE(link.lastError().code, ECONNREFUSED);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.ConnectFBI(Loopback, port, 10000));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(log.size(), 3);
        link.CloseFBISocket();
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u"; ")));
    }

    // Abort is the one way out that resets; a wait in progress ends with it.
    void abortEndsWaitWithReset()
    {
        FakeFBI peer;
        bool clean = true;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            fbi.readToEnd(fd, &clean);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        int pumps = 0;
        link.setEventPump([&] {
            if (++pumps == 3)
                link.abort();
        });
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        QCOMPARE(link.SendData("abc", 3), 3);
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1); // FBI never answers
        QCOMPARE(link.lastError().code, ECANCELED);
        QVERIFY(!link.isOpen());
        link.abort(); // a second Abort touches nothing
        link.CloseFBISocket();
        peer.finish();
        QVERIFY(!clean);
    }

    void receiveTimeoutBoundsTheWait()
    {
        FakeFBI peer;
        peer.start([&](FakeFBI &fbi) {
            const int fd = fbi.accept();
            bool clean = false;
            fbi.readToEnd(fd, &clean);
            FakeFBI::closeFd(fd);
        });
        FBISocketLink link;
        link.setReceiveTimeout(100);
        QVERIFY(link.ConnectFBI(Loopback, peer.port()));
        char byte = 0;
        QCOMPARE(link.RecvData(&byte, 1), -1);
        QCOMPARE(link.lastError().code, ETIMEDOUT);
        link.CloseFBISocket();
        peer.finish();
    }

    // A listener whose accept queue is full drops further SYNs, so this
    // connect would wait for the system's long retry; Abort ends it.
    void abortEndsConnect()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const quint16 port = ntohs(address.sin_port);

        FBISocketLink first; // fills the queue of one
        QVERIFY(first.ConnectFBI(Loopback, port));
        FBISocketLink blocked;
        blocked.setConnectTimeout(0);
        int pumps = 0;
        blocked.setEventPump([&] {
            if (++pumps == 10)
                blocked.abort();
        });
        const bool connected = blocked.ConnectFBI(Loopback, port);
        ::close(listener);
        if (connected)
            QSKIP("this system accepted a connection beyond the listen queue");
        QCOMPARE(blocked.lastError().code, ECANCELED);
        QVERIFY(!blocked.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestFBISocketLink)
#include "tst_fbisocketlink.moc"
