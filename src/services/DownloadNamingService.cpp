#include "services/DownloadNamingService.h"

#include <QUrl>

const QHash<QString, QString> DownloadNamingService::IMAGE_MIME_EXTENSIONS = {
    {QStringLiteral("image/jpeg"), QStringLiteral(".jpeg")},
    {QStringLiteral("image/jpg"), QStringLiteral(".jpeg")},
    {QStringLiteral("image/png"), QStringLiteral(".png")},
    {QStringLiteral("image/gif"), QStringLiteral(".gif")},
    {QStringLiteral("image/webp"), QStringLiteral(".webp")},
    {QStringLiteral("image/bmp"), QStringLiteral(".bmp")},
    {QStringLiteral("image/svg+xml"), QStringLiteral(".svg")},
    {QStringLiteral("image/tiff"), QStringLiteral(".tiff")},
    {QStringLiteral("image/x-icon"), QStringLiteral(".ico")},
    {QStringLiteral("image/vnd.microsoft.icon"), QStringLiteral(".ico")},
};

QString DownloadNamingService::extension_for_mime_type(const QString &mime_type)
{
    return IMAGE_MIME_EXTENSIONS.value(mime_type.section(u';', 0, 0).trimmed().toLower());
}

QString DownloadNamingService::nameFromUrl(const QString &url)
{
    QString path = url.section(u'?', 0, 0).section(u'#', 0, 0);
    while (path.endsWith(u'/'))
        path.chop(1);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    return path.section(u'/', -1).trimmed();
}

QString DownloadNamingService::singleFileName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            clean += u'_';
        else
            clean += c;
    }
    clean = clean.trimmed();
    bool onlyDots = true;
    for (const QChar c : std::as_const(clean))
        onlyDots = onlyDots && c == u'.';
    return onlyDots ? QString() : clean;
}

QString DownloadNamingService::normalized_file_name(const QString &name, const QString &mime_type,
                                                    const QString &url)
{
    const bool image = !extension_for_mime_type(mime_type).isEmpty();
    // "..." with an image type still becomes "image" plus the extension below.
    QString fallback = name.trimmed();
    const bool dotsOnly = !fallback.isEmpty() && singleFileName(fallback).isEmpty();
    if (!dotsOnly)
        fallback = singleFileName(fallback);
    if (fallback.isEmpty())
        fallback = singleFileName(nameFromUrl(url));
    if (fallback.isEmpty())
        fallback = image ? QStringLiteral("image") : QStringLiteral("download");

    qsizetype start = 0;
    while (start < fallback.size() && fallback.at(start) == u'.')
        ++start;
    const bool hasExtension = fallback.mid(start).contains(u'.');
    const QString extension = extension_for_mime_type(mime_type);
    if (hasExtension || extension.isEmpty())
        return dotsOnly ? (image ? QStringLiteral("image") : QStringLiteral("download")) : fallback;
    QString base = fallback.mid(start);
    if (base.isEmpty())
        base = QStringLiteral("image");
    return base + extension;
}
