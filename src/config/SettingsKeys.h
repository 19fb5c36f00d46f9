#pragma once

// The name of every stored preference, in one place: readers and writers
// share these, and SettingsChanges announces them. The names are those the
// settings file has always held; a new key is added here, never written out
// where it is used.

#include <QString>

namespace SettingsKeys {

// The window, the tray, the title bar, spelling and start-up.
inline const QString SYSTEM_CONFIRM_ON_CLOSE = QStringLiteral("system/confirm_on_close");
inline const QString SYSTEM_CSR = QStringLiteral("system/csr");
inline const QString SYSTEM_CSR_BUTTONS_DIRECTION = QStringLiteral("system/csr_buttons_direction");
inline const QString SYSTEM_CSR_BUTTON_THEME = QStringLiteral("system/csr_button_theme");
inline const QString SYSTEM_CSR_SHOW_MAXIMIZE_BUTTON = QStringLiteral("system/csr_show_maximize_button");
inline const QString SYSTEM_CSR_SHOW_MINIMIZE_BUTTON = QStringLiteral("system/csr_show_minimize_button");
inline const QString SYSTEM_DONT_USE_NATIVE_DIALOG = QStringLiteral("system/DontUseNativeDialog");
inline const QString SYSTEM_DOWNLOAD_PATH = QStringLiteral("system/download_path");
inline const QString SYSTEM_GRID_COLS = QStringLiteral("system/grid_cols");
inline const QString SYSTEM_LAUNCHER_COUNT = QStringLiteral("system/launcher_count");
inline const QString SYSTEM_MENUBAR = QStringLiteral("system/menubar");
inline const QString SYSTEM_NOTIFICATION_COUNTER = QStringLiteral("system/notificationCounter");
inline const QString SYSTEM_QUIT_IN_CLOSE = QStringLiteral("system/quit_in_close");
inline const QString SYSTEM_SCALE = QStringLiteral("system/scale");
inline const QString SYSTEM_SIDEBAR = QStringLiteral("system/sidebar");
inline const QString SYSTEM_SPELL_CHECKERS = QStringLiteral("system/spellCheckers");
inline const QString SYSTEM_SPELL_CHECK_LANGUAGE = QStringLiteral("system/spellCheckLanguage");
inline const QString SYSTEM_SPELL_CHECK_LANGUAGES = QStringLiteral("system/spellCheckLanguages");
inline const QString SYSTEM_START_BACKGROUND = QStringLiteral("system/start_background");
inline const QString SYSTEM_START_SYSTEM = QStringLiteral("system/start_system");
inline const QString SYSTEM_THEME = QStringLiteral("system/theme");
inline const QString SYSTEM_TRAY_ICON = QStringLiteral("system/tray_icon");
inline const QString SYSTEM_TRAY_THEME = QStringLiteral("system/tray_theme");
inline const QString SYSTEM_WAYLAND = QStringLiteral("system/wayland");

// The window's place and state.
inline const QString MAIN_GEOMETRY = QStringLiteral("main/geometry");
inline const QString MAIN_WINDOW_STATE = QStringLiteral("main/windowState");

// What a notification shows.
inline const QString NOTIFICATION_APP = QStringLiteral("notification/app");
inline const QString NOTIFICATION_DONATION_MESSAGE = QStringLiteral("notification/donation_message");
inline const QString NOTIFICATION_SHOW_ACCOUNT = QStringLiteral("notification/show_account");
inline const QString NOTIFICATION_SHOW_MSG = QStringLiteral("notification/show_msg");
inline const QString NOTIFICATION_SHOW_NAME = QStringLiteral("notification/show_name");
inline const QString NOTIFICATION_SHOW_PHOTO = QStringLiteral("notification/show_photo");

// Which account opens a chat link.
inline const QString CHAT_LINKS_ACCOUNT = QStringLiteral("chat_links/account");
inline const QString CHAT_LINKS_ASK = QStringLiteral("chat_links/ask");

inline const QString WEBSITE_OPEN_PAGE = QStringLiteral("website/open_page");

// The pages' behaviour in the engine (read at start).
inline const QString WEB_BACKGROUND_THROTTLING = QStringLiteral("web/background_throttling");
inline const QString WEB_DISABLE_ANIMATIONS = QStringLiteral("web/disable_animations");
inline const QString WEB_DISABLE_PINCH = QStringLiteral("web/disable_pinch");
inline const QString WEB_SCROLL_ANIMATOR = QStringLiteral("web/scroll_animator");

inline const QString USERS_SIZE = QStringLiteral("users/size");

inline const QString PRIVACY_WEBRTC_SHIELD = QStringLiteral("privacy/webrtc_shield");
inline const QString PRIVACY_WEBRTC_SHIELD_CALLS = QStringLiteral("privacy/webrtc_shield_calls");

// The engine's start-up switches, its cache and the accounts' sleep.
inline const QString PERFORMANCE_CACHE_SIZE_MAX = QStringLiteral("performance/cache_size_max");
inline const QString PERFORMANCE_CACHE_TYPE = QStringLiteral("performance/cache_type");
inline const QString PERFORMANCE_DISABLE_GPU = QStringLiteral("performance/disable_gpu");
inline const QString PERFORMANCE_DISABLE_GPU_VSYNC = QStringLiteral("performance/disable_gpu_vsync");
inline const QString PERFORMANCE_IN_PROCESS_GPU = QStringLiteral("performance/in_process_gpu");
inline const QString PERFORMANCE_JS_MEMORY_LIMIT_INDEX = QStringLiteral("performance/js_memory_limit_index");
inline const QString PERFORMANCE_PERSISTENT_COOKIES = QStringLiteral("performance/persistent_cookies");
inline const QString PERFORMANCE_PROCESS_PER_SITE = QStringLiteral("performance/process_per_site");
inline const QString PERFORMANCE_SINGLE_PROCESS = QStringLiteral("performance/single_process");
inline const QString PERFORMANCE_SOFTWARE_RENDERING = QStringLiteral("performance/software_rendering");
inline const QString PERFORMANCE_SUSPEND_AFTER = QStringLiteral("performance/suspend_after");
inline const QString PERFORMANCE_SUSPEND_CHECK = QStringLiteral("performance/suspend_check");
inline const QString PERFORMANCE_SUSPEND_MEMORY_CAP = QStringLiteral("performance/suspend_memory_cap");

// The first start's guide.
inline const QString ONBOARDING_COMPLETED = QStringLiteral("onboarding/completed");
inline const QString ONBOARDING_LAST_ENVIRONMENT = QStringLiteral("onboarding/last_environment");
inline const QString ONBOARDING_VERSION = QStringLiteral("onboarding/version");

// The app lock.
inline const QString LOCK_AT_START = QStringLiteral("lock/at_start");
inline const QString LOCK_FAILURES = QStringLiteral("lock/failures");
inline const QString LOCK_IDLE_MINUTES = QStringLiteral("lock/idle_minutes");
inline const QString LOCK_LOCKED = QStringLiteral("lock/locked");
inline const QString LOCK_NEXT_TRY = QStringLiteral("lock/next_try");
inline const QString LOCK_ON_SCREEN_LOCK = QStringLiteral("lock/on_screen_lock");
inline const QString LOCK_SHOW_COUNTS = QStringLiteral("lock/show_counts");
inline const QString LOCK_VERIFIER = QStringLiteral("lock/verifier");

// An account's own keys, under its id.
inline QString account_notification(const QString &account_id)
{
    return account_id + QStringLiteral("/notification");
}
inline QString account_user_agent(const QString &account_id)
{
    return account_id + QStringLiteral("/user_agent");
}
inline QString account_suspend_after(const QString &account_id)
{
    return account_id + QStringLiteral("/suspend_after");
}
// "camera", "microphone" or "screen".
inline QString account_media(const QString &account_id, const QString &kind)
{
    return account_id + QStringLiteral("/media/") + kind;
}

// A proxy configuration's keys, under "proxy/" for every account or
// "<account id>/proxy/" for one.
inline QString proxy_prefix(const QString &account_id)
{
    return account_id.isEmpty() ? QStringLiteral("proxy/") : account_id + QStringLiteral("/proxy/");
}
inline const QString PROXY_ENABLE = QStringLiteral("proxyEnable");
inline const QString PROXY_TYPE = QStringLiteral("proxyType");
inline const QString PROXY_HOST_NAME = QStringLiteral("hostName");
inline const QString PROXY_PORT = QStringLiteral("port");
inline const QString PROXY_USER = QStringLiteral("user");
inline const QString PROXY_PASSWORD = QStringLiteral("password");

// Customizations' keys: those for every account, and an account's own.
inline const QString CUSTOM_GLOBAL_PREFIX = QStringLiteral("custom/global/");
inline QString custom_account_prefix(const QString &account_id)
{
    return QStringLiteral("custom/accounts/") + account_id + u'/';
}

// The dictionary folder chosen for one way of shipping the program.
inline const QString SPELLCHECK_FOLDER_PREFIX = QStringLiteral("spellcheck/folder_");

} // namespace SettingsKeys
