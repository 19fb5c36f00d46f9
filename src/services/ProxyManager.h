#pragma once

// Sets the application-wide proxy that the web engine of every account uses:
// the shown account's own configuration when it is switched on, the global
// one otherwise. Passwords come from the credential store.

#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QSet>
#include <QString>
#include <functional>

class QObject;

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
    // The password of a configuration as known now: what the credential
    // store answered, or the value an older version left in the settings
    // file. Never waits: the store is asked once per run in the background,
    // and the proxy in force is applied again when its password arrives.
    static QString passwordFor(const QString &prefix);
    // Whether the password of a configuration is known without asking the store.
    static bool knows_password(const QString &prefix);
    // The password of a configuration once the credential store has been
    // asked (at once when it is known already). Dropped when `context` is gone.
    static void load_password(const QString &prefix, const QObject *context,
                              std::function<void(const QString &password)> done);
    // A password the user has just changed: kept for this run at once, and
    // handed to the credential store (an empty one removes its entry).
    // `done` learns whether the store holds it, or only this run does.
    static void set_password(const QString &prefix, const QString &password, const QObject *context = nullptr,
                             std::function<void(bool stored)> done = {});
    // Asks the store for every configured password, so that none is missing
    // when its account is first shown.
    static void preload_passwords();

private:
    static void requestPassword(const QString &prefix);

    // Prefix -> password read from the store (or the settings file's value).
    static QHash<QString, QString> s_passwords;
    static QSet<QString> s_requested;
    // The last apply: its account id and the prefix it used.
    static QString s_appliedAccount;
    static QString s_appliedPrefix;
};
