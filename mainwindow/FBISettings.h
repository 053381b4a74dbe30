#pragma once

#include <array>

#include <QString>
#include <QStringView>

class QWidget;

// The rules behind the FBI page of the main window: finding the 3DS in the
// neighbour table, choosing this computer's address in the 3DS's network,
// the check before an install window opens, and the readings of the port
// and buffer boxes the install windows use. The window gathers the control
// texts, calls these and puts the results back.
namespace FBISettings {

// Index of "2.4.3 及以上" in RzComboBoxFBIVersion: the URL-list family.
inline constexpr int UrlListVersionIndex = 2;

// Ports above this are refused by the check: the connection and the server
// would otherwise silently use the number modulo 65536.
inline constexpr int MaxPort = 65535;

// Network-card vendor prefixes of the console maker (first three bytes of a
// MAC address, upper case, no separators), in the order they are tried.
extern const std::array<QStringView, 48> NintendoMACPrefixList;

// An address box's text as the address: blanks around it (a pasted
// address often brings one) are not part of it, wherever it is used.
QString addressText(const QString &boxText);

// True when `text` contains, anywhere, four groups of one to three digits
// each optionally followed by "." (a search, not a whole-text match).
bool hasAddressForm(const QString &text);

// The text up to and including its last "."; empty without a ".".
QString networkPart(const QString &address);

// The address of the first line of `listing` whose MAC address has a prefix
// of NintendoMACPrefixList; empty when no line has one. Each line counts
// with its first "address blanks MAC" match only.
QString Detect3DSIPByARP(const QString &listing);
// The same over this computer's neighbour table.
QString Detect3DSIPByARP();

// This computer's IPv4 addresses joined by "," (loopback last); empty when
// the interfaces cannot be listed.
QString GetLocalIPList();

// The computer address for RzComboBoxComputerIP: the first local address
// whose network part occurs in `remoteIP`, else the first local address,
// else empty. `localIPList` is a ","-separated list as GetLocalIPList gives.
QString chooseComputerIP(const QString &localIPList, const QString &remoteIP);

// The readings the install windows make of the boxes' texts: a whole number,
// or the default (install/InstallDefaults.h) when the text is not one. The buffer text loses its last
// character ("256K" reads 256).
int socketPortFromText(const QString &text);
int httpPortFromText(const QString &text);
int bufferSizeKiBFromText(const QString &text);

struct PreflightInput {
    QString remoteIP;        // RzComboBoxRemoteIP's text, tested as addressText
    QString computerIP;      // RzComboBoxComputerIP's text, tested as addressText
    bool computerIPShown = false; // the URL-list family is active
    QString socketPort;      // EditPort's text
    QString httpPort;        // EditHttpPort's text, tested also while hidden
    QString confirmText;     // asked last with OK / Cancel; empty asks nothing
};

struct PreflightResult {
    bool proceed = false;
    // Which boxes' texts go to the top of their remembered lists
    // (AddComboHistory); both false when proceed is false.
    bool rememberRemoteIP = false;
    bool rememberComputerIP = false;
};

// Tests the addresses and ports in order, showing each failure or question
// in a warning box "温馨提示" owned by `owner`. Stops at the first failed
// test or a Cancel.
PreflightResult PreflightCheck(QWidget *owner, const PreflightInput &input);

} // namespace FBISettings
