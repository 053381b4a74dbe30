#include "install/HttpFileServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>

#include "install/MicrohttpdOnDemand.h"
#include "install/URLList.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr unsigned int kListenBacklog = 15;
// The accept callback is what limits connections, as only it keeps room for
// the console. The library's own limit stays out of its way: the library
// counts a connection until it has joined its thread, and a limit equal to
// the program's would refuse the console whenever that count ran ahead.
constexpr unsigned int kLibraryConnectionLimit = 2 * HttpFileServer::MaxConnections;
// How often a file being sent is checked for having become shorter.
constexpr std::chrono::milliseconds kShrinkCheckInterval(100);
// A POST body is read and thrown away; a longer one closes the connection.
constexpr size_t kMaxDiscardedBody = 1024 * 1024;

const char kContentTypeDefault[] = "text/html; charset=ISO-8859-1";

// Only called once a server has started, so the library is loaded by then.
const Install::Microhttpd &mhd()
{
    return Install::loadMicrohttpd().value();
}

// A callback in the integer field of an option array entry, as the library
// takes a two-pointer option there.
template<typename Callback>
intptr_t optionValue(Callback *callback)
{
    return reinterpret_cast<intptr_t>(callback);
}

// For the body of a 500 reply: the console reads it as ISO-8859-1.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Every reply says the connection closes: one request per connection.
MHD_Result queueReply(MHD_Connection *connection, unsigned int status, MHD_Response *response,
                      bool hasContent)
{
    if (!response)
        return MHD_NO;
    mhd().addResponseHeader(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (hasContent)
        mhd().addResponseHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, kContentTypeDefault);
    const MHD_Result result = mhd().queueResponse(connection, status, response);
    mhd().destroyResponse(response);
    return result;
}

MHD_Result queueEmptyReply(MHD_Connection *connection, unsigned int status)
{
    return queueReply(connection, status,
                      mhd().createResponseFromBuffer(0, nullptr, MHD_RESPMEM_PERSISTENT), false);
}

MHD_Result queueErrorReply(MHD_Connection *connection, const QString &text)
{
    QByteArray body = text.toUtf8();
    return queueReply(connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                      mhd().createResponseFromBuffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY),
                      true);
}

struct RequestState
{
    // The request target as the client sent it, up to its first zero byte.
    const char *rawTarget = nullptr;
    size_t rawTargetLength = 0;
    bool started = false;
    size_t discardedBody = 0;
};

} // namespace

// Watches every open connection from a thread of its own, for two things the
// HTTP layer does not handle: its time-out counts idle time only, so a client
// that sends a header byte a second is never dropped; and when the file it
// sends from ends early, sendfile gives 0 bytes and the layer retries at full
// speed for ever. The guard cuts such a connection by shutting its socket
// down, which the connection's own thread then sees and ends on.
class HttpConnectionGuard final
{
public:
    using Clock = std::chrono::steady_clock;
    using CutHandler = std::function<void(const QString &filePathName)>;

    HttpConnectionGuard(CutHandler onFileCut, quint32 consoleAddress)
        : m_onFileCut(std::move(onFileCut))
        , m_consoleAddress(consoleAddress)
        , m_thread([this] { run(); })
    {
    }

