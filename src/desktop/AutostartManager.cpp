/*
 * Applies the start-with-the-session choice by one of three routes. follow_setting watches the
 * stored setting and passes its value to create_desktop_file, which picks the registry, the portal
 * or a desktop entry. The routes share the --hideStart argument and print their failures, so a
 * caller gets no result to check.
 */
#include "desktop/AutostartManager.h"

#include "config/SettingsChanges.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

// The whole file as written to the autostart folder. Each key needs its own line, so the pieces
// around APP_DESKTOP_ID carry the line breaks. A change to --hideStart has to be made in the
// portal and registry commands too.
const QString AutostartManager::DESKTOP_ENTRY = QStringLiteral("[Desktop Entry]\n"
                                                               "Version=1.0\n"
                                                               "Name=Tavelo\n"
                                                               "Comment[pt_BR]=Whatsapp Desktop para Linux\n"
                                                               "Comment=Whatsapp Desktop for Linux\n"
                                                               "Exec=tavelo %u --hideStart\n"
                                                               "Icon=")
    + APP_DESKTOP_ID
    + QStringLiteral("\n"
                     "Type=Application\n"
                     "Categories=Chat;Network;InstantMessaging;Qt;\n"
                     "Keywords=Whatsapp;Chat;Tavelo;\n"
                     "StartupWMClass=tavelo\n"
                     "MimeType=x-scheme-handler/whatsapp\n"
                     "Terminal=false\n"
                     "SingleMainWindow=true\n"
                     "X-GNOME-UsesNotifications=true\n"
                     "X-GNOME-SingleWindow=true");

// Both writing and removal use this path, so changing it would leave entries already written under
// the old name in place.
QString AutostartManager::CONFIG_PATH()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + APP_DESKTOP_ID + QStringLiteral(".desktop");
}

bool AutostartManager::IS_FLATPAK()
{
    return IS_FLATPAK_INSTALL();
}

void AutostartManager::follow_setting()
{
    // Further calls do nothing, so a change of the setting is not applied several times. Call it
    // after the application object exists, as that object is handed to the watch.
    static bool following = false;
    if (following)
        return;
    following = true;
    SettingsChanges::watch({SettingsKeys::SYSTEM_START_SYSTEM}, QCoreApplication::instance(), [] {
        // The callback receives no value, so the setting is read again here; one that was not
        // stored counts as off.
        create_desktop_file(SettingsManager::get(SettingsKeys::SYSTEM_START_SYSTEM, false).toBool());
    });
}

void AutostartManager::create_desktop_file(bool enable)
{
    // Windows is tested first, then Flatpak; the desktop entry is what remains.
    if (IS_WINDOWS)
        set_windows_run_value(enable);
    else if (IS_FLATPAK())
        request_portal_background(enable);
    else
        write_desktop_entry(enable);
}

void AutostartManager::write_desktop_entry(bool enable)
{
    const QString path = CONFIG_PATH();
    if (!enable) {
        QFile file(path);
        // An entry that is already absent counts as removed, so turning the choice off twice
        // prints nothing.
        if (file.exists() && !file.remove())
            Console::printLine(QStringLiteral("Error removing desktop entry: %1").arg(file.errorString()));
        return;
    }
    // A fresh session may have no autostart folder yet; without it the
    // choice would silently have no effect.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry on commit, so a failed write
    // leaves an earlier entry whole. The chain stops at the first step that fails, and
    // errorString() then describes that step.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(DESKTOP_ENTRY.toUtf8()) < 0 || !file.commit())
        Console::printLine(QStringLiteral("Error creating desktop entry: %1").arg(file.errorString()));
}

void AutostartManager::request_portal_background(bool enable)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Console::printLine(
            QStringLiteral("Error managing Flatpak autostart: %1").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Background"), QStringLiteral("RequestBackground"));
    // The same flag fills both autostart and background, so false asks the portal to withdraw the
    // registration. The command is a list with one item per argument, so it needs no shell
    // quoting.
    const QVariantMap options = {
        {QStringLiteral("reason"), QStringLiteral("Tavelo autostart")},
        {QStringLiteral("autostart"), enable},
        {QStringLiteral("background"), enable},
        {QStringLiteral("commandline"),
         QStringList {QStringLiteral("tavelo"), QStringLiteral("--hideStart")}},
    };
    // The order is fixed by RequestBackground: the parent window's identifier, then the options.
    call << QString() << options;
    // True means the message was queued, not that the portal agreed; its answer is not awaited
    // here.
    if (!bus.send(call))
        Console::printLine(
            QStringLiteral("Error managing Flatpak autostart: %1").arg(bus.lastError().message()));
}

void AutostartManager::set_windows_run_value(bool enable)
{
    // The registry through the toolkit's native settings; a plain file elsewhere.
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    if (enable) {
        // The quotes keep a path with spaces in one piece, as in "C:\Program Files\App\app.exe"
        // --hideStart. The value is named by APP_NAME, so enabling again overwrites it and remove
        // finds it.
        run.setValue(APP_NAME,
                     QStringLiteral("\"%1\" --hideStart")
                         .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    } else {
        run.remove(APP_NAME);
    }
    // QSettings may hold changes back; syncing first makes status() cover this write.
    run.sync();
    if (run.status() != QSettings::NoError)
        Console::printLine(QStringLiteral("Error managing Windows autostart: %1").arg(int(run.status())));
}
