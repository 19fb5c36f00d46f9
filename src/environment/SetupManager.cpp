#include "environment/SetupManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "core/Platform.h"
#include "spelling/DictionariesManager.h"

namespace {

QStringList words(const QString &text)
{
    return text.simplified().split(u' ', Qt::SkipEmptyParts);
}

bool setting(const QString &key, bool fallback)
{
    return SettingsManager::get(key, fallback).toBool();
}

} // namespace

bool SetupManager::is_flatpak()
{
    return IS_FLATPAK_INSTALL();
}

void SetupManager::set_flatpak_for_testing(std::optional<bool> value)
{
    SET_FLATPAK_INSTALL_FOR_TESTING(value);
}

QString SetupManager::get_qt_platform(const QStringList &arguments)
{
    if (IS_WINDOWS)
        return QString();
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QString();
    if (arguments.contains(QStringLiteral("--wayland")))
        return QStringLiteral("wayland");
    const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
    Console::printLine(QStringLiteral("XDG_SESSION_TYPE: %1").arg(session));
    if (session == u"wayland")
        return setting(SettingsKeys::SYSTEM_WAYLAND, false) ? QStringLiteral("wayland") : _qt_platform_xcb;
    return _qt_platform_xcb;
}

QStringList SetupManager::chromium_flags(bool *software_rendering)
{
    QStringList flags = words(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
    flags += words(SettingsManager::get(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString()).toString());
    const auto add = [&flags](const QString &flag) {
        if (!flags.contains(flag))
            flags << flag;
    };

    if (setting(SettingsKeys::PERFORMANCE_DISABLE_GPU, false))
        add(QStringLiteral("--disable-gpu"));
    if (setting(SettingsKeys::PERFORMANCE_IN_PROCESS_GPU, false))
        add(QStringLiteral("--in-process-gpu"));
    if (setting(SettingsKeys::PERFORMANCE_DISABLE_GPU_VSYNC, false))
        add(QStringLiteral("--disable-gpu-vsync"));
    const bool software = setting(SettingsKeys::PERFORMANCE_SOFTWARE_RENDERING, false);
    if (software_rendering)
        *software_rendering = software;
    if (software)
        add(QStringLiteral("--disable-gpu"));
    if (setting(SettingsKeys::PERFORMANCE_SINGLE_PROCESS, false))
        add(QStringLiteral("--single-process"));
    if (setting(SettingsKeys::PERFORMANCE_PROCESS_PER_SITE, true))
        add(QStringLiteral("--process-per-site"));

    static const int HEAP_MEGABYTES[] = {0, 256, 1024, 4096};
    const int heap_index = SettingsManager::getInt(SettingsKeys::PERFORMANCE_JS_MEMORY_LIMIT_INDEX, 0);
    if (heap_index >= 1 && heap_index <= 3)
        add(QStringLiteral("--js-flags=--max-old-space-size=%1").arg(HEAP_MEGABYTES[heap_index]));

    if (!setting(SettingsKeys::WEB_BACKGROUND_THROTTLING, true)) {
        add(QStringLiteral("--disable-background-timer-throttling"));
        add(QStringLiteral("--disable-renderer-backgrounding"));
    }
    if (setting(SettingsKeys::WEB_DISABLE_PINCH, false))
        add(QStringLiteral("--disable-pinch"));
    // Pages that ask whether motion should be reduced are told yes.
    if (setting(SettingsKeys::WEB_DISABLE_ANIMATIONS, false))
        add(QStringLiteral("--force-prefers-reduced-motion"));
    add(QStringLiteral("--disable-features=FFmpegAllowLists"));

    // The platform plug-in chooses the windowing system, not a flag left over
    // from a launcher.
    flags.removeIf([](const QString &flag) { return flag.startsWith(QStringLiteral("--ozone-platform")); });
    return flags;
}

QString SetupManager::scale_factor()
{
    bool ok = false;
    int percent = SettingsManager::get(SettingsKeys::SYSTEM_SCALE, 100).toString().trimmed().toInt(&ok);
    if (!ok)
        percent = 100;
    return QString::number(percent / 100.0, 'f', 2);
}

void SetupManager::apply(const QStringList &arguments)
{
    if (!is_flatpak()) {
        const QString platform = get_qt_platform(arguments);
        if (!platform.isEmpty())
            qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    }
    qputenv("QT_SCALE_FACTOR", scale_factor().toUtf8());
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", DictionariesManager::get_path().toUtf8());
    bool software = false;
    const QStringList flags = chromium_flags(&software);
    if (software)
        qputenv("QT_OPENGL", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(u' ').toUtf8());
}

void SetupManager::apply_qt_scale_factor_rounding_policy()
{
    qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "RoundPreferFloor");
}

QStringList SetupManager::get_argv()
{
    return QStringList();
}
