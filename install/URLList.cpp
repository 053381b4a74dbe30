/*
 * Builds the URL lists that FBI 2.4.3 and later reads, and pushes them over an FBISocketLink. File
 * names and typed addresses are percent-encoded and joined one per line, with a trailing newline,
 * then converted to the system code page. URLListPacket wraps the text in a length prefix and a
 * zero terminator. pushURLList checks the size before it opens any connection, then connects,
 * sends, waits for delivery, lingers and closes.
 */
#include "install/URLList.h"

#include <algorithm>
#include <cerrno>

#include <QtEndian>

#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

// Only ASCII letters, digits, "-" and "." pass; "_" and "~" are encoded too, so "a_b" becomes
// "a%5Fb".
bool isUnreserved(char16_t unit)
{
    return unit == u'-' || unit == u'.' || (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z')
           || (unit >= u'a' && unit <= u'z');
}

QString percentEncode(const QString &text, bool keepPathCharacters)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString out;
    // Only a hint: a unit outside ASCII grows to up to nine characters, so the string may still
    // grow past this.
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (isUnreserved(unit) || (keepPathCharacters && (unit == u'/' || unit == u':'))) {
            out += QChar(unit);
            continue;
        }
        // Two units are taken together only for a well-formed high-low pair; such a pair gives
        // four UTF-8 bytes, so twelve output characters.
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        // A lone surrogate becomes U+FFFD, as the system's converter makes it;
        // Qt would give "?", which a real "?" would then collide with.
        const QByteArray utf8 = length == 1 && QChar::isSurrogate(unit) ? QByteArray("\xEF\xBF\xBD")
                                                                        : text.mid(i, length).toUtf8();
        // Skips the low surrogate that was just encoded with its high one.
        i += length - 1;
        for (const char byte : utf8) {
            const auto b = static_cast<unsigned char>(byte);
            out += u'%';
            // The high nibble comes first, then the low one: a space (0x20) becomes "%20".
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0x0F]);
        }
    }
    return out;
}

} // namespace

QString EncodeFileNameForURL(const QString &name)
{
    return percentEncode(name, false);
}

QString EncodeURL(const QString &line)
{
    return percentEncode(line, true);
}

QByteArray fileURLListText(const QString &computerIP, quint16 httpPort, const QStringList &fileNames)
{
    // Built once for all names; with port 8080 the prefix ends in ":8080/".
    const QString prefix = u"http://"_s + computerIP + u':' + QString::number(httpPort) + u'/';
    QString text;
    for (const QString &name : fileNames)
        text += prefix + EncodeFileNameForURL(name) + u'\n';
    return Platform::toSystemCodePage(text);
}

QByteArray typedURLListText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += EncodeURL(line) + u'\n';
    return Platform::toSystemCodePage(text);
}

qsizetype typedURLCount(const QStringList &lines)
{
    // Searches from the back for the last line that is not blank after trimming; the distance to
    // crend counts that line and every line before it. Example: "a", "", "b", " ", "" gives 3; all
    // blank gives 0.
    const auto last =
        std::find_if(lines.crbegin(), lines.crend(), [](const QString &line) { return !line.trimmed().isEmpty(); });
    return std::distance(last, lines.crend());
}

qsizetype indexOfName(const QStringList &names, const QString &name)
{
    // The exact match is tried over the whole list first, so a name spelled exactly so wins over
    // an earlier case twin.
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool urlListTextFits(const QByteArray &text)
{
    // The comparison is strict: a text of exactly URLListTextLimit bytes is refused.
    return text.size() < URLListTextLimit;
}

std::optional<QByteArray> URLListPacket(const QByteArray &text)
{
    if (!urlListTextFits(text))
        return std::nullopt;
    // The four uninitialised bytes are overwritten by the big-endian length. A 300-byte text gives
    // 00 00 01 2C, the text, then one zero byte: 305 bytes in all.
    QByteArray packet(4, Qt::Uninitialized);
    qToBigEndian(quint32(text.size()), packet.data());
    packet += text;
    packet += '\0';
    return packet;
}

URLPushOptions URLPushOptions::forFileList()
{
    return {u"链接数据量超过了FBI软件规定范围！"_s, u"等待FBI客户端确认接收数据..."_s};
}

URLPushOptions URLPushOptions::forTypedList()
{
    return {QString(), u"URL链接发送成功"_s};
}

URLPushResult pushURLList(FBISocketLink &link, const QByteArray &ip, quint16 port, const QByteArray &text,
                          const URLPushOptions &options)
{
    // With no sink set, logging does nothing.
    const auto log = [&link](const QString &line) {
        if (link.logSink())
            link.logSink()(line);
    };
    const std::optional<QByteArray> packet = URLListPacket(text);
    // A text that is too long returns before any connection is made, so nothing has to be closed.
    if (!packet) {
        if (!options.tooLongLogText.isEmpty())
            log(options.tooLongLogText);
        return URLPushResult::TooLong;
    }
    if (!link.ConnectFBI(ip, port)) {
        log(u"连接失败，请重新尝试！"_s);
        // The link is closed on the failed path as well.
        link.CloseFBISocket();
        return URLPushResult::ConnectFailed;
    }
    log(u"连接成功，准备传输数据..."_s);
    // Short-circuit: waitDelivered runs only when SendData reported the whole packet. A partial
    // send counts as SendFailed without any wait.
    const bool delivered = link.SendData(packet->constData(), int(packet->size())) == packet->size()
                           && link.waitDelivered(options.deliveryTimeoutMs);
    if (delivered)
        log(options.sentLogText);
    // A window that closed meanwhile has reset the link: nothing to wait for.
    if (link.lastError().code != ECANCELED)
        link.pause(options.closeDelayMs);
    // Every path that reached ConnectFBI closes the socket, whether or not the packet was sent.
    link.CloseFBISocket();
    return delivered ? URLPushResult::Sent : URLPushResult::SendFailed;
}

} // namespace Install
