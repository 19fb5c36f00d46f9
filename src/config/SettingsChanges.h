#pragma once

// Announces every change of a stored preference, by key, as it is made: the
// users of a value listen here, so whoever writes it (a settings page, the
// command line, a menu) never has to know who reads it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class SettingsChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsChanges)

public:
    static SettingsChanges *instance();

    // Calls `react` while `context` lives, at once, whenever one of `keys`
    // is set to another value or removed (alone or with a group above it),
    // and when the whole store is cleared.
    static void watch(const QStringList &keys, QObject *context, std::function<void()> react);

    // Whether a change of `changed` concerns `watched`: the key itself or a
    // group that holds it ("proxy" holds "proxy/host").
    static bool concerns(const QString &changed, const QString &watched);

signals:
    void changed(const QString &key);
    void cleared();

private:
    SettingsChanges() = default;
};
