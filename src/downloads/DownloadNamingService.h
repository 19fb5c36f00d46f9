#pragma once

// Gives downloaded files usable names: a name where the web client left none,
// an extension for images that came without one, a length the file system
// takes, and never anything that could point outside the download folder.

#include <QHash>
#include <QString>

class DownloadNamingService final
{
public:
    DownloadNamingService() = delete;

    // What most file systems take (ext4, btrfs, xfs): the length assumed
    // where the folder's own cannot be asked.
    static constexpr int DEFAULT_NAME_MAX = 255;

    static const QHash<QString, QString> IMAGE_MIME_EXTENSIONS;

    // The name for a download, fitted to DEFAULT_NAME_MAX.
    static QString normalized_file_name(const QString &name, const QString &mime_type, const QString &url);
    // ".png" and the like for image types; empty for every other type.
    static QString extension_for_mime_type(const QString &mime_type);
    static QString name_from_url(const QString &url);
    // One plain file name: separators and control characters replaced, the
    // characters that reorder text dropped, and names made only of dots emptied.
    static QString single_file_name(const QString &name);

    // The longest name, in bytes, the file system of `folder` (or of its
    // nearest existing parent) takes; DEFAULT_NAME_MAX where it cannot say.
    static int name_max(const QString &folder);
    // The end of `name` that says what the file is (".pdf", ".tar.gz"): at
    // most MAX_EXTENSION_BYTES, empty when the name has none that short.
    static QString extension(const QString &name);
    static constexpr int MAX_EXTENSION_BYTES = 32;
    // `name` with `tag` (" (2)") before its extension, the base shortened at
    // whole characters until all of it takes at most `max_bytes` bytes as
    // the file system stores it.
    static QString fitted_name(const QString &name, int max_bytes, const QString &tag = QString());
};
