#pragma once

// Sets the application-wide proxy that the web engine of every account uses:
// the shown account's own configuration when it is switched on, the global
// one otherwise. Passwords come from the credential store.

#include <QList>
#include <QNetworkProxy>
#include <QString>

class ProxyManager final
{
public:
    ProxyManager() = delete;

    struct Kind
    {
        QString key;
        QNetworkProxy::ProxyType type;
        const char *description;
    };
    static const QList<Kind> PROXY_TYPES;

    // Without an account id the global proxy applies.
    static void apply(const QString &account_id = QString());
    static QString get_proxy_description(const QString &key);
    // "proxy/" or "<account id>/proxy/".
    static QString prefixFor(const QString &account_id);
    // The password of a configuration: the credential store, or the value an
    // older version left in the settings file.
    static QString passwordFor(const QString &prefix);
};
