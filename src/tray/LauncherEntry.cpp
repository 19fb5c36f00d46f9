#include "tray/LauncherEntry.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "lock/AppLock.h"
#include "tray/UnreadTotal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {
}

// Docks match the entry by the desktop file's name, which is the
// application's id everywhere it is installed (Flatpak insists on it).
const QString LauncherEntry::APP_URI = QStringLiteral("application://%1.desktop").arg(APP_DESKTOP_ID);
const QString LauncherEntry::INTERFACE = QStringLiteral("com.canonical.Unity.LauncherEntry");
// Any path does: listeners match the interface and the URI.
const QString LauncherEntry::OBJECT_PATH = QStringLiteral("/io/github/tavelo/tavelo/LauncherEntry");

LauncherEntry *LauncherEntry::instance()
{
    static LauncherEntry *self = new LauncherEntry();
    return self;
}

LauncherEntry::LauncherEntry()
    : QObject(qApp)
{
}

void LauncherEntry::start()
{
    LauncherEntry *self = instance();
    if (self->m_started)
        return;
    self->m_started = true;
    connect(UnreadTotal::instance(), &UnreadTotal::changed, self, &LauncherEntry::update);
    AppLock *lock = AppLock::instance();
    for (auto signal : {&AppLock::locked, &AppLock::unlocked, &AppLock::options_changed})
        connect(lock, signal, self, &LauncherEntry::update);
    connect(qApp, &QCoreApplication::aboutToQuit, self, &LauncherEntry::clear);
    self->update();
}

bool LauncherEntry::is_enabled() const
{
    return SettingsManager::get(SettingsKeys::SYSTEM_LAUNCHER_COUNT, true).toBool();
}

void LauncherEntry::set_enabled(bool enabled)
{
    SettingsManager::set(SettingsKeys::SYSTEM_LAUNCHER_COUNT, enabled);
    update();
}

void LauncherEntry::clear()
{
    if (m_shown != 0)
        send(0);
}

void LauncherEntry::update()
{
    const AppLock *lock = AppLock::instance();
    int count = UnreadTotal::instance()->value();
    if (!is_enabled() || (lock->is_locked() && !lock->show_counts()))
        count = 0;
    // Each change once: the dock redraws on every signal.
    if (count != m_shown)
        send(count);
}

void LauncherEntry::send(int count)
{
    m_shown = count;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage update = QDBusMessage::createSignal(OBJECT_PATH, INTERFACE, QStringLiteral("Update"));
        const QVariantMap properties {
            {QStringLiteral("count"), QVariant::fromValue(qint64(count))},
            {QStringLiteral("count-visible"), count > 0},
        };
        update << APP_URI << properties;
        bus.send(update);
    }
}
