#pragma once

#include <cerrno>

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A small tmpfs of the test's own: a second file system to move across, and
// a disk that can be filled. Mounting needs root (or CAP_SYS_ADMIN); where
// it is refused the caller skips.
class ScratchMount final
{
public:
    explicit ScratchMount(int kibibytes)
    {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, options.constData())
                    == 0;
    }
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes one file until the file system has no block left.
    bool fill() const
    {
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, '\xAA');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
