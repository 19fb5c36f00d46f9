#include "customizations/AssetNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool allowed(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'.'
        || c == U'_' || c == U'-';
}

} // namespace

QString AssetNames::sanitize(const QString &name, const QString &ext)
{
    QString base = name.trimmed();
    // Either separator: a name written on Windows must not bring its folders.
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);

    QString clean;
    clean.reserve(base.size());
    for (const char32_t c : base.toUcs4())
        clean += allowed(c) ? QChar(char16_t(c)) : QChar(u'_');

    if (clean.isEmpty())
        clean = QStringLiteral("custom.") + ext;
    if (!clean.endsWith(u'.' + ext, Qt::CaseInsensitive))
        clean += u'.' + ext;
    return clean;
}

QString AssetNames::free_name(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int counter = 1;; ++counter) {
        const QString candidate = stem + u'_' + QString::number(counter) + extension;
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

std::optional<QString> AssetNames::contained_path(const QString &folder, const QString &name)
{
    // The file system would cut the name at a NUL character.
    if (name.contains(QChar(u'\0')))
        return std::nullopt;
    const QString root = QDir::cleanPath(folder);
    // An absolute name stands for itself, as joining paths treats it.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : root + u'/' + name);
    if (!path.startsWith(root + u'/') || path.size() <= root.size() + 1)
        return std::nullopt;
    return path;
}