    ~HttpConnectionGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        for (auto &entry : m_entries)
            closeFile(entry.second);
    }

    // Other addresses together hold at most this many connections, so the
    // console's own always find room.
    static constexpr unsigned int OthersLimit =
        HttpFileServer::MaxConnections - HttpFileServer::MaxConnectionsPerAddress;
    // Connections tracked at once, cut ones included: the layer counts a
    // connection until it has joined its thread, and its own limit must
    // never be what turns the console away.
    static constexpr unsigned int TrackedLimit = kLibraryConnectionLimit - HttpFileServer::MaxConnectionsPerAddress;

    // The layer asks before it opens a connection, and reports each one it
    // opened before it asks about the next. When the others are at their
    // limit, an address holding no connection still gets in: it takes the
    // place of a connection that has not brought its request yet, from the
    // address holding the most. The console is such an address whenever
    // its address is not known.
    bool admits(quint32 address)
    {
        std::lock_guard lock(m_mutex);
        if (m_consoleAddress != 0 && address == m_consoleAddress)
            return true;
        if (m_entries.size() >= TrackedLimit)
            return false;
        std::unordered_map<quint32, unsigned int> held;
        unsigned int others = 0;
        for (const auto &[connection, entry] : m_entries) {
            if (!entry.cut && entry.address != m_consoleAddress) {
                ++others;
                ++held[entry.address];
            }
        }
        if (others < OthersLimit)
            return true;
        if (held.contains(address))
            return false;
        Entry *victim = nullptr;
        unsigned int most = 1; // an address with a single connection keeps it
        for (auto &[connection, entry] : m_entries) {
            if (entry.cut || entry.requestReceived || entry.address == m_consoleAddress)
                continue;
            const unsigned int count = held[entry.address];
            if (count > most || (victim && count == most && entry.requestDeadline < victim->requestDeadline)) {
                victim = &entry;
                most = count;
            }
        }
        if (!victim)
            return false;
        cut(*victim);
        return true;
    }

    // The address of a connection that asked for a queued file by its own
    // name is the console's, unless one is known already.
    void adoptConsole(const MHD_Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(connection);
        if (m_consoleAddress == 0 && found != m_entries.end())
            m_consoleAddress = found->second.address;
    }

    // The layer reports a connection closed before it closes the socket,
    // and the socket is shut down only under the lock: never a stranger's.
    void opened(const MHD_Connection *connection, int socket, quint32 address)
    {
        {
            std::lock_guard lock(m_mutex);
            Entry &entry = m_entries[connection];
            entry.socket = socket;
            entry.address = address;
            entry.requestDeadline = Clock::now() + std::chrono::seconds(HttpFileServer::RequestSeconds);
        }
        m_wake.notify_all();
    }

    void closed(const MHD_Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(connection);
        if (found == m_entries.end())
            return;
        closeFile(found->second);
        m_entries.erase(found);
    }

    void requestReceived(const MHD_Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(connection);
        if (found != m_entries.end())
            found->second.requestReceived = true;
    }

    // The reply sends size bytes of the file open as fd; the guard keeps a
    // descriptor of its own, as the reply's closes when the reply ends.
    void sending(const MHD_Connection *connection, int fd, quint64 size, const QString &path)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(connection);
            if (found == m_entries.end())
                return;
            Entry &entry = found->second;
            closeFile(entry);
            entry.file = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            entry.size = size;
            entry.path = path;
        }
        m_wake.notify_all();
    }

    void replyEnded(const MHD_Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(connection);
        if (found != m_entries.end())
            closeFile(found->second);
    }

    int count(bool cutOnesToo) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                                 [cutOnesToo](const auto &entry) { return cutOnesToo || !entry.second.cut; }));
    }

private:
    struct Entry
    {
        int socket = -1;
        quint32 address = 0; // network byte order
        Clock::time_point requestDeadline;
        bool requestReceived = false;
        bool cut = false;
        int file = -1; // the guard's own descriptor of the file being sent
        quint64 size = 0;
        QString path;
    };

    static void closeFile(Entry &entry)
    {
        if (entry.file >= 0)
            ::close(entry.file);
        entry.file = -1;
    }

    static void cut(Entry &entry)
    {
        ::shutdown(entry.socket, SHUT_RDWR);
        entry.cut = true;
        closeFile(entry);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const Clock::time_point now = Clock::now();
            Clock::time_point wake = now + std::chrono::hours(1);
            QStringList cutFiles;
            for (auto &[connection, entry] : m_entries) {
                if (entry.cut)
                    continue;
                if (!entry.requestReceived) {
                    if (now >= entry.requestDeadline)
                        cut(entry);
                    else
                        wake = std::min(wake, entry.requestDeadline);
                } else if (entry.file >= 0) {
                    struct stat status {};
                    if (::fstat(entry.file, &status) == 0 && quint64(status.st_size) < entry.size) {
                        cutFiles.append(entry.path);
                        cut(entry);
                    } else {
                        wake = std::min(wake, now + kShrinkCheckInterval);
                    }
                }
            }
            if (!cutFiles.isEmpty()) {
                lock.unlock();
                for (const QString &path : std::as_const(cutFiles))
                    m_onFileCut(path);
                lock.lock();
                continue;
            }
            m_wake.wait_until(lock, wake);
        }
    }

    const CutHandler m_onFileCut;
    mutable std::mutex m_mutex;
    quint32 m_consoleAddress;                                     // guarded by m_mutex
    std::condition_variable m_wake;
    std::unordered_map<const MHD_Connection *, Entry> m_entries; // guarded by m_mutex
    bool m_stopping = false;                                      // guarded by m_mutex
    std::thread m_thread;
};

