#include "services/EnvironmentManager.h"

#include "app/Platform.h"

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

QString EnvironmentManager::programPath()
{
    QString first;
    if (QCoreApplication::instance() && !QCoreApplication::arguments().isEmpty()) {
        first = QCoreApplication::arguments().first();
    } else {
        // Before the application object exists: the first argument as the
        // kernel recorded it.
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly))
            first = QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
    }
    return first.isEmpty() ? QString() : QFileInfo(first).absoluteFilePath();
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
    const QString path = program.isEmpty() ? programPath() : QFileInfo(program).absoluteFilePath();
    if (path.startsWith(QStringLiteral("/usr/bin/")) || path.startsWith(QStringLiteral("/usr/local/bin/")))
        return Packaging::RPM;
    return Packaging::UNOFFICIAL;
}
