// The customization file names on any text: whatever the sanitiser makes of
// a name resolves inside the folder, and whatever the containment check
// accepts resolves inside the folder too.

#include "customizations/AssetNames.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QString FOLDER = QStringLiteral("/srv/tavelo-fuzz/customizations/global/css");

bool inside(const QString &path)
{
    return path.startsWith(FOLDER + u'/') && path.size() > FOLDER.size() + 1 && !path.contains(QChar(u'\0'))
        && QDir::cleanPath(path) == path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString ext = (data[0] & 1) ? QStringLiteral("js") : QStringLiteral("css");
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString sanitized = AssetNames::sanitize(name, ext);
    const auto kept = AssetNames::contained_path(FOLDER, sanitized);
    if (!kept || !inside(*kept) || !sanitized.endsWith(u'.' + ext, Qt::CaseInsensitive))
        abort();
    for (const QChar c : sanitized) {
        if (c.unicode() >= 0x80 || c == u'/' || c == u'\\')
            abort();
    }

    if (const auto accepted = AssetNames::contained_path(FOLDER, name); accepted && !inside(*accepted))
        abort();
    return 0;
}
