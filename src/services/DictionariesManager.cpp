#include "services/DictionariesManager.h"

#include "config/SettingsManager.h"
#include "core/Console.h"
#include "services/EnvironmentManager.h"
#include "services/PathManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

DictionariesManager *DictionariesManager::instance()
{
    static QPointer<DictionariesManager> manager;
    if (!manager)
        manager = new DictionariesManager(QCoreApplication::instance());
    return manager;
}

void DictionariesManager::announce()
{
    emit instance()->changed();
}

bool DictionariesManager::enabled()
{
    return SettingsManager::get(QStringLiteral("system/spellCheckers"), true).toBool();
}

void DictionariesManager::set_enabled(bool enabled)
{
    SettingsManager::set(QStringLiteral("system/spellCheckers"), enabled);
    announce();
}

QString DictionariesManager::get_path()
{
    const auto paths = PathManager::get_paths(EnvironmentManager::identify_packaging());
    return paths ? paths->first : QString();
}

QStringList DictionariesManager::list()
{
    const QString folder = get_path();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Console::printLine(QStringLiteral("Caminho de dicionários não encontrado ou inválido."));
        return {};
    }
    QStringList names;
    for (const QString &entry :
         QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.endsWith(QStringLiteral(".bdic")))
            names << entry.chopped(5);
    }
    return names;
}

void DictionariesManager::set_lang(const QString &name)
{
    SettingsManager::set(QStringLiteral("system/spellCheckLanguage"), name);
    announce();
}

QString DictionariesManager::get_current_dict()
{
    return SettingsManager::get(QStringLiteral("system/spellCheckLanguage"), get_system_language())
        .toString();
}

QString DictionariesManager::get_system_language()
{
    return QLocale::system().name();
}

void DictionariesManager::set_spell_folder(const QString &folder)
{
    PathManager::set_custom_path(EnvironmentManager::identify_packaging(), folder);
    announce();
}

QString DictionariesManager::restore_default_path()
{
    PathManager::restore_default_path(EnvironmentManager::identify_packaging());
    announce();
    return get_path();
}
