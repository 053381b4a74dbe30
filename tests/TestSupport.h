#pragma once

#include <functional>

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

// Files and folders as the tests lay them out and look at them afterwards.
namespace TestSupport {

// Writes `bytes` to `path`, replacing what is there; makes the folder first.
bool writeFile(const QString &path, const QByteArray &bytes);

// What `path` holds; "<missing>" when it cannot be read, so that a failed
// comparison shows that the file was not there.
QByteArray readFile(const QString &path);

// The names in `folder` of the given kinds, hidden ones included, sorted.
QStringList entries(const QString &folder, QDir::Filters kinds = QDir::AllEntries);

// "relative path=content" for every file below `folder`, sorted: one look
// shows which file ended up under which name and that none was written over.
QStringList treeListing(const QString &folder);

// `size` bytes that repeat only over long stretches, different for each
// seed: a file whose every byte must arrive in its place.
QByteArray patternBytes(qint64 size, int seed = 0);

// Puts something other than a regular file under `path`: a "folder", a
// "fifo", or a "device" (a link to /dev/zero). False for another kind, or
// when it cannot be made.
bool placeNonFile(QStringView kind, const QString &path);

// Whether the file system of `path` grants read leases (tmpfs and ext4 do).
bool leasesGranted(const QString &path);

// Another user's program writing a file: a child process that runs as
// `uid` (0 stays root) and holds `path` open for writing while this object
// lives. Needs root; isOpen() says whether the child opened the file.
class ForeignWriter final
{
public:
    ForeignWriter(const QString &path, unsigned uid);
    ~ForeignWriter();
    ForeignWriter(const ForeignWriter &) = delete;
    ForeignWriter &operator=(const ForeignWriter &) = delete;

    bool isOpen() const { return m_open; }

private:
    int m_pid = -1;
    int m_hold = -1;
    bool m_open = false;
};

// The user "nobody" while an object lives: this process's effective user
// id is that of nobody (root's capabilities, CAP_LEASE among them, are gone
// meanwhile) and root again afterwards. Needs root.
class AsNobody final
{
public:
    static constexpr unsigned Uid = 65534;
    AsNobody();
    ~AsNobody();
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
};

// A folder (/dev/shm) on another file system than `than`, to move across;
// empty when this machine has none.
QString otherFileSystemBase(const QString &than);

// The warnings of connections that found no slot or signal while `build`
// ran: a window's layout that binds an event to a handler it lacks.
QStringList connectionWarnings(const std::function<void()> &build);

// The child of `parent` named `name`: a window's component by the name its
// form gives it. A name that is not there ends the test program, so a
// renamed component cannot pass unseen.
template<typename T>
T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (found == nullptr)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

} // namespace TestSupport
