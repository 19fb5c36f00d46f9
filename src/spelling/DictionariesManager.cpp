/*
 * Stores the user's spell-check choices and works out from them the active languages, the
 * dictionary folder and whether checking is on. Nothing is cached here: reads go to the settings
 * or, for the folder, to PathManager. The setters write first and announce afterwards, so a
 * listener that reads back from changed() finds the new value. Language changes all end in
 * set_langs(), which keeps the list key and the older single-language key in step.
 */
#include "spelling/DictionariesManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "packaging/EnvironmentManager.h"
#include "spelling/PathManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

DictionariesManager *DictionariesManager::instance()
{
    // The application object owns the manager and deletes it on exit; the QPointer then turns null
    // instead of dangling.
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
    return SettingsManager::get(SettingsKeys::SYSTEM_SPELL_CHECKERS, true).toBool();
}

void DictionariesManager::set_enabled(bool enabled)
{
    SettingsManager::set(SettingsKeys::SYSTEM_SPELL_CHECKERS, enabled);
    announce();
}

QString DictionariesManager::get_path()
{
    // Empty when the packaging has no entry, or when its entry is itself empty and no custom
    // folder is stored; list() checks for that.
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
    // Directories count as well as files, and the ending is compared with case: "pt_BR.bdic" gives
    // "pt_BR", "pt_BR.BDIC" is passed over.
    for (const QString &entry :
         QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.endsWith(QStringLiteral(".bdic")))
            names << entry.chopped(5);
    }
    return names;
}

namespace {
} // namespace

QStringList DictionariesManager::get_current_dicts()
{
    // An emptied list is a choice too (checking with no language), so the
    // key's presence decides, not its content.
    if (SettingsManager::contains(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGES))
        return SettingsManager::getStringList(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGES);
    // Without a list the answer has exactly one item: the stored single language, or else the
    // system's, whether or not a dictionary exists for it.
    return {
        SettingsManager::get(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGE, get_system_language()).toString()};
}

void DictionariesManager::set_langs(const QStringList &names)
{
    // Blanks and repeats are dropped and the first occurrence keeps its place: {"pt_BR", "",
    // "en_US", "pt_BR"} becomes {"pt_BR", "en_US"}. An empty name from set_lang() therefore stores
    // an empty list.
    QStringList chosen;
    for (const QString &name : names) {
        if (!name.isEmpty() && !chosen.contains(name))
            chosen << name;
    }
    SettingsManager::set(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGES, chosen);
    // An older version started after this one still finds the first language.
    if (chosen.isEmpty())
        SettingsManager::remove(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGE);
    else
        SettingsManager::set(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGE, chosen.first());
    announce();
}

void DictionariesManager::set_lang(const QString &name)
{
    set_langs({name});
}

void DictionariesManager::set_lang_chosen(const QString &name, bool chosen)
{
    QStringList names = get_current_dicts();
    // The system's language stands in only while nothing was chosen; it is
    // kept on ticking another only when there is a dictionary for it.
    if (!SettingsManager::contains(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGES)
        && !SettingsManager::contains(SettingsKeys::SYSTEM_SPELL_CHECK_LANGUAGE)
        && !list().contains(names.value(0)))
        names.clear();
    // Ticking a language twice is harmless, because set_langs() drops the repeat.
    if (chosen)
        names << name;
    else
        names.removeAll(name);
    set_langs(names);
}

QString DictionariesManager::get_current_dict()
{
    const QStringList names = get_current_dicts();
    return names.isEmpty() ? QString() : names.first();
}

QString DictionariesManager::get_system_language()
{
    // A language and territory such as "pt_BR"; set_lang_chosen() compares it exactly with the
    // dictionary names.
    return QLocale::system().name();
}

void DictionariesManager::set_spell_folder(const QString &folder)
{
    PathManager::set_custom_path(EnvironmentManager::identify_packaging(), folder);
    announce();
}

QString DictionariesManager::restore_default_path()
{
    // The custom folder goes first, so that the path returned below is the default.
    PathManager::restore_default_path(EnvironmentManager::identify_packaging());
    announce();
    return get_path();
}
