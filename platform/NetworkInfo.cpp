/*
 * Builds a text listing of the kernel's IPv4 neighbour table and a list of the machine's local
 * IPv4 addresses. The table text is split into rows and kept only when its address parses, its
 * hardware address is six nonzero bytes and its flags mark it complete. Each kept row becomes one
 * line with the address in a padded column followed by the dash-separated hardware address.
 */
#include "platform/NetworkInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace Platform {
namespace {

// A neighbour table of some thousand entries is well under this.
constexpr qint64 kMaxArpTableBytes = 4 * 1024 * 1024;
constexpr int kMacBytes = 6;
// The longest dotted address is 15 characters, so this padding lines up the hardware addresses;
// leftJustified never truncates.
constexpr int kAddressColumnWidth = 22;

// The address in canonical dotted form, or empty when `text` is none.
QString canonicalIPv4(const QString &text)
{
    if (text.contains(QChar(0)))
        return {};
    in_addr address{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
        return {};
    char buffer[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, buffer, sizeof buffer))
        return {};
    return QString::fromLatin1(buffer);
}

// "e8:4e:ce:12:34:56" as "e8-4e-ce-12-34-56"; empty when it is not six
// hexadecimal bytes or when every byte is zero.
QString listingMac(const QString &text)
{
    const QStringList bytes = text.split(u':');
    if (bytes.size() != kMacBytes)
        return {};
    bool allZero = true;
    for (const QString &byte : bytes) {
        bool ok = false;
        const uint value = byte.toUInt(&ok, 16);
        // Two digits each: "0:1:2:3:4:5" is rejected even though every part parses.
        if (!ok || byte.size() != 2)
            return {};
        allZero = allZero && value == 0;
    }
    return allZero ? QString() : bytes.join(u'-');
}

bool isComplete(const QString &flagsText)
{
    if (!flagsText.startsWith(u"0x"_s))
        return false;
    bool ok = false;
    const uint flags = flagsText.mid(2).toUInt(&ok, 16);
    // For example, "0x2" has ATF_COM set and counts as complete, while "0x0" does not.
    return ok && (flags & ATF_COM) != 0;
}

QString ipv4Text(const sockaddr *address)
{
    // Callers pass only AF_INET addresses, so this cast is sound.
    const auto *inet = reinterpret_cast<const sockaddr_in *>(address);
    char buffer[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &inet->sin_addr, buffer, sizeof buffer))
        return {};
    return QString::fromLatin1(buffer);
}

} // namespace

QString kernelArpTablePath()
{
    return u"/proc/net/arp"_s;
}

QString renderArpListing(const QString &arpTableText)
{
    QString listing;
    // The column header row starts with "IP", which fails canonicalIPv4, so it drops out with the
    // other bad rows.
    const QStringList lines = arpTableText.split(u'\n');
    for (const QString &line : lines) {
        // address, hardware type, flags, hardware address, mask, device
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        const QString address = canonicalIPv4(fields.at(0));
        const QString mac = listingMac(fields.at(3));
        if (address.isEmpty() || mac.isEmpty() || !isComplete(fields.at(2)))
            continue;
        listing += u"  "_s + address.leftJustified(kAddressColumnWidth) + mac + u'\n';
    }
    return listing;
}

QString arpListing(const QString &path)
{
    QFile file(path);
    // A table that cannot be opened gives the same empty listing as a table with no complete
    // entries.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files under /proc report no size; read until the end.
    QByteArray bytes;
    // Reading stops at the cap, and anything beyond it is dropped.
    while (bytes.size() < kMaxArpTableBytes) {
        const QByteArray chunk = file.read(qMin<qint64>(64 * 1024, kMaxArpTableBytes - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    // Latin-1 decoding maps every byte, so no input fails to decode.
    return renderArpListing(QString::fromLatin1(bytes));
}

QString arpListing()
{
    return arpListing(kernelArpTablePath());
}

QStringList localIPv4Addresses()
{
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    QStringList addresses;
    QStringList loopback;
    for (const ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
        // Entries with no address, non-IPv4 entries and interfaces that are down are skipped.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        const QString text = ipv4Text(entry->ifa_addr);
        if (text.isEmpty())
            continue;
        (entry->ifa_flags & IFF_LOOPBACK ? loopback : addresses).append(text);
    }
    freeifaddrs(interfaces);
    // Loopback addresses come last so that the externally reachable ones lead; within each group
    // the order is that of getifaddrs.
    return addresses + loopback;
}

} // namespace Platform
