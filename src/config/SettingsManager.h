#pragma once

// The one store of the program's preferences: a process-wide QSettings object
// created on first use, read and written by key from every subsystem.

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

class SettingsManager final
{
public:
    SettingsManager() = delete;

    // The stored value, or `default_value` when absent. A boolean default makes
    // the result a boolean: text is true only when it reads "true" in any case.
    static QVariant get(const QString &key, const QVariant &default_value = QVariant());
    static void set(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    static void clear();
    static bool contains(const QString &key);
    static QStringList all_keys();

    // Lenient readers for values that come back from the file as text.
    static int getInt(const QString &key, int default_value);
    // A one-element list may be read back as a single text.
    static QStringList getStringList(const QString &key, const QStringList &default_value = {});

    static QSettings *_get_settings();
    // Writes what changed. A write the file system refuses is reported to
    // WriteFailures; the changes stay in memory and go with the next write,
    // so nothing is lost while the program runs. The file is replaced
    // whole or not at all. True when the file holds every change.
    static bool flush();
    // Keeps a copy of a settings file the store could read only in part,
    // beside it with a time stamp, unless an identical copy is already kept.
    // Returns the copy's path, empty when none was made.
    static QString keep_unreadable_copy(const QString &file,
                                        const QDateTime &now = QDateTime::currentDateTime());

    // Clears every key, deletes the file and discards the settings object, so
    // the next operation starts from an empty file.
    static void reset();
    // Forgets the settings object without writing anything: the next
    // operation opens the file anew.
    static void drop_settings();

    static bool to_bool(const QVariant &value);

private:
    // What changed since the last write that worked, in order, so that a
    // fresh settings object (the toolkit's error state never clears) can be
    // brought back to what the program sees.
    struct Change
    {
        enum class Kind { Set, Remove, Clear } kind;
        QString key;
        QVariant value;
    };
    static void record(Change change);
    static QSettings *open();
    static void reopen();

    class UpdateFilter;

    static QSettings *_settings;
    static QList<Change> s_unsaved;
    static bool s_fresh_changes;
};
