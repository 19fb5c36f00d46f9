#include "core/Constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if defined(_WIN32)
#include <iterator>
#include <windows.h>
#endif

namespace {

// The folder of the running executable. The first start-up steps run before
// the application object exists, so this cannot rely on it.
QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#if defined(_WIN32)
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    if (length > 0)
        return QFileInfo(QString::fromWCharArray(buffer, int(length))).absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
#endif
    return QDir::currentPath();
}

QString findAppPath()
{
    const QStringList candidates = APP_PATH_CANDIDATES();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate + QStringLiteral("/webengine")).isDir())
            return QDir(candidate).canonicalPath();
    }
    return QDir::cleanPath(candidates.last());
}

} // namespace

QStringList APP_PATH_CANDIDATES()
{
    const QString exeDir = executableDir();
    // A build tree keeps "data" beside the executable; test executables live
    // one level further down. An installed program finds its share folder.
    return {
        QDir::cleanPath(exeDir + QStringLiteral("/data")),
        QDir::cleanPath(exeDir + QStringLiteral("/../data")),
        QDir::cleanPath(exeDir + QStringLiteral("/../") + QStringLiteral(TAVELO_DATA_INSTALL_DIR)),
    };
}

namespace {
std::optional<bool> s_flatpakOverride;
} // namespace

bool IS_FLATPAK_INSTALL()
{
    if (s_flatpakOverride)
        return *s_flatpakOverride;
    static const bool flatpak = APP_PATH().startsWith(QStringLiteral("/app/"));
    return flatpak;
}

void SET_FLATPAK_INSTALL_FOR_TESTING(std::optional<bool> value)
{
    s_flatpakOverride = value;
}

QString APP_PATH()
{
    static const QString path = findAppPath();
    return path;
}

QString USERSTYLE_GALLERY_HOST()
{
    static const QString host = [] {
        const QString overridden = qEnvironmentVariable("TAVELO_USERSTYLE_GALLERY").trimmed();
        return overridden.isEmpty() ? QStringLiteral("userstyles.world") : overridden;
    }();
    return host;
}
