/*
 * Resolves the dictionary folder of a packaging from two layers: a default computed once from the
 * process environment, and an optional custom folder in the settings that wins over it. Changes
 * here touch only the settings and print a line; telling listeners is left to the caller, as
 * DictionariesManager does.
 */
#include "spelling/PathManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"

#include <QDir>

QHash<PathManager::Packaging, QString> PathManager::default_paths(const QProcessEnvironment &environment)
{
    const QString app_dir = environment.value(QStringLiteral("APPDIR"), QStringLiteral("/"));
    const QString local_app_data = environment.value(QStringLiteral("LOCALAPPDATA"), QDir::homePath());
    const QString system = QStringLiteral("/usr/share/qt6/qtwebengine_dictionaries");
    // With APPDIR=/tmp/app the AppImage folder is /tmp/app/qtwebengine_dictionaries. The Flatpak
    // entry is an empty string when its variable is unset.
    return {
        {Packaging::APPIMAGE, QDir(app_dir).filePath(QStringLiteral("qtwebengine_dictionaries"))},
        {Packaging::FLATPAK, environment.value(QStringLiteral("QTWEBENGINE_DICTIONARIES_PATH"))},
        {Packaging::RPM, system},
        {Packaging::UNOFFICIAL, system},
        {Packaging::WINDOWS, QDir(local_app_data).filePath(QStringLiteral("tavelo/dictionaries"))},
    };
}

const QHash<PathManager::Packaging, QString> &PathManager::paths()
{
    // Fixed at start: the engine set-up later rewrites the dictionary variable.
    static const QHash<Packaging, QString> FIXED = default_paths(QProcessEnvironment::systemEnvironment());
    return FIXED;
}

QString PathManager::settings_key(Packaging packaging)
{
    // One key per packaging, so a folder chosen under one does not affect another.
    return SettingsKeys::SPELLCHECK_FOLDER_PREFIX + EnvironmentManager::text(packaging);
}

std::optional<QPair<QString, QString>> PathManager::get_paths(Packaging packaging)
{
    // A packaging without a default gets no paths at all, even if a custom folder was stored for
    // it.
    const auto found = paths().constFind(packaging);
    if (found == paths().constEnd())
        return std::nullopt;
    // An empty custom folder counts as none, so storing an empty string also brings the default
    // back.
    const QString custom = SettingsManager::get(settings_key(packaging), QString()).toString();
    return qMakePair(custom.isEmpty() ? found.value() : custom, found.value());
}

void PathManager::set_custom_path(Packaging packaging, const QString &folder)
{
    // Stored as given; whether the folder exists is checked only when DictionariesManager::list()
    // reads it.
    SettingsManager::set(settings_key(packaging), folder);
    Console::printLine(QStringLiteral("Caminho customizado para %1 alterado para: %2")
                           .arg(EnvironmentManager::text(packaging), folder));
}

void PathManager::restore_default_path(Packaging packaging)
{
    // Removing the key, rather than storing the default, lets the folder follow a default that
    // differs at the next start, such as one under APPDIR.
    SettingsManager::remove(settings_key(packaging));
    Console::printLine(QStringLiteral("Restaura caminho customizado para %1 restaurado para o padrão.")
                           .arg(EnvironmentManager::text(packaging)));
}