// The C callbacks of the HTTP layer.
struct HttpFileServerGlue
{
    // The target is decoded by requestedName(), so it must arrive raw: the
    // layer's own decoding would cut the name at an escaped zero byte.
    static size_t keepEscapes(void *, MHD_Connection *, char *text)
    {
        return std::strlen(text);
    }

    static quint32 ipv4Of(const sockaddr *address, socklen_t length)
    {
        if (!address || address->sa_family != AF_INET || length < socklen_t(sizeof(sockaddr_in)))
            return 0;
        return reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr;
    }

    static MHD_Result admit(void *cls, const sockaddr *address, socklen_t length)
    {
        return static_cast<HttpConnectionGuard *>(cls)->admits(ipv4Of(address, length)) ? MHD_YES : MHD_NO;
    }

    // Runs on the raw request line, before the layer splits off the query
    // or decodes anything.
    static void *rawTarget(void *, const char *uri, MHD_Connection *)
    {
        auto *state = new RequestState;
        state->rawTarget = uri;
        state->rawTargetLength = std::strlen(uri);
        return state;
    }

    // The layer reads the target as a C string, so "/a.cia\0junk" would
    // reach us as "/a.cia". Its request line is kept in one buffer, the
    // protocol version right after the target and the blank that ends it:
    // a version found further on means a zero byte inside the target.
    static bool targetHasZeroByte(const RequestState &state, const char *version)
    {
        return state.rawTarget && version != state.rawTarget + state.rawTargetLength + 1;
    }

    static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url,
                                const char *method, const char *version, const char *,
                                size_t *uploadSize, void **requestContext)
    {
        auto *state = static_cast<RequestState *>(*requestContext);
        if (!state) {
            state = new RequestState;
            *requestContext = state;
        }
        if (!state->started) {
            state->started = true;
            if (targetHasZeroByte(*state, version))
                return queueEmptyReply(connection, MHD_HTTP_BAD_REQUEST);
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            state->discardedBody += *uploadSize;
            *uploadSize = 0;
            return state->discardedBody <= kMaxDiscardedBody ? MHD_YES : MHD_NO;
        }
        auto *server = static_cast<HttpFileServer *>(cls);
        server->m_guard->requestReceived(connection);
        return MHD_Result(server->answer(connection, url, method));
    }

    static void onCompleted(void *cls, MHD_Connection *connection, void **requestContext,
                            MHD_RequestTerminationCode)
    {
        static_cast<HttpFileServer *>(cls)->m_guard->replyEnded(connection);
        delete static_cast<RequestState *>(*requestContext);
        *requestContext = nullptr;
    }

    static void onConnection(void *cls, MHD_Connection *connection, void **,
                             MHD_ConnectionNotificationCode code)
    {
        auto *guard = static_cast<HttpConnectionGuard *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo *socket =
                mhd().getConnectionInfo(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo *client =
                mhd().getConnectionInfo(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            guard->opened(connection, socket ? socket->connect_fd : -1,
                          client ? ipv4Of(client->client_addr, sizeof(sockaddr_in)) : 0);
        } else {
            guard->closed(connection);
        }
    }
};

HttpFileServer::HttpFileServer(QObject *parent)
    : QObject(parent)
{
}

HttpFileServer::~HttpFileServer()
{
    stop();
}

