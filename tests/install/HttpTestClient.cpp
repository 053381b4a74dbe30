/*
 * A minimal HTTP/1.1 client for the tests. requestText builds a request and exchange sends it on a
 * fresh connection, reads the reply and hands it to parseReply. exchangeWhileServing runs exchange
 * on a worker thread while this thread keeps processing events, so a server on this thread can
 * answer.
 */
#include "HttpTestClient.h"

#include <QList>
#include <QTcpSocket>

namespace HttpTestClient {

Reply parseReply(const QByteArray &data)
{
    Reply reply;
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers, or without the HTTP/1.1 status line, gotStatus
    // stays false.
    if (headerEnd < 0 || !data.startsWith("HTTP/1.1 "))
        return reply;
    const QList<QByteArray> lines = data.first(headerEnd).split('\n');
    reply.gotStatus = true;
    // The three characters after "HTTP/1.1 " give the status. For example, "HTTP/1.1 404 Not
    // Found" gives 404.
    reply.status = lines.first().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines are split on "\n", and trimming removes the "\r" at the end of each.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, is skipped. A repeated header
        // name keeps its last value.
        if (colon > 0)
            reply.headers.insert(line.first(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    reply.body = data.mid(headerEnd + 4);
    return reply;
}

QByteArray requestText(const QByteArray &method, const QByteArray &target, const QByteArray &body)
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Content-Length is sent only with a non-empty body.
    if (!body.isEmpty())
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

Reply exchange(quint16 port, const QByteArray &request, qint64 bodyLimit, const QHostAddress &source)
{
    QTcpSocket socket;
    // Binding first lets a test choose the client's address.
    if (!socket.bind(source))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(30000);
    QByteArray data;
    while (socket.waitForReadyRead(60000)) {
        data += socket.readAll();
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        // For example, with bodyLimit 100, reading stops once 100 bytes have arrived after the
        // headers.
        if (bodyLimit >= 0 && headerEnd >= 0 && data.size() - headerEnd - 4 >= bodyLimit)
            break;
    }
    // Takes what arrived with the last ready signal, or after the server closed, before parsing.
    data += socket.readAll();
    return parseReply(data);
}

Reply exchangeWhileServing(quint16 port, const QByteArray &request)
{
    auto future = std::async(std::launch::async, [port, request] { return exchange(port, request); });
    // The worker owns the socket; this thread only pumps events until the future is ready.
    return awaitServing(future);
}

} // namespace HttpTestClient
