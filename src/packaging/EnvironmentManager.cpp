#include "packaging/EnvironmentManager.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString EnvironmentManager::text(Packaging packaging)
{
    switch (packaging) {
    case Packaging::APPIMAGE:
        return QStringLiteral("AppImage");
    case Packaging::FLATPAK:
        return QStringLiteral("Flatpak");
    case Packaging::RPM:
        return QStringLiteral("RPM");
    case Packaging::WINDOWS:
        return QStringLiteral("Windows");
    case Packaging::UNOFFICIAL:
        break;
    }
    return QStringLiteral("Unofficial");
}

QString EnvironmentManager::program_path()
{
    // The executable itself, never the first argument: started from a menu
    // that is a bare "tavelo", which would resolve against whatever folder
    // the program was started in.
    if (IS_LINUX) {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        if (!exe.isEmpty())
            return exe;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QString();
}

EnvironmentManager::Packaging EnvironmentManager::identify_packaging(const QString &program,
                                                                     const QProcessEnvironment &environment)
{
    if (IS_WINDOWS)
        return Packaging::WINDOWS;
    if (environment.contains(QStringLiteral("APPIMAGE")))
        return Packaging::APPIMAGE;
    if (environment.contains(QStringLiteral("FLATPAK_ID")))
        return Packaging::FLATPAK;
    const QString path = program.isEmpty() ? program_path() : QFileInfo(program).absoluteFilePath();
    if (path.startsWith(QStringLiteral("/usr/bin/")) || path.startsWith(QStringLiteral("/usr/local/bin/")))
        return Packaging::RPM;
    return Packaging::UNOFFICIAL;
}
