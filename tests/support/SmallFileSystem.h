#pragma once

// A small in-memory file system mounted over a folder, for tests of a full
// disk or a read-only home. Only inside the mount namespace run-test makes
// with --mounts; unmounted again when the object goes.

#include <QString>

class SmallFileSystem final
{
public:
    // Mounts a file system of `bytes` over `folder` (made when missing);
    // isMounted() and error() say how that went.
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a file until the file system has no room left.
    bool fill();
    // Removes what fill() wrote.
    bool makeRoom();
    bool setReadOnly(bool readOnly);

private:
    QString m_folder;
    QString m_options;
    bool m_mounted = false;
    QString m_error;
};
