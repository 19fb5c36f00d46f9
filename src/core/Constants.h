#pragma once

// The constants that name and locate the application. Every subsystem reads
// them from here.

#include "core/Platform.h"

#include <QString>
#include <QStringList>
#include <optional>

inline const QString APP_VERSION = QStringLiteral("6.5.2");
inline const QString APP_NAME = QStringLiteral("Tavelo");
inline const QString APP_DOMAIN = QStringLiteral("io.github.tavelo");
inline const QString APP_DESKTOP_ID = APP_DOMAIN + QStringLiteral(".tavelo");
inline const QString APP_ID = QStringLiteral("tavelo-application");

inline const QString WEB_CLIENT_URL = QStringLiteral("https://web.whatsapp.com/");
// The web client's own host, its transport endpoints and its static files.
inline const QStringList ALLOWED_HOSTS = {
    QStringLiteral("web.whatsapp.com"),
    QStringLiteral("w1.web.whatsapp.com"),
    QStringLiteral("static.whatsapp.net"),
};

inline const QString PROJECT_PAGE_URL = QStringLiteral("https://tavelo.github.io/");
inline const QString BUG_REPORT_URL = QStringLiteral("https://github.com/tavelo/tavelo/issues");
inline const QString DONATION_PAGE_URL = QStringLiteral("https://tavelo.github.io/#donate");

// The command that widens the sandbox's file access, offered for copying, and
// the store page of the permission editor that does the same with a window.
inline const QString FLATPAK_OVERRIDE_COMMAND
    = QStringLiteral("flatpak override --user --filesystem=home ") + APP_DESKTOP_ID;
inline const QString FLATSEAL_PAGE_URL
    = QStringLiteral("https://flathub.org/apps/com.github.tchx84.Flatseal");

// The messaging service's registrable domain: userstyles keep only their
// rules for it.
inline const QString USERSTYLE_TARGET_DOMAIN = QStringLiteral("whatsapp.com");
// The public userstyle gallery (its downloads are "/api/style/<id>.user.css",
// its previews "/preview/<id>/<n>.webp"). Tests point it at a local server
// with TAVELO_USERSTYLE_GALLERY ("host:port"), read once.
QString USERSTYLE_GALLERY_HOST();

inline constexpr int LIMITE_USERS = 5;

// Absolute path of the folder holding the program's data files (po, js,
// webengine). Found at run time: the data folder copied beside a build, or
// the installed share folder.
QString APP_PATH();
// The folders looked at for it, in order.
QStringList APP_PATH_CANDIDATES();
// Whether the program runs inside Flatpak: its data folder lies under "/app/".
bool IS_FLATPAK_INSTALL();
// Tests stand in for a sandbox they cannot start (nothing restores the real answer).
void SET_FLATPAK_INSTALL_FOR_TESTING(std::optional<bool> value);
