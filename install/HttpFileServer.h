#pragma once

#include <QByteArrayView>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

#include "platform/Result.h"

struct MHD_Daemon;
struct MHD_Connection;
class HttpConnectionGuard;

// The URL push window's file server. It offers each queued file once: the
// first GET, HEAD or POST of "/" + the file's name (percent-decoded; the
// first entry spelled so, else, when no entry queued or taken is spelled
// so, the first equal ignoring letter case) takes the entry out of the
// queue and gets the file. Any other name gets an empty 200 reply; a taken
// file that is gone gets 404, one that cannot be opened 500 with the reason.
//
// The object lives on the window thread. Requests run on connection
// threads; what they have to show (the signals below) is delivered on the
// object's thread, and a request waits for that delivery before it answers,
// so the window has shown the file before its bytes go out. stop() releases
// such waiting requests, so it never waits for the window thread itself.
// Connect the signals with the default (automatic) or a queued connection;
// a slot may stop or delete the server, also from a nested event loop.
//
// No other host on the network can lock the console out: one client
// address holds only a few connections, other addresses together leave
// room for the console's, an address holding none takes the place of a
// connection still without its request from one holding several (so the
// console gets in also while its address is unknown), a connection must
// bring its whole request within a few seconds, and one that moves no byte
// for as long as FBI itself waits is dropped. A reply under way is exempt
// from the last: FBI stops reading in the middle of a file while it asks
// its user. That cannot be turned into a lock-out either, as a reply only
// ever sends a queued file, and each of them once.
class HttpFileServer final : public QObject
{
    Q_OBJECT

public:
    // Connections served at once; FBI fetches one file at a time, and a
    // flood of connections must not pile up threads.
    static constexpr unsigned int MaxConnections = 64;
    static constexpr unsigned int MaxConnectionsPerAddress = 4;
    // From the connect to the end of the request (header and body).
    static constexpr int RequestSeconds = 5;
    // No byte moved either way for this long before a reply: FBI has given
    // up by then.
    static constexpr unsigned int IdleSeconds = 15;

    explicit HttpFileServer(QObject *parent = nullptr);
    ~HttpFileServer() override;

    // The console's IPv4 address: it always finds room for its connections.
    // Takes effect at the next start(). Without one, the first address that
    // asks for a queued file by its own name is taken for the console's.
    void setConsoleAddress(const QString &address);
    // Takes effect at the next start(); IdleSeconds by default.
    void setIdleTimeout(unsigned int seconds) { m_idleSeconds = seconds; }

    // Listens on the IPv4 address and port (port 0 picks a free one), one
    // thread per connection. On failure the server stays inactive, and the
    // error's text is a whole sentence for the user.
    Platform::Result<void> start(const QString &address, quint16 port);
    // Stops listening, cuts open connections and waits for their threads.
    // Call it on the object's thread, never from a connection thread.
    void stop();
    bool isActive() const;
    quint16 port() const;
    // Connections open now, each with its thread, those cut and still
    // ending included.
    int connectionCount() const;
    // Those not cut: never more than MaxConnections.
    int servedConnectionCount() const;

    // The queue, in order: full path names and the name part of each.
    // Requests take entries out of it at any time, so hand the queue over
    // once, before its URLs go out; later (Retry) only read it, as setting
    // it from an earlier reading could bring back a file just taken.
    void setQueue(const QStringList &filePathNames);
    QStringList queuedFilePathNames() const;
    QStringList queuedFileNames() const;

    // The text after the last '/' of a path name.
    static QString fileNamePart(const QString &filePathName);
    // The name a raw request target asks for: the path without its query,
    // percent escapes read as UTF-8 bytes, one leading slash removed.
    static QString requestedName(QByteArrayView rawTarget);

signals:
    // A request for a name that is not queued (never queued or taken).
    void unknownNameRequested(const QString &name);
    // A queued file was taken by a request; followed by one of the next two.
    void fileRequested(const QString &filePathName);
    void fileMissing(const QString &filePathName);
    void fileSending(const QString &filePathName);
    // A file being sent became shorter than its announced length, so the
    // reply could not be completed: its connection was closed.
    void fileCut(const QString &filePathName);

private:
    friend struct HttpFileServerGlue;

    struct TakenEntry
    {
        QString filePathName;
        bool exactSpelling = false; // the name was asked for as it is spelled
    };
    // Connection thread: look-up and removal in one step. Nothing once
    // the server is stopping.
    std::optional<TakenEntry> takeEntry(const QString &name);
    // Any thread: queues call to run on the object's thread, unless the
    // server stops or restarts first; false when it is stopping already.
    bool postToOwner(std::function<void()> call);
    // Connection thread: runs notify on the object's thread and waits for
    // it; false when the server stopped meanwhile.
    bool runOnOwnerThread(std::function<void()> notify);
    // Any thread: emits fileCut on the object's thread, without waiting.
    void postFileCut(const QString &filePathName);
    int answer(MHD_Connection *connection, const char *rawTarget, const char *method);

    mutable QMutex m_mutex;
    QWaitCondition m_ownerDone;
    QStringList m_fileNames;     // guarded by m_mutex
    QStringList m_filePathNames; // guarded by m_mutex, index for index with m_fileNames
    QSet<QString> m_takenNames;  // guarded by m_mutex
    bool m_stopping = true;      // guarded by m_mutex
    quint64 m_generation = 0;    // guarded by m_mutex; stale notifications are dropped

    std::unique_ptr<HttpConnectionGuard> m_guard;
    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
    quint32 m_consoleAddress = 0; // network byte order; 0: none
    unsigned int m_idleSeconds = IdleSeconds;
};
