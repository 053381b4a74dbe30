#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "install/FBISocketLink.h"

// The list of web addresses FBI 2.4.3 and later downloads from: how file
// names and typed addresses are encoded, the packet that carries the list,
// and its push over TCP.
namespace Install {

// Keeps "-", ".", 0-9, A-Z and a-z; every other UTF-16 unit becomes the
// UTF-8 bytes of that unit alone as "%XX" (upper case). A surrogate pair is
// encoded from its whole code point, so the server can match the name.
QString EncodeFileNameForURL(const QString &name);
// The same with "/" and ":" kept as well: a whole typed address.
QString EncodeURL(const QString &line);

// "http://" + computer address + ":" + port + "/" + encoded name + "\n" for
// every name, in the system code page.
QByteArray fileURLListText(const QString &computerIP, quint16 httpPort, const QStringList &fileNames);
// EncodeURL of every line + "\n", blank lines included, in the system code page.
QByteArray typedURLListText(const QStringList &lines);
// The entries of such a list that count against FBI's limit: FBI makes an
// entry of every line, a blank one too ("http://"), so all lines up to the
// last one that holds more than blanks. Blank lines after it may be dropped
// without harm.
qsizetype typedURLCount(const QStringList &lines);

// The first index of `name` in `names` spelled exactly so, else the first
// equal ignoring letter case (two names that differ only in case are two
// files here); -1 when absent.
qsizetype indexOfName(const QStringList &names, const QString &name);

// FBI refuses lists of this many bytes or more.
inline constexpr qsizetype URLListTextLimit = 131072;
// FBI takes this many URLs of a list and drops the rest without a word.
inline constexpr qsizetype URLListMaxURLs = 128;
bool urlListTextFits(const QByteArray &text);

// 4-byte big-endian length, the text, one zero byte; nothing for a text
// that does not fit.
std::optional<QByteArray> URLListPacket(const QByteArray &text);

struct URLPushOptions
{
    // Logged when the text does not fit; empty logs nothing.
    QString tooLongLogText;
    // Logged as soon as FBI's TCP has acknowledged the whole packet.
    QString sentLogText;
    // The connection stays open this long after the packet so FBI can read
    // it; a failed connection is closed at once.
    int closeDelayMs = 2000;
    // How long the console may take to acknowledge the packet. FBI reads
    // the list before it asks its user, so a live console takes it in well
    // under a second.
    int deliveryTimeoutMs = 60000;

    // The URL push window and the send-URL dialog.
    static URLPushOptions forFileList();
    static URLPushOptions forTypedList();
};

// SendFailed: the packet did not reach the console whole.
enum class URLPushResult { TooLong, ConnectFailed, SendFailed, Sent };

// Logs through the link's log sink as the install windows do. The packet
// counts as sent once the console's TCP has acknowledged every byte of it.
// Nothing is read from FBI: its 0 comes only when its user said No or the
// whole install is over, long after the connection is closed.
URLPushResult pushURLList(FBISocketLink &link, const QByteArray &ip, quint16 port, const QByteArray &text,
                          const URLPushOptions &options);

} // namespace Install
