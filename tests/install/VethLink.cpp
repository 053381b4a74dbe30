/*
 * Builds the test's private network and acts on it. The constructor saves a descriptor of the
 * calling thread's network namespace and makes two fresh namespaces with unshare. It joins them
 * with a veth pair set up through the ip tool, then returns the thread to where it began.
 * Descriptors opened under /proc keep each namespace alive after the thread leaves it, so setns
 * can enter it again later. A failed step records its reason in m_reason and leaves m_ready false.
 */
#include "install/VethLink.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

const char ComputerEnd[] = "sorvane0";
const char ConsoleEnd[] = "sorvane1";

int currentNamespace()
{
    // thread-self, not self, because setns and unshare here move only the calling thread;
    // O_CLOEXEC keeps the descriptor out of the ip and nft children.
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

int newNamespace()
{
    return ::unshare(CLONE_NEWNET) == 0 ? currentNamespace() : -1;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

VethLink::VethLink()
{
    m_original = currentNamespace();
    if (m_original < 0) {
        m_reason = u"no network namespace of this thread to come back to"_s;
        return;
    }
    // setUp may stop in any namespace it entered; the setns after it returns the thread to the
    // original one whether setUp succeeded or not.
    m_ready = setUp();
    ::setns(m_original, CLONE_NEWNET);
}

VethLink::~VethLink()
{
    closeFd(m_consoleControl);
    closeFd(m_console);
    closeFd(m_computer);
    closeFd(m_original);
}

bool VethLink::setUp()
{
    m_ip = QStandardPaths::findExecutable(u"ip"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s});
    if (m_ip.isEmpty()) {
        m_reason = u"iproute2's ip is not installed"_s;
        return false;
    }
    // From here the thread is inside the console's namespace, so the socket made next belongs to
    // that namespace for good.
    m_console = newNamespace();
    if (m_console < 0) {
        m_reason = u"no network namespace may be made here (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_consoleControl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // After this the thread sits in the computer's namespace, and the ip children started next
    // inherit it and configure the computer's end there.
    if (::setns(m_original, CLONE_NEWNET) != 0 || (m_computer = newNamespace()) < 0) {
        m_reason = u"no second network namespace"_s;
        return false;
    }
    // The child ip opens the console's namespace through this process.
    const QString consolePath = u"/proc/%1/fd/%2"_s.arg(::getpid()).arg(m_console);
    // For pid 1234 and m_console 5 the path reads /proc/1234/fd/5, and the peer end is created
    // straight into that namespace.
    if (!run({u"link"_s, u"add"_s, QString::fromLatin1(ComputerEnd), u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
              QString::fromLatin1(ConsoleEnd), u"netns"_s, consolePath})
        || !run({u"addr"_s, u"add"_s, QString::fromLatin1(ComputerAddress) + u"/24"_s, u"dev"_s,
                 QString::fromLatin1(ComputerEnd)})
        || !run({u"link"_s, u"set"_s, QString::fromLatin1(ComputerEnd), u"up"_s}))
        return false;
    if (::setns(m_console, CLONE_NEWNET) != 0) {
        m_reason = u"cannot enter the console's namespace"_s;
        return false;
    }
    // Both ends sit on one /24, so each namespace reaches the other's address over its own end
    // with no route added.
    return run({u"addr"_s, u"add"_s, QString::fromLatin1(ConsoleAddress) + u"/24"_s, u"dev"_s,
                QString::fromLatin1(ConsoleEnd)})
           && run({u"link"_s, u"set"_s, QString::fromLatin1(ConsoleEnd), u"up"_s});
}

bool VethLink::run(const QStringList &ipArguments)
{
    QProcess ip;
    ip.start(m_ip, ipArguments);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        m_reason = u"ip %1: %2"_s.arg(ipArguments.join(u' '), QString::fromLocal8Bit(ip.readAllStandardError()));
        return false;
    }
    return true;
}

void VethLink::inNamespace(int ns, const std::function<void()> &step) const
{
    // A link that is not ready never calls setns; either failure ends the run through qFatal, so
    // step never runs in the wrong namespace and the thread never stays in a test one.
    if (!m_ready || ::setns(ns, CLONE_NEWNET) != 0)
        qFatal("cannot enter a namespace of the test network");
    step();
    if (::setns(m_original, CLONE_NEWNET) != 0)
        qFatal("cannot leave the test network");
}

void VethLink::inComputer(const std::function<void()> &step) const
{
    inNamespace(m_computer, step);
}

void VethLink::inConsole(const std::function<void()> &step) const
{
    inNamespace(m_console, step);
}

// Usable from any thread, as m_consoleControl was made in the console's namespace. The flags are
// read first and written back with only IFF_UP changed; the zeroed request keeps the name
// terminated.
bool VethLink::setConsoleEndUp(bool up)
{
    ifreq request{};
    std::strncpy(request.ifr_name, ConsoleEnd, IFNAMSIZ - 1);
    if (::ioctl(m_consoleControl, SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags = short(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
    return ::ioctl(m_consoleControl, SIOCSIFFLAGS, &request) == 0;
}

bool VethLink::runNft(const QString &nft, const QByteArray &rules)
{
    QProcess process;
    process.start(nft, {u"-f"_s, u"-"_s});
    process.write(rules);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_reason = u"nft: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool VethLink::setLoss(int percent)
{
    if (!m_ready)
        return false;
    const QString nft = QStandardPaths::findExecutable(u"nft"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s});
    if (nft.isEmpty()) {
        m_reason = u"nftables' nft is not installed"_s;
        return false;
    }
    // For 30 the verdict reads numgen random mod 100 < 30 drop: each packet draws 0 to 99, and the
    // 30 values 0 to 29 drop it.
    const QByteArray verdict =
        percent >= 100 ? "drop"_ba : "numgen random mod 100 < "_ba + QByteArray::number(percent) + " drop"_ba;
    bool ok = true;
    // Each namespace drops what comes in over its end: the packets the
    // other end sent.
    for (const auto &[ns, end] : {std::pair{m_console, ConsoleEnd}, std::pair{m_computer, ComputerEnd}}) {
        // Declaring the table first makes the delete harmless when there is none.
        QByteArray rules = "table inet sorvane_loss\ndelete table inet sorvane_loss\n"_ba;
        // With 0 or less only the declare-and-delete remains, which removes any loss set by an
        // earlier call.
        if (percent > 0)
            rules += "table inet sorvane_loss {\nchain incoming {\ntype filter hook input priority 0;\niifname \""_ba
                     + end + "\" "_ba + verdict + "\n}\n}\n"_ba;
        inNamespace(ns, [&] { ok = ok && runNft(nft, rules); });
    }
    return ok;
}