Platform::Result<void> HttpFileServer::start(const QString &address, quint16 port)
{
    stop();

    // IPv4 only: the address also goes into the URLs as it is.
    sockaddr_in bindAddress {};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(port);
    if (inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &bindAddress.sin_addr) != 1)
        return Platform::Error{QString(), 0, u"“%1”不是有效的 IPv4 地址。"_s.arg(address)};
    if (const Platform::Result<Install::Microhttpd> &library = Install::loadMicrohttpd(); !library) {
        const Platform::Error &missing = library.error();
        return Platform::Error{missing.path, missing.code,
                               u"无法加载程序库 %1，内置HTTP服务器未能启动。"_s.arg(missing.path)};
    }

    {
        QMutexLocker lock(&m_mutex);
        m_stopping = false;
        ++m_generation;
    }

    m_guard = std::make_unique<HttpConnectionGuard>([this](const QString &path) { postFileCut(path); },
                                                    m_consoleAddress);
    const unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION
        | MHD_USE_AUTO | MHD_USE_ITC;
    // The options as a typed array: in a variadic list, a value of another
    // width than the option reads would be taken apart wrongly.
    MHD_OptionItem options[] = {
        {MHD_OPTION_SOCK_ADDR, 0, &bindAddress},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, kListenBacklog, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, kLibraryConnectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, MaxConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, m_idleSeconds, nullptr},
        {MHD_OPTION_UNESCAPE_CALLBACK, optionValue(&HttpFileServerGlue::keepEscapes), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, optionValue(&HttpFileServerGlue::rawTarget), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, optionValue(&HttpFileServerGlue::onCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, optionValue(&HttpFileServerGlue::onConnection), m_guard.get()},
        {MHD_OPTION_END, 0, nullptr},
    };
    errno = 0;
    m_daemon = mhd().startDaemon(flags, port, &HttpFileServerGlue::admit, m_guard.get(),
                                 &HttpFileServerGlue::onRequest, this, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    const int startError = errno;
    if (!m_daemon) {
        m_guard.reset();
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        const QString reason = startError != 0 ? Platform::systemErrorText(startError) : u"未知错误"_s;
        return Platform::Error{QString(), startError,
                               u"无法在 %1 的端口 %2 上监听：%3"_s.arg(address.trimmed()).arg(port).arg(reason)};
    }

    m_port = port;
    if (const MHD_DaemonInfo *info = mhd().getDaemonInfo(m_daemon, MHD_DAEMON_INFO_BIND_PORT))
        m_port = info->port;
    return {};
}

void HttpFileServer::setConsoleAddress(const QString &address)
{
    in_addr parsed {};
    m_consoleAddress =
        inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &parsed) == 1 ? parsed.s_addr : 0;
}

void HttpFileServer::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        ++m_generation;
        m_ownerDone.wakeAll();
    }
    if (m_daemon) {
        // Joins the connection threads; none of them waits for this thread
        // any more, as they were all woken above.
        mhd().stopDaemon(m_daemon);
        m_daemon = nullptr;
        m_port = 0;
    }
    m_guard.reset();
}

bool HttpFileServer::isActive() const
{
    return m_daemon != nullptr;
}

quint16 HttpFileServer::port() const
{
    return m_port;
}

int HttpFileServer::connectionCount() const
{
    return m_guard ? m_guard->count(true) : 0;
}

int HttpFileServer::servedConnectionCount() const
{
    return m_guard ? m_guard->count(false) : 0;
}

void HttpFileServer::setQueue(const QStringList &filePathNames)
{
    QStringList names;
    names.reserve(filePathNames.size());
    for (const QString &path : filePathNames)
        names.append(fileNamePart(path));
    QMutexLocker lock(&m_mutex);
    m_filePathNames = filePathNames;
    m_fileNames = std::move(names);
    m_takenNames.clear();
}

QStringList HttpFileServer::queuedFilePathNames() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePathNames;
}

QStringList HttpFileServer::queuedFileNames() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileNames;
}

QString HttpFileServer::fileNamePart(const QString &filePathName)
{
    return filePathName.mid(filePathName.lastIndexOf(u'/') + 1);
}

