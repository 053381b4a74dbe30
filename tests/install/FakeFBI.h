#pragma once

#include <functional>
#include <thread>

#include <QByteArray>
#include <QStringList>

// A stand-in for FBI on the 3DS: a TCP listener on 127.0.0.1 with an
// ephemeral port, whose behaviour each test writes as a script from the wire
// formats. The script runs on its own thread; every read is bounded in time
// so a wrong program fails the test instead of hanging it.
class FakeFBI final
{
public:
    // One file as format A delivers it: its own connection, an 8-byte
    // big-endian size, then the bytes up to the end of the stream.
    struct FormatAFile
    {
        quint64 header = 0;
        QByteArray bytes;
        bool clean = false;
    };

    FakeFBI();
    ~FakeFBI();
    FakeFBI(const FakeFBI &) = delete;
    FakeFBI &operator=(const FakeFBI &) = delete;

    quint16 port() const { return m_port; }
    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

    void start(std::function<void(FakeFBI &)> script);
    // Joins the script; call before looking at what it recorded.
    void finish();
    QStringList errors() const { return m_errors; }

    // For the scripts. Each failure is recorded in errors().
    int accept();
    bool noFurtherConnection(int waitMs);
    QByteArray readExactly(int fd, qint64 count);
    quint64 readBigEndian(int fd, int width, bool *ok);
    // Everything up to the end of the stream; *clean is false when the
    // stream ended with an error (a reset) or did not end in time.
    QByteArray readToEnd(int fd, bool *clean, int pauseEveryKiBUs = 0);
    FormatAFile receiveFormatAFile();
    bool sendBytes(int fd, const QByteArray &bytes);
    void setReceiveBuffer(int bytes);
    static void closeFd(int fd);
    void fail(const QString &what) { m_errors.append(what); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QStringList m_errors;
};
