#pragma once

#include <chrono>
#include <future>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMap>

// A plain HTTP client for the tests of the file server and of the window
// that runs it: one request per connection, as FBI makes them.
namespace HttpTestClient {

struct Reply
{
    bool gotStatus = false;
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    qint64 bodySize = 0; // where the body is not kept
};

// Splits what the server sent into status, headers and body.
Reply parseReply(const QByteArray &data);

QByteArray requestText(const QByteArray &method, const QByteArray &target, const QByteArray &body = {});

// Blocking HTTP exchange for a worker thread; reads until the server closes
// the connection, or until bodyLimit bytes of body when it is not negative.
// The client's address is 127.0.0.1 unless another is given. No status
// when the connection is refused or cut before a reply.
Reply exchange(quint16 port, const QByteArray &request, qint64 bodyLimit = -1,
               const QHostAddress &source = QHostAddress::LocalHost);

// Waits for a worker while this thread goes on serving as the window thread.
template<typename T>
T awaitServing(std::future<T> &future)
{
    const QDeadlineTimer deadline(120000);
    while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (deadline.hasExpired())
            qFatal("request did not finish");
    }
    return future.get();
}

// exchange() on a worker thread while this one serves events.
Reply exchangeWhileServing(quint16 port, const QByteArray &request);

} // namespace HttpTestClient
