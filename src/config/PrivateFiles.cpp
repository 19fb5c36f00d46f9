#include "config/PrivateFiles.h"

#include "core/Console.h"
#include "core/Constants.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr QFile::Permissions FILE_MODE
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions FOLDER_MODE = FILE_MODE | QFile::ExeOwner | QFile::ExeUser;
constexpr QFile::Permissions OTHERS = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

bool narrow(const QFileInfo &info, QStringList *changed)
{
    if (info.isSymLink() || !info.exists())
        return true;
    if (!(info.permissions() & OTHERS))
        return true;
    const bool ok = QFile::setPermissions(info.absoluteFilePath(), info.isDir() ? FOLDER_MODE : FILE_MODE);
    if (ok && changed)
        changed->append(info.absoluteFilePath());
    return ok;
}

} // namespace

bool PrivateFiles::makeFolder(const QString &path)
{
    QStringList missing;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Made narrow: there is no moment at which another user could look in.
        if (!QDir().mkdir(folder, FOLDER_MODE) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

bool PrivateFiles::restrict(const QString &path)
{
    return narrow(QFileInfo(path), nullptr);
}

bool PrivateFiles::write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file's mode is what the renamed file keeps.
    file.setPermissions(FILE_MODE);
    return file.write(bytes) == bytes.size() && file.commit();
}

QStringList PrivateFiles::tighten(const QString &path, bool recursive)
{
    QStringList changed;
    const QFileInfo root(path);
    narrow(root, &changed);
    if (recursive && root.isDir() && !root.isSymLink()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            narrow(it.fileInfo(), &changed);
        }
    }
    return changed;
}

void PrivateFiles::tighten_at_start()
{
    const auto home = [](QStandardPaths::StandardLocation location) {
        return QDir(QStandardPaths::writableLocation(location)).filePath(APP_NAME);
    };
    const QString config = home(QStandardPaths::GenericConfigLocation);
    const QString data = home(QStandardPaths::GenericDataLocation);
    const QString cache = home(QStandardPaths::GenericCacheLocation);
    QStringList changed;
    for (const QString &folder : {config, data, cache})
        changed += tighten(folder);
    changed += tighten(QDir(config).filePath(APP_NAME + QStringLiteral(".conf")));
    // Small folders whose every file is private; the engine's profiles keep
    // their own modes.
    for (const QString &folder : {QStringLiteral("db"), QStringLiteral("crash-dumps"),
                                  QStringLiteral("customizations"), QStringLiteral("tmp")})
        changed += tighten(QDir(data).filePath(folder), true);
    changed += tighten(QDir(cache).filePath(QStringLiteral("downloads")));
    changed += tighten(QDir(cache).filePath(QStringLiteral("unsaved-downloads")));
    if (!changed.isEmpty())
        Console::printLine(QStringLiteral("Other users could read some of Tavelo's files; they are now "
                                          "private: %1")
                               .arg(changed.join(QStringLiteral(", "))));
}
