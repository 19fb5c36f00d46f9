#pragma once

// Gives downloaded files usable names: a name where the web client left none,
// an extension for images that came without one, and never anything that
// could point outside the download folder.

#include <QHash>
#include <QString>

class DownloadNamingService final
{
public:
    DownloadNamingService() = delete;

    static const QHash<QString, QString> IMAGE_MIME_EXTENSIONS;

    static QString normalized_file_name(const QString &name, const QString &mime_type, const QString &url);
    // ".png" and the like for image types; empty for every other type.
    static QString extension_for_mime_type(const QString &mime_type);
    static QString nameFromUrl(const QString &url);
    // One plain file name: separators and control characters replaced, and
    // names made only of dots emptied.
    static QString singleFileName(const QString &name);
};
