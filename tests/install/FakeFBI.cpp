/*
 * A scriptable TCP peer that plays the console in the install tests, with a ConsoleUser standing
 * in for the person who answers its prompts. A test builds a FakeFBI, which binds a listener, and
 * passes a script to start(). The script runs on its own thread and uses accept, readExactly,
 * readBigEndian, readToEnd and sendBytes to act out one wire format. Every wait is bounded by
 * poll, and each failure is appended to errors(). The test must call finish() before it reads what
 * the script recorded. The script structs at the end hold both their settings and their results.
 */
#include "install/FakeFBI.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long any single wait for a connection or for data may take before the script gives up.
constexpr int PeerTimeoutMs = 15000;
// No question in a test stays open longer.
constexpr int LongestThoughtMs = 30000;
// No test sends more than this; a larger announced size is a wrong header.
constexpr qint64 MaxRead = qint64(64) << 20;

// True only when data or a connection is pending within the timeout. Timeouts, errors and a stream
// that has ended all look different from one another to poll, but here a timeout or poll error
// gives false.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

} // namespace

void ConsoleUser::think()
{
    std::unique_lock lock(m_mutex);
    // Each call numbers its question. The wait ends once answer() has been called at least that
    // many times in all, so an answer given before the question lets think() return at once.
    const int question = ++m_questions;
    m_thinking = true;
    const auto answered = [&] { return m_answers >= question; };
    // With m_thinkMs set, the user answers unprompted after that long, and sooner if answer()
    // comes first.
    if (m_thinkMs >= 0)
        m_answered.wait_for(lock, std::chrono::milliseconds(m_thinkMs), answered);
    else
        m_answered.wait_for(lock, std::chrono::milliseconds(LongestThoughtMs), answered);
    // A question that timed out still counts as answered, so the next answer() goes to the next
    // question rather than to this one.
    m_answers = std::max(m_answers, question);
    m_thinking = false;
}

bool ConsoleUser::isThinking() const
{
    std::lock_guard lock(m_mutex);
    return m_thinking;
}

void ConsoleUser::answer()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_answers;
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    m_answered.notify_all();
}

int ConsoleUser::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

void ConsoleQuestions::ask(const QList<int> &where, int file) const
{
    // Only the indices in `where` hold the script up, and only when a user is attached.
    if (user && where.contains(file))
        user->think();
}

FakeFBI::FakeFBI()
{
    if (!listen(0))
        fail(u"listener: errno %1"_s.arg(errno));
}

FakeFBI::FakeFBI(const QByteArray &address)
{
    // inet_pton gives network byte order. m_address is kept in host order, and listen() converts
    // it back with htonl.
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.constData(), &parsed) != 1) {
        fail(u"listener: no IPv4 address"_s);
        return;
    }
    m_address = ntohl(parsed.s_addr);
    // Port 0 lets the system choose a free port; listen() then reads the chosen port back with
    // getsockname.
    if (!listen(0))
        fail(u"listener: errno %1"_s.arg(errno));
}

bool FakeFBI::listen(quint16 port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(m_address);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    return true;
}

void FakeFBI::closeListener()
{
    closeFd(m_listener);
    m_listener = -1;
}

bool FakeFBI::reopenListener()
{
    // Binds the port found at construction, so the client can reconnect to the number it already
    // knows.
    if (listen(m_port))
        return true;
    fail(u"listen again: errno %1"_s.arg(errno));
    return false;
}

FakeFBI::~FakeFBI()
{
    // The script thread is joined before the listener closes, so the script never uses a closed
    // descriptor.
    finish();
    closeFd(m_listener);
}

quint16 FakeFBI::closedPort()
{
    quint16 port = 0;
    {
        // The probe binds a port and closes it on leaving this scope, so the number is free again
        // once it is returned.
        FakeFBI probe;
        port = probe.port();
    }
    return port;
}

void FakeFBI::start(std::function<void(FakeFBI &)> script)
{
    // The script runs on its own thread and is given this object, so it can call the helpers
    // below.
    m_thread = std::thread([this, script = std::move(script)] { script(*this); });
}

