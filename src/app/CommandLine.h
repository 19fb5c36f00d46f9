#pragma once

// Reads the program's own options from the argument list and leaves every
// other argument alone: the same list goes on to the toolkit, which takes its
// own options from it, and to the single-instance test, which looks for a
// chat link in it.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CommandLine final
{
public:
    static CommandLine parse(const QStringList &arguments);
    // Every user of the machine can read a process's arguments (ps,
    // /proc/<pid>/cmdline), and they may hold a chat link or a --setSettings
    // value such as a proxy password: each argument but the program's name is
    // moved into memory of the program's own, which argv then points to, and
    // the shown copy is blanked. Call before anything keeps a pointer into argv.
    static void hideArguments(int argc, char **argv);

    // A `--setSettings` value as the start-up line may show it: a password
    // never reaches the output, which logs and terminals keep.
    static QString shownValue(const QString &key, const QString &value);
    static QString usageText(const QString &program);
    static QString helpText(const QString &program);

    // Key and value pairs of every --setSettings, in order.
    QList<QPair<QString, QString>> setSettings;
    bool wayland = false;
    bool hideStart = false;
    bool help = false;
    // Set when the line cannot be used; the program ends with status 2.
    QString error;
    // Arguments that contain "whatsapp" (chat links for a running instance).
    QStringList chatLinks;
};
