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

// The engine picks its screen capturer by the session, not by the platform
// plug-in, so this holds under XWayland too; inside Flatpak the variable comes
// in with the sandbox's environment.
bool wayland_session()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
}

// Chromium reads only the last of a repeated switch, and the engine appends its
// own features to that one value: so each feature list leaves as one switch,
// standing where the user's first one stood (else at the end). A feature the
// user's flags name, on either list, keeps the user's setting.
void merge_features(QStringList &flags, const QStringList &enable, const QStringList &disable)
{
    struct FeatureSwitch
    {
        QString prefix;
        const QStringList &ours;
        QStringList names;
        qsizetype position = -1;
    };
    FeatureSwitch switches[] = {{QStringLiteral("--enable-features="), enable, {}},
                                {QStringLiteral("--disable-features="), disable, {}}};

    QStringList kept;
    for (const QString &flag : std::as_const(flags)) {
        FeatureSwitch *found = nullptr;
        for (FeatureSwitch &feature_switch : switches) {
            if (flag.startsWith(feature_switch.prefix))
                found = &feature_switch;
        }
        if (!found) {
            kept << flag;
            continue;
        }
        if (found->position < 0) {
            found->position = kept.size();
            kept << QString();
        }
        for (const QString &name : flag.mid(found->prefix.size()).split(u',', Qt::SkipEmptyParts)) {
            if (!found->names.contains(name))
                found->names << name;
        }
    }

    const QStringList named = switches[0].names + switches[1].names;
    for (FeatureSwitch &feature_switch : switches) {
        for (const QString &name : feature_switch.ours) {
            if (!named.contains(name) && !feature_switch.names.contains(name))
                feature_switch.names << name;
        }
        if (feature_switch.names.isEmpty())
            continue;
        const QString merged = feature_switch.prefix + feature_switch.names.join(u',');
        if (feature_switch.position >= 0)
            kept[feature_switch.position] = merged;
        else
            kept << merged;
    }
    // Words are never empty: what is left empty is a switch that named nothing.
    kept.removeAll(QString());
    flags = kept;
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

    QStringList enable;
    // Screen sharing on Wayland goes through the desktop portal and PipeWire,
    // which the engine uses only with this feature; Chromium turned it on by
    // default after the engine of Qt 6.4, and asking again costs nothing.
    if (wayland_session())
        enable << QStringLiteral("WebRTCPipeWireCapturer");
    merge_features(flags, enable, {QStringLiteral("FFmpegAllowLists")});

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
