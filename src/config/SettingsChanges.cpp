#include "config/SettingsChanges.h"

SettingsChanges *SettingsChanges::instance()
{
    // Never destroyed: the store may be written while static objects go.
    static auto *changes = new SettingsChanges;
    return changes;
}

void SettingsChanges::watch(const QStringList &keys, QObject *context, std::function<void()> react)
{
    connect(instance(), &SettingsChanges::cleared, context, react);
    connect(instance(), &SettingsChanges::changed, context, [keys, react](const QString &key) {
        for (const QString &watched : keys) {
            if (concerns(key, watched)) {
                react();
                return;
            }
        }
    });
}

bool SettingsChanges::concerns(const QString &changed, const QString &watched)
{
    // QSettings removes everything for an empty key.
    if (changed.isEmpty())
        return true;
    const QString group = changed.endsWith(u'/') ? changed : changed + u'/';
    return watched == changed || watched.startsWith(group);
}