QString HttpFileServer::requestedName(QByteArrayView rawTarget)
{
    const qsizetype query = rawTarget.indexOf('?');
    if (query >= 0)
        rawTarget = rawTarget.first(query);
    if (rawTarget.startsWith('/'))
        rawTarget = rawTarget.sliced(1);

    QByteArray bytes;
    bytes.reserve(rawTarget.size());
    for (qsizetype i = 0; i < rawTarget.size(); ++i) {
        const char c = rawTarget[i];
        if (c == '%' && i + 2 < rawTarget.size() && hexValue(rawTarget[i + 1]) >= 0
            && hexValue(rawTarget[i + 2]) >= 0) {
            bytes.append(char(hexValue(rawTarget[i + 1]) * 16 + hexValue(rawTarget[i + 2])));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

std::optional<HttpFileServer::TakenEntry> HttpFileServer::takeEntry(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopping || name.isEmpty())
        return std::nullopt;
    const qsizetype i = Install::indexOfName(m_fileNames, name);
    if (i < 0)
        return std::nullopt;
    // A name spelled as asked that was taken already is not answered by its
    // twin in another letter case: FBI's Retry asks the same URL again, and
    // would install the other file.
    const bool exactSpelling = m_fileNames.at(i) == name;
    if (!exactSpelling && m_takenNames.contains(name))
        return std::nullopt;
    m_takenNames.insert(m_fileNames.takeAt(i));
    return TakenEntry{m_filePathNames.takeAt(i), exactSpelling};
}

bool HttpFileServer::postToOwner(std::function<void()> call)
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopping)
            return false;
        generation = m_generation;
    }
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call), generation] {
            {
                QMutexLocker lock(&m_mutex);
                if (m_stopping || m_generation != generation)
                    return;
            }
            call();
        },
        Qt::QueuedConnection);
    return true;
}

bool HttpFileServer::runOnOwnerThread(std::function<void()> notify)
{
    // Shared with the posted call, which may outlive this request.
    auto done = std::make_shared<bool>(false);
    const bool posted = postToOwner([this, notify = std::move(notify), done] {
        // A slot may close the window and delete this server; its
        // destructor has then released the request already.
        const QPointer<HttpFileServer> alive(this);
        notify();
        if (!alive)
            return;
        QMutexLocker lock(&m_mutex);
        *done = true;
        m_ownerDone.wakeAll();
    });
    if (!posted)
        return false;

    QMutexLocker lock(&m_mutex);
    while (!*done && !m_stopping)
        m_ownerDone.wait(&m_mutex);
    return *done && !m_stopping;
}

void HttpFileServer::postFileCut(const QString &filePathName)
{
    postToOwner([this, filePathName] { emit fileCut(filePathName); });
}

int HttpFileServer::answer(MHD_Connection *connection, const char *rawTarget, const char *method)
{
    const QByteArrayView verb(method);
    if (verb != "GET" && verb != "HEAD" && verb != "POST")
        return queueEmptyReply(connection, MHD_HTTP_OK);

    const QString name = requestedName(QByteArrayView(rawTarget));
    const std::optional<TakenEntry> taken = takeEntry(name);
    if (!taken) {
        if (!runOnOwnerThread([this, name] { emit unknownNameRequested(name); }))
            return MHD_NO;
        return queueEmptyReply(connection, MHD_HTTP_OK);
    }
    if (taken->exactSpelling)
        m_guard->adoptConsole(connection);

    const QString path = taken->filePathName;
    if (!runOnOwnerThread([this, path] { emit fileRequested(path); }))
        return MHD_NO;

    const QByteArray localPath = QFile::encodeName(path);
    // Like a file-exists test: links are followed, a folder is no file.
    struct stat status {};
    if (::stat(localPath.constData(), &status) != 0 || S_ISDIR(status.st_mode)) {
        if (!runOnOwnerThread([this, path] { emit fileMissing(path); }))
            return MHD_NO;
        return queueEmptyReply(connection, MHD_HTTP_NOT_FOUND);
    }
    if (!runOnOwnerThread([this, path] { emit fileSending(path); }))
        return MHD_NO;

    // A pipe put in the file's place can neither hang the request nor be
    // sent from.
    Platform::Result<Platform::RegularFile> file = Platform::RegularFile::open(path);
    if (!file) {
        const int error = file.error().code;
        const bool otherKind = error == EINVAL || error == EISDIR;
        return queueErrorReply(connection, otherKind ? u"Not a regular file"_s : errnoText(error));
    }
    const quint64 size = file.value().status().size;
    // The reply owns the descriptor from here on and closes it.
    const int fd = file.value().release();
    MHD_Response *response = mhd().createResponseFromFd64(size, fd);
    if (!response) {
        ::close(fd);
        return MHD_NO;
    }
    if (verb != "HEAD") {
        m_guard->sending(connection, fd, size, path);
        // FBI pauses in the middle of a file while its user answers a
        // question; the reply waits for it, however long.
        mhd().setConnectionOption(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    }
    return queueReply(connection, MHD_HTTP_OK, response, true);
}
