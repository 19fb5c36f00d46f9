#pragma once

// The program's short modal messages: the four standard boxes and the two
// fixed messages several windows share.

#include "config/WriteFailures.h"

#include <QString>

class QWidget;

class AlertManager final
{
public:
    AlertManager() = delete;

    static void information(QWidget *parent, const QString &title, const QString &message);
    static void warning(QWidget *parent, const QString &title, const QString &message);
    static void critical(QWidget *parent, const QString &title, const QString &message);
    // True only when the user chose Yes; never while the program is locked
    // or when the lock came while the box was open (the lock closes it).
    static bool question(QWidget *parent, const QString &title, const QString &message);

    static void limit_users(QWidget *parent);
    static void no_active_account(QWidget *parent);
    // What could not be written, why, and what it means for the user's data.
    static void write_failed(QWidget *parent, WriteFailures::Store store, const QString &path,
                             const QString &reason, const QString &kept);
};
