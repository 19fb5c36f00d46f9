// Names of downloads from any name, type and address the page gives: always
// one plain, non-empty file name inside the download folder.

#include "downloads/DownloadNamingService.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\0');
    const QString name = QString::fromUtf8(parts.value(0));
    const QString mime = QString::fromUtf8(parts.value(1));
    const QString url = QString::fromUtf8(parts.value(2));

    const QString file = DownloadNamingService::normalized_file_name(name, mime, url);
    if (file.isEmpty() || file == u"." || file == u"..")
        abort();
    for (const QChar c : file) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            abort();
    }
    const QString folder = QStringLiteral("/srv/tavelo-fuzz/Downloads");
    if (QDir::cleanPath(folder + u'/' + file) != folder + u'/' + file)
        abort();
    return 0;
}
