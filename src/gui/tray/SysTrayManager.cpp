#include "gui/tray/SysTrayManager.h"

#include "accounts/AccountStates.h"
#include "config/SettingsChanges.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "lock/AppLock.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

SysTrayManager *SysTrayManager::instance()
{
    // Created on first use and kept until the process ends, like the
    // application object it hangs on.
    static SysTrayManager *self = new SysTrayManager();
    return self;
}

SysTrayManager::SysTrayManager()
    : QObject(qApp)
{
    current_icon = TrayIcon::fromValue(
        SettingsManager::get(SettingsKeys::SYSTEM_TRAY_THEME, TrayIcon::value(TrayIcon::Type::Default))
            .toString());
    _set_icon(current_icon);

    _trayMenu = new QMenu();
    _actions.insert(QStringLiteral("show"), _trayMenu->addAction(tr("Show")));
    _actions.insert(QStringLiteral("unlock"), _trayMenu->addAction(tr("Unlock")));
    _actions.insert(QStringLiteral("lock"), _trayMenu->addAction(tr("Lock")));
    _actions.insert(QStringLiteral("settings"), _trayMenu->addAction(tr("Settings")));
    _actions.insert(QStringLiteral("donation"), _trayMenu->addAction(tr("Donation")));
    _trayMenu->addSeparator();
    _actions.insert(QStringLiteral("exit"), _trayMenu->addAction(tr("Quit")));
    _tray.setContextMenu(_trayMenu);
    _tray.setToolTip(APP_NAME);

    connect_actions();
    follow_lock();
    watch_availability();
    SettingsChanges::watch({SettingsKeys::SYSTEM_NOTIFICATION_COUNTER}, this,
                           [this] { _set_icon(current_icon); });
    AccountStates *states = AccountStates::instance();
    connect(states, &AccountStates::total_changed, this, [this] { _set_icon(current_icon); });
    connect(states, &AccountStates::visibility_changed, this, [this] { _set_icon(current_icon); });
    connect(states, &AccountStates::changed, this, [this](const QString &, AccountStates::What what) {
        if (what == AccountStates::What::Media || what == AccountStates::What::Label)
            refresh_tooltip();
    });
    for (auto signal : {&AppLock::locked, &AppLock::unlocked})
        connect(AppLock::instance(), signal, this, &SysTrayManager::refresh_tooltip);
}

void SysTrayManager::refresh_tooltip()
{
    // Whose camera it is stays behind the lock; that one is in use does not.
    const AccountStates *states = AccountStates::instance();
    const bool locked = AppLock::instance()->is_locked();
    QStringList lines {APP_NAME};
    for (const QString &account_id : states->in_calls()) {
        const MediaKinds media = states->media(account_id);
        if (!media)
            continue;
        const QString devices = MediaAnswers::describe(media);
        lines << (locked ? tr("Using the {}").replace(QStringLiteral("{}"), devices)
                         : tr("{account} is using the {devices}")
                               .replace(QStringLiteral("{devices}"), devices)
                               .replace(QStringLiteral("{account}"), states->label(account_id)));
    }
    lines.removeDuplicates();
    _tray.setToolTip(lines.join(u'\n'));
}

SysTrayManager::~SysTrayManager()
{
    delete _trayMenu;
}

void SysTrayManager::connect_actions()
{
    connect(&_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { emit show_requested(); });
    connect(_actions.value(QStringLiteral("show")), &QAction::triggered, this,
            &SysTrayManager::show_requested);
    // The window answers with its lock screen.
    connect(_actions.value(QStringLiteral("unlock")), &QAction::triggered, this,
            &SysTrayManager::show_requested);
    connect(_actions.value(QStringLiteral("lock")), &QAction::triggered, AppLock::instance(), &AppLock::lock);
    AppLock *lock = AppLock::instance();
    for (auto signal : {&AppLock::locked, &AppLock::unlocked, &AppLock::options_changed})
        connect(lock, signal, this, &SysTrayManager::follow_lock);
    connect(_actions.value(QStringLiteral("settings")), &QAction::triggered, this,
            &SysTrayManager::settings_requested);
    connect(_actions.value(QStringLiteral("donation")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(DONATION_PAGE_URL)); });
    connect(_actions.value(QStringLiteral("exit")), &QAction::triggered, this,
            &SysTrayManager::quit_requested);
}

void SysTrayManager::watch_availability()
{
    m_available = QSystemTrayIcon::isSystemTrayAvailable();
    // A StatusNotifier tray (KDE, GNOME's AppIndicator extension) is a name
    // on the session bus: its coming and going is heard at once.
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        auto *names = new QDBusServiceWatcher(
            watcher, session,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(names, &QDBusServiceWatcher::serviceRegistered, this, &SysTrayManager::check_availability);
        connect(names, &QDBusServiceWatcher::serviceUnregistered, this, &SysTrayManager::check_availability);
        for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            session.connect(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, QLatin1String(signal),
                            this, SLOT(check_availability()));
    }
    // An X11 tray (a panel's XEmbed area) says nothing on the bus; asking is
    // cheap, so it is asked now and then.
    m_availability_poll.setInterval(std::chrono::seconds(10));
    connect(&m_availability_poll, &QTimer::timeout, this, &SysTrayManager::check_availability);
    m_availability_poll.start();
}

void SysTrayManager::check_availability()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == m_available)
        return;
    m_available = available;
    // The toolkit shows a visible icon again only when told once more.
    if (available && _tray.isVisible()) {
        _tray.hide();
        _tray.show();
    }
    emit availability_changed(available);
}

bool SysTrayManager::holds_window() const
{
    return m_available && SettingsManager::get(SettingsKeys::SYSTEM_TRAY_ICON, true).toBool();
}

void SysTrayManager::follow_lock()
{
    const AppLock *lock = AppLock::instance();
    const bool locked = lock->is_locked();
    for (const char *name : {"show", "settings", "donation"})
        _actions.value(QLatin1String(name))->setVisible(!locked);
    _actions.value(QStringLiteral("unlock"))->setVisible(locked);
    _actions.value(QStringLiteral("lock"))->setVisible(!locked && lock->is_enabled());
}

void SysTrayManager::_set_icon(TrayIcon::Type type)
{
    // The setting hides the badge ("hide the counter"), whatever the total.
    const int count = SettingsManager::get(SettingsKeys::SYSTEM_NOTIFICATION_COUNTER, false).toBool()
        ? 0
        : AccountStates::instance()->visible_total();
    current_icon = type;
    m_shown_count = count;
    _tray.setIcon(TrayIcon::getIcon(type, count));
}

void SysTrayManager::start()
{
    instance()->_tray.setVisible(SettingsManager::get(SettingsKeys::SYSTEM_TRAY_ICON, true).toBool());
}

void SysTrayManager::set_theme(TrayIcon::Type type)
{
    instance()->_set_icon(type);
    SettingsManager::set(SettingsKeys::SYSTEM_TRAY_THEME, TrayIcon::value(type));
}

void SysTrayManager::set_state(bool visible)
{
    instance()->_tray.setVisible(visible);
    SettingsManager::set(SettingsKeys::SYSTEM_TRAY_ICON, visible);
}
