#pragma once

#include <functional>
#include <thread>

#include <QByteArray>
#include <QList>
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
    // `pauseEveryKiBUs` > 0 makes a slow console: a pause after every KiB.
    QByteArray readExactly(int fd, qint64 count, int pauseEveryKiBUs = 0);
    quint64 readBigEndian(int fd, int width, bool *ok);
    // Everything up to the end of the stream; *clean is false when the
    // stream ended with an error (a reset) or did not end in time.
    QByteArray readToEnd(int fd, bool *clean, int pauseEveryKiBUs = 0);
    FormatAFile receiveFormatAFile();
    bool sendBytes(int fd, const QByteArray &bytes);
    // What FBI does with a URL list: reads the 4-byte length and exactly
    // that many bytes and the closing zero, answers 0 and closes. Returns
    // the bytes read.
    QByteArray answerURLPacket(int fd);
    // FBI stops listening while it installs a file and listens again on the
    // same port afterwards.
    void closeListener();
    bool reopenListener();
    void setReceiveBuffer(int bytes);
    static void closeFd(int fd);
    void fail(const QString &what) { m_errors.append(what); }

private:
    bool listen(quint16 port);

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QStringList m_errors;
};

// FBI 2.0.0 - 2.4.2 as it behaves, as a script for FakeFBI::start: the
// count, then before each file a ready byte, the size and exactly that many
// bytes; after the last file it answers 0 and ends its side.
struct FormatBConsole
{
    // The ready byte for each file; -1 closes the connection instead.
    QList<int> answers;
    // >= 0: the connection is closed after that many data bytes of the last
    // answered file, the rest unread (a reset).
    qint64 cutAfter = -1;
    // After the last file; -1 ends without it.
    int finalAnswer = 0;
    int pauseEveryKiBUs = 0;

    quint64 count = 0;
    QList<QByteArray> files;
    // Whatever came after the last file or the refusal (nothing, rightly).
    QByteArray trailing;
    bool endedCleanly = false;

    void operator()(FakeFBI &fbi);
};
