#pragma once

// The spell-check dictionaries: where they lie for this packaging, which
// languages are there, and which one is chosen.

#include <QString>
#include <QStringList>

class DictionariesManager final
{
public:
    DictionariesManager() = delete;

    static QString get_path();
    // Names of the ".bdic" files of the folder, without the ending.
    static QStringList list();
    static void set_lang(const QString &name);
    static QString get_current_dict();
    static QString get_system_language();
    static void set_spell_folder(const QString &folder);
    static QString restore_default_path();
};
