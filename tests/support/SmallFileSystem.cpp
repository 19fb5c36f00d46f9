/*
 * Mounts a tmpfs of a chosen size over a folder and brings it to two states on demand: full,
 * through one filler file that grows until the kernel refuses more, and read-only, through a
 * remount. m_mounted alone decides whether the destructor unmounts. Failures leave their text in
 * m_error, which a later success does not clear.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString filler(const QString &folder)
{
    return folder + QStringLiteral("/.filler");
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes)
    : m_folder(QDir(folder).absolutePath())
    , m_options(QStringLiteral("size=%1,mode=0700").arg(bytes))
{
    QDir().mkpath(m_folder);
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mount("tavelo-test", path.constData(), "tmpfs", 0, m_options.toLatin1().constData()) != 0)
        m_error = QStringLiteral("mount over %1: %2 (run the test under run-test --mounts)")
                      .arg(m_folder, systemError());
    else
        m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the mount out of the tree at once, even while files in it are still open; a
    // plain unmount would fail with EBUSY then.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill()
{
    // Written with the system's calls: a buffered file would hide where the
    // room ran out.
    const int fd
        = ::open(QFile::encodeName(filler(m_folder)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        m_error = systemError();
        return false;
    }
    const QByteArray block(4096, 'f');
    bool full = false;
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written < 0) {
            // A short write is not the end: the loop goes round and the next call reports the
            // reason. errno is read here because close() may overwrite it.
            full = errno == ENOSPC;
            if (!full)
                m_error = systemError();
            break;
        }
    }
    ::close(fd);
    return full;
}

bool SmallFileSystem::makeRoom()
{
    return QFile::remove(filler(m_folder));
}

bool SmallFileSystem::setReadOnly(bool readOnly)
{
    // MS_REMOUNT changes the existing mount and keeps its files. Turning read-only fails with
    // EBUSY while a file in it is open for writing.
    const unsigned long flags = MS_REMOUNT | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
    if (::mount("tavelo-test", QFile::encodeName(m_folder).constData(), "tmpfs", flags,
                m_options.toLatin1().constData())
        != 0) {
        m_error = systemError();
        return false;
    }
    return true;
}
