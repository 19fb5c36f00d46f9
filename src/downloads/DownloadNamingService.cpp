#include "downloads/DownloadNamingService.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

qsizetype encoded_size(QStringView text)
{
    return QFile::encodeName(text.toString()).size();
}

// Embeddings, overrides and isolates: with them "evil\u202Efdp.exe" shows
// as "evilexe.pdf".
bool reorders_text(QChar c)
{
    return (c.unicode() >= 0x202a && c.unicode() <= 0x202e)
        || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
}

} // namespace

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

QString DownloadNamingService::name_from_url(const QString &url)
{
    QString path = url.section(u'?', 0, 0).section(u'#', 0, 0);
    while (path.endsWith(u'/'))
        path.chop(1);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    return path.section(u'/', -1).trimmed();
}

QString DownloadNamingService::single_file_name(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        if (reorders_text(c))
            continue;
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            clean += u'_';
        else
            clean += c;
    }
    clean = clean.trimmed();
    bool only_dots = true;
    for (const QChar c : std::as_const(clean))
        only_dots = only_dots && c == u'.';
    return only_dots ? QString() : clean;
}

QString DownloadNamingService::normalized_file_name(const QString &name, const QString &mime_type,
                                                    const QString &url)
{
    const bool image = !extension_for_mime_type(mime_type).isEmpty();
    // "..." with an image type still becomes "image" plus the extension below.
    QString fallback = name.trimmed();
    const bool dots_only = !fallback.isEmpty() && single_file_name(fallback).isEmpty();
    if (!dots_only)
        fallback = single_file_name(fallback);
    if (fallback.isEmpty())
        fallback = single_file_name(name_from_url(url));
    if (fallback.isEmpty())
        fallback = image ? QStringLiteral("image") : QStringLiteral("download");

    qsizetype start = 0;
    while (start < fallback.size() && fallback.at(start) == u'.')
        ++start;
    const bool has_extension = fallback.mid(start).contains(u'.');
    const QString extension = extension_for_mime_type(mime_type);
    if (has_extension || extension.isEmpty())
        return dots_only ? (image ? QStringLiteral("image") : QStringLiteral("download"))
                         : fitted_name(fallback, DEFAULT_NAME_MAX);
    QString base = fallback.mid(start);
    if (base.isEmpty())
        base = QStringLiteral("image");
    return fitted_name(base + extension, DEFAULT_NAME_MAX);
}

int DownloadNamingService::name_max(const QString &folder)
{
#ifdef Q_OS_UNIX
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const long limit = ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    // Below that not even "x (99).pdf" fits; no file system in use is that narrow.
    if (limit >= 16)
        return int(qMin(limit, long(4096)));
#else
    Q_UNUSED(folder)
#endif
    return DEFAULT_NAME_MAX;
}

QString DownloadNamingService::extension(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == u'.')
        ++start;
    // From the last dot back, as many parts as stay short: "a.tar.gz" keeps
    // ".tar.gz", a long name with a dot early keeps only its last part.
    qsizetype from = name.size();
    for (qsizetype dot = name.lastIndexOf(u'.'); dot > start; dot = name.lastIndexOf(u'.', dot - 1)) {
        if (encoded_size(QStringView(name).mid(dot)) > MAX_EXTENSION_BYTES)
            break;
        from = dot;
    }
    return name.mid(from);
}

QString DownloadNamingService::fitted_name(const QString &name, int max_bytes, const QString &tag)
{
    QString ending = extension(name);
    QString base = name.chopped(ending.size());
    const qsizetype tag_bytes = encoded_size(tag);
    // An ending that leaves no room for the base is no extension worth keeping.
    if (encoded_size(ending) + tag_bytes >= max_bytes) {
        base = name;
        ending.clear();
    }
    const qsizetype budget = max_bytes - tag_bytes - encoded_size(ending);
    if (encoded_size(base) <= budget)
        return base + tag + ending;

    // Cut between grapheme clusters: never inside a character, a surrogate
    // pair, or a letter and its accents.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base);
    qsizetype cut = 0;
    qsizetype used = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        used += encoded_size(QStringView(base).mid(cut, next - cut));
        if (used > budget)
            break;
        cut = next;
    }
    QString shortened = base.left(cut);
    while (!shortened.isEmpty() && shortened.back().isSpace())
        shortened.chop(1);
    if (shortened.isEmpty())
        shortened = QStringLiteral("_");
    return shortened + tag + ending;
}
