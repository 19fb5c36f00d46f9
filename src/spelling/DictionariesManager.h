#pragma once

// The spell-check dictionaries: where they lie for this packaging, which
// languages are there, which ones are chosen and whether checking is on.
// Whoever changes one of these goes through here, and every open account
// takes the change up from changed().

#include <QObject>
#include <QString>
#include <QStringList>

class DictionariesManager final : public QObject
{
    Q_OBJECT

public:
    // Announces the changes; the operations themselves are static.
    static DictionariesManager *instance();

    static bool enabled();
    static void set_enabled(bool enabled);
    static QString get_path();
    // Names of the ".bdic" files of the folder, without the ending.
    static QStringList list();
    // The chosen languages, in the order they were chosen. Older versions
    // stored one language; that value stands until a list is stored.
    static QStringList get_current_dicts();
    static void set_langs(const QStringList &names);
    static void set_lang(const QString &name);
    static void set_lang_chosen(const QString &name, bool chosen);
    // The first chosen language, empty when none is.
    static QString get_current_dict();
    static QString get_system_language();
    static void set_spell_folder(const QString &folder);
    static QString restore_default_path();

signals:
    void changed();

private:
    using QObject::QObject;
    static void announce();
};
