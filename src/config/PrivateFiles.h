#pragma once

// The files and folders that hold what Tavelo knows about its user (settings
// with proxy addresses, the accounts, crash reports, the code injected into
// the signed-in pages): readable and writable by the user alone, whatever the
// umask, and whatever mode an imported file came with.

#include <QByteArray>
#include <QString>
#include <QStringList>

class PrivateFiles final
{
public:
    PrivateFiles() = delete;

    // Makes `path` with its missing parents; each folder it made is 0700.
    static bool makeFolder(const QString &path);
    // Narrows an existing file to 0600; true when it is (or is missing).
    static bool restrict(const QString &path);
    // Writes a whole file atomically, 0600 from its first byte.
    static bool write(const QString &path, const QByteArray &bytes);
    // Narrows `path` (a folder to 0700, a file to 0600) and, with `recursive`,
    // everything under it; returns what was wider.
    static QStringList tighten(const QString &path, bool recursive = false);
    // The program's own folders and files as an older version or another
    // program left them; says once on the output what it had to narrow.
    static void tighten_at_start();
};
