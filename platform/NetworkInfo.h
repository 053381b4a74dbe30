#pragma once

#include <QString>
#include <QStringList>

// The two look-ups the FBI settings make on this computer's network: the
// neighbour (ARP) table and the addresses of the local interfaces.
namespace Platform {

// The kernel's IPv4 neighbour table.
QString kernelArpTablePath();

// Renders the text of the kernel's neighbour table (the /proc/net/arp
// format: a header line, then "address type flags MAC mask device") as
// listing lines of the form
//   "  192.168.1.30          e8-4e-ce-12-34-56"
// one per entry, in table order: the address, blanks, the six bytes of the
// hardware address with "-" between them, in the case the table gives.
// Entries that are not complete (no "complete" flag, an all-zero address)
// name no live device and are left out, as are lines that do not have the
// table's form and hardware addresses that are not six bytes long.
QString renderArpListing(const QString &arpTableText);

// Reads the neighbour table at `path` and renders it as above; empty when
// the file cannot be read. Reading stops at a few MiB.
QString arpListing(const QString &path);
QString arpListing();

// The IPv4 addresses of the interfaces that are up, dotted decimal, in the
// order the system lists them with loopback interfaces last. Empty when the
// system cannot list its interfaces.
QStringList localIPv4Addresses();

} // namespace Platform