void FakeFBI::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FakeFBI::setReceiveBuffer(int bytes)
{
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int FakeFBI::accept()
{
    if (!waitReadable(m_listener, PeerTimeoutMs)) {
        fail(u"no connection came"_s);
        return -1;
    }
    // Returns -1 and records the error if accept itself fails.
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        fail(u"accept: errno %1"_s.arg(errno));
    return fd;
}

bool FakeFBI::noFurtherConnection(int waitMs)
{
    // True when no new connection is pending within `waitMs`.
    return !waitReadable(m_listener, waitMs);
}

QByteArray FakeFBI::readExactly(int fd, qint64 count, int pauseEveryKiBUs)
{
    // A header that decodes to more than MaxRead is rejected here, before any memory is allocated
    // for it.
    if (count < 0 || count > MaxRead) {
        fail(u"implausible length %1"_s.arg(count));
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        if (!waitReadable(fd, PeerTimeoutMs)) {
            fail(u"read timed out after %1 of %2 bytes"_s.arg(done).arg(count));
            // A timeout records an error. A closed or reset stream returns the short data without
            // recording one.
            return bytes.left(done);
        }
        // A slow console receives at most 1 KiB per recv. For example, 3000 bytes would arrive in
        // pieces of at most 1024, with a pause after each piece.
        const qint64 want = pauseEveryKiBUs > 0 ? qMin<qint64>(1024, count - done) : count - done;
        const ssize_t n = ::recv(fd, bytes.data() + done, size_t(want), 0);
        if (n <= 0)
            return bytes.left(done); // the caller sees the short read
        done += n;
        m_bytesRead += n;
        if (pauseEveryKiBUs > 0)
            ::usleep(useconds_t(pauseEveryKiBUs));
    }
    return bytes;
}

quint64 FakeFBI::readBigEndian(int fd, int width, bool *ok)
{
    const QByteArray bytes = readExactly(fd, width);
    *ok = bytes.size() == width;
    quint64 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

FakeFBI::FormatAFile FakeFBI::receiveFormatAFile()
{
    FormatAFile file;
    const int fd = accept();
    bool ok = false;
    file.header = readBigEndian(fd, 8, &ok);
    // file.clean is true only when the client closed its side in an orderly way.
    file.bytes = readToEnd(fd, &file.clean);
    closeFd(fd);
    return file;
}

QByteArray FakeFBI::readToEnd(int fd, bool *clean, int pauseEveryKiBUs)
{
    QByteArray bytes;
    char buffer[1024];
    *clean = false;
    for (;;) {
        if (!waitReadable(fd, PeerTimeoutMs))
            return bytes;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return bytes;
        if (n == 0) {
            *clean = true;
            return bytes;
        }
        bytes.append(buffer, n);
        m_bytesRead += n;
        if (bytes.size() > MaxRead)
            return bytes;
        if (pauseEveryKiBUs > 0)
            ::usleep(useconds_t(pauseEveryKiBUs));
    }
}

bool FakeFBI::sendBytes(int fd, const QByteArray &bytes)
{
    // MSG_NOSIGNAL makes a peer that has already closed give an error instead of raising SIGPIPE.
    // True only when all the bytes go out in one call.
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

QByteArray FakeFBI::answerURLPacket(int fd)
{
    QByteArray packet = readURLList(fd);
    if (packet.isEmpty())
        return {};
    packet += readExactly(fd, 1);
    // Returns the prefix, the list and the byte after it, in the order they arrived.
    sendBytes(fd, QByteArray(1, '\0'));
    return packet;
}

QByteArray FakeFBI::readURLList(int fd)
{
    bool ok = false;
    const quint64 length = readBigEndian(fd, 4, &ok);
    if (!ok)
        return {};
    // The length prefix is rebuilt from the decoded value so that the result matches the bytes on
    // the wire. For example, a length of 300 becomes 00 00 01 2C.
    QByteArray packet(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        packet[i] = char(length >> (24 - 8 * i));
    return packet + readExactly(fd, qint64(length));
}

void FakeFBI::closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Reads a file's bytes, stopping where the user is asked in the middle.
static QByteArray readFile(FakeFBI &fbi, int fd, qint64 size, const ConsoleQuestions &questions, int file,
                           int pauseEveryKiBUs = 0)
{
    // For example, with size 10000 and midFileBytes 4096, the function reads 4096 bytes, waits for
    // the answer, then reads 5904. When midFileBytes is at least the size, there is no pause.
    if (questions.midFile != file || questions.midFileBytes >= size)
        return fbi.readExactly(fd, size, pauseEveryKiBUs);
    QByteArray bytes = fbi.readExactly(fd, questions.midFileBytes, pauseEveryKiBUs);
    questions.ask({file}, file);
    return bytes + fbi.readExactly(fd, size - questions.midFileBytes, pauseEveryKiBUs);
}

void FormatAConsole::operator()(FakeFBI &fbi)
{
    for (int i = 0; i < files; ++i) {
        const int fd = fbi.accept();
        if (fd < 0)
            return;
        // While the file is handled, no listener exists, so a new connection from the client is
        // refused.
        fbi.closeListener(); // until it is done with this file
        bool ok = false;
        // The header is appended even when it is short, so headers and received keep the same
        // index.
        headers.append(fbi.readBigEndian(fd, 8, &ok));
        if (!ok) {
            fbi.fail(u"no size header"_s);
            FakeFBI::closeFd(fd);
            return;
        }
        questions.ask(questions.beforeData, i);
        received.append(readFile(fbi, fd, qint64(headers.last()), questions, i));
        questions.ask(questions.beforeClose, i);
        FakeFBI::closeFd(fd);
        questions.ask(questions.beforeListen, i);
        // After the last file the listener stays closed.
        if (i + 1 < files && !fbi.reopenListener())
            return;
    }
}

void FormatBConsole::operator()(FakeFBI &fbi)
{
    const int fd = fbi.accept();
    bool ok = false;
    count = fbi.readBigEndian(fd, 4, &ok);
    if (!ok)
        fbi.fail(u"no file count"_s);
    // Reading the count has to succeed before any file is asked for. The loop also ends when the
    // answers run out, before the count is reached.
    for (int i = 0; ok && i < answers.size(); ++i) {
        questions.ask(questions.beforeData, i);
        if (answers.at(i) < 0) {
            FakeFBI::closeFd(fd);
            // A refusal counts as a clean end because this side closes deliberately.
            endedCleanly = true;
            return;
        }
        fbi.sendBytes(fd, QByteArray(1, char(answers.at(i))));
        // An answer of 0 stops the transfer; whatever the client then sends is read as `trailing`.
        if (answers.at(i) == 0)
            break;
        const quint64 size = fbi.readBigEndian(fd, 8, &ok);
        if (!ok) {
            fbi.fail(u"no size header"_s);
            break;
        }
        // Only the last answered file can be cut off. The connection is closed with the rest of
        // that file unread.
        const bool cut = cutAfter >= 0 && i == answers.size() - 1;
        files.append(cut ? fbi.readExactly(fd, cutAfter, pauseEveryKiBUs)
                         : readFile(fbi, fd, qint64(size), questions, i, pauseEveryKiBUs));
        if (cut) {
            FakeFBI::closeFd(fd);
            return;
        }
        if (quint64(i) + 1 == count) {
            if (!questions.beforeClose.isEmpty())
                questions.ask(questions.beforeClose, questions.beforeClose.first());
            if (finalAnswer >= 0)
                fbi.sendBytes(fd, QByteArray(1, char(finalAnswer)));
            ::shutdown(fd, SHUT_WR);
            break;
        }
    }
    trailing = fbi.readToEnd(fd, &endedCleanly);
    FakeFBI::closeFd(fd);
}

void FormatBReader::operator()(FakeFBI &fbi)
{
    const int fd = fbi.accept();
    bool ok = false;
    // The file count is read but not used; the ready byte is sent whatever it says.
    fbi.readBigEndian(fd, 4, &ok);
    fbi.sendBytes(fd, "\x01"_ba);
    received = fbi.readToEnd(fd, &clean, pauseEveryKiBUs);
    FakeFBI::closeFd(fd);
}
