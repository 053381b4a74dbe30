#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QList>
#include <QStringList>

// The person in front of the console. Where FBI asks its user, a console
// script calls think(): it goes on once the test has called answer(), or
// after `thinkMs` when that is not negative. A question nobody answers ends
// after a bound, so a wrong program fails the test instead of hanging it.
class ConsoleUser final
{
public:
    explicit ConsoleUser(int thinkMs = -1) : m_thinkMs(thinkMs) {}

    // Console thread.
    void think();
    // Test thread: whether a question waits for its answer; answer() answers
    // it (or the next one, when none is asked yet).
    bool isThinking() const;
    void answer();
    int questions() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    const int m_thinkMs;
    bool m_thinking = false;
    int m_questions = 0;
    int m_answers = 0;
};

// A stand-in for FBI on the 3DS: a TCP listener on 127.0.0.1 (or another
// address) with an ephemeral port, whose behaviour each test writes as a script from the wire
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
    // Listens on the given IPv4 address instead, in the network namespace
    // of the thread that constructs it.
    explicit FakeFBI(const QByteArray &address);
    ~FakeFBI();
    FakeFBI(const FakeFBI &) = delete;
    FakeFBI &operator=(const FakeFBI &) = delete;

    quint16 port() const { return m_port; }
    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

    void start(std::function<void(FakeFBI &)> script);
    // Bytes the script has read so far, on all its connections.
    qint64 bytesRead() const { return m_bytesRead; }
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
    // What FBI really reads of a URL list: the length and exactly that many
    // bytes, never the sender's closing zero. Returns the bytes read.
    QByteArray readURLList(int fd);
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
    quint32 m_address = 0x7F000001; // host byte order
    quint16 m_port = 0;
    std::atomic<qint64> m_bytesRead = 0;
    std::thread m_thread;
    QStringList m_errors;
};

// Where the console's user holds it up, for the console scripts below.
struct ConsoleQuestions
{
    ConsoleUser *user = nullptr;
    // Format A: after the size ("Install the received application?");
    // format B: before the file's ready byte (for the first file "install?",
    // for later ones while FBI installs the file before).
    QList<int> beforeData;
    // Stops reading after this many bytes of file `midFile` until answered.
    int midFile = -1;
    qint64 midFileBytes = 0;
    // Format A: before the close after the file ("Install succeeded!" until
    // dismissed); format B: before the 0 after the last file (any entry).
    QList<int> beforeClose;
    // Format A: the listener stays closed after the file's connection.
    QList<int> beforeListen;

    void ask(const QList<int> &where, int file) const;
};

// FBI 1.4.17 and earlier as it behaves, as a script for FakeFBI::start: per
// file a connection while its listener is closed, the 8-byte size, exactly
// that many bytes, then it closes and listens again.
struct FormatAConsole
{
    int files = 1;
    ConsoleQuestions questions;

    QList<quint64> headers;
    QList<QByteArray> received;

    void operator()(FakeFBI &fbi);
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
    ConsoleQuestions questions;

    quint64 count = 0;
    QList<QByteArray> files;
    // Whatever came after the last file or the refusal (nothing, rightly).
    QByteArray trailing;
    bool endedCleanly = false;

    void operator()(FakeFBI &fbi);
};

// FBI 2.0.0 - 2.4.2 reading the first file until the sender stops, as a
// script for FakeFBI::start: the count, one ready byte, then everything up
// to the end of the stream.
struct FormatBReader
{
    int pauseEveryKiBUs = 0;

    QByteArray received; // after the ready byte
    bool clean = true;   // false: the stream ended with a reset

    void operator()(FakeFBI &fbi);
};
