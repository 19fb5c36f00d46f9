#pragma once

// What a page may do with an address, decided on the address alone: where
// the account's page may navigate, and what may be handed to the desktop.
// Pages run outside code, so both answers are as narrow as the web client
// allows.

#include <QString>
#include <QUrl>

class NavigationGate final
{
public:
    NavigationGate() = delete;

    // Schemes the engine shows itself (blob, data and about for the client's
    // media and frames), and mail addresses, which the engine passes on.
    static bool isNavigableScheme(const QString &scheme);
    // Web addresses only on the web client's own hosts; otherwise only the
    // navigable schemes above.
    static bool allowsNavigation(const QUrl &url);
    // Where a window a page opens goes, decided on each of its addresses
    // (the first and every redirect) before the window requests it.
    enum class NewWindow {
        // The web client's own hosts: the window may load it.
        Client,
        // Anything else the engine could show, outside web pages and mail
        // above all: handed to the desktop instead, never fetched here.
        Desktop,
        // Schemes the engine would pass to the desktop's own handlers.
        Refused,
    };
    static NewWindow newWindowTarget(const QUrl &url);
    // Only web and mail addresses reach the desktop's handlers, so a page
    // cannot make the desktop run a local file or a custom handler.
    static bool allowsDesktop(const QUrl &url);
    // The address as the desktop gets it: a mail address keeps only its
    // recipients, subject and body, never fields such as "attach" that mail
    // programs have honoured with a local file.
    static QUrl forDesktop(const QUrl &url);
    // The origin a blob address was made by ("blob:https://host/uuid"), or
    // an invalid address when it has none.
    static QUrl blobOrigin(const QUrl &url);
};
