#pragma once

// Computes each account's proxy configuration: its own when it is switched
// on, the global one otherwise. With the routing proxy running (the normal
// case), the application proxy points at the router for the whole run and
// every account's connections take its own configuration at once; without it,
// the application proxy is switched to the shown account's configuration.
// Passwords come from the credential store.

#include "proxy/RouteTable.h"

#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QAuthenticator;

class ProxyManager final : public QObject
{
    Q_OBJECT

public:
    // Announces what apply() changed; the operations themselves are static.
    static ProxyManager *instance();

    struct Kind
    {
        QString key;
        QNetworkProxy::ProxyType type;
        const char *description;
    };
    static const QList<Kind> PROXY_TYPES;

    // What the user set for a scope (an account's id, or the empty id for
    // the global configuration): its own values, with no fall-back to the
    // global one. The password is not part of it: it goes through the
    // credential store (set_password, load_password).
    struct Configuration
    {
        bool enabled = false;
        QString kind = QStringLiteral("NoProxy"); // a key of PROXY_TYPES
        QString host_name;
        // As typed: one that is not a port is left out when applied.
        QString port;
        QString user;

        bool operator==(const Configuration &) const = default;
    };
    static Configuration configuration(const QString &scope);
    static void set_configuration(const QString &scope, const Configuration &value);
    // Whether an older version left the scope's password in the settings
    // file, and its removal from there.
    static bool has_file_password(const QString &scope);
    static void remove_file_password(const QString &scope);

    // Without an account id the global proxy applies (and, with the router,
    // every account's route is computed again). Announced by `changed`.
    static void apply(const QString &account_id = QString());
    // Starts the routing proxy (on `port`, or a free one) and points the
    // application proxy at it; before any web profile is made. Prints why
    // and returns false when it cannot start, and the program goes on with
    // the application proxy following the shown account.
    static bool start_router(quint16 port = 0);
    static bool routing();
    // An account disabled or deleted: its route and its open connections
    // go; its page makes a new route when it opens again.
    static void forget_account(const QString &account_id);
    // Answers a challenge of the router with the account's own user name and
    // secret (the empty id: the global configuration, for the program's own
    // downloads). False, and nothing set, for any other proxy's challenge.
    static bool answer_challenge(const QString &account_id, const QString &proxy_host,
                                 QAuthenticator *authenticator);
    // The user name and secret an account answers the router with (made,
    // and its route set, on the first call); nothing without the router.
    static std::optional<RouteTable::Credentials> router_credentials(const QString &account_id);
    static QString get_proxy_description(const QString &key);
    // "proxy/" or "<account id>/proxy/".
    static QString prefix_for(const QString &account_id);
    // The password of a configuration as known now: what the credential
    // store answered, or the value an older version left in the settings
    // file. Never waits: the store is asked once per run in the background,
    // and the proxy in force is applied again when its password arrives.
    static QString password_for(const QString &prefix);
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

signals:
    // The proxy in force may have changed for every account (the empty id:
    // the global configuration was applied), or it did change for the
    // account just applied: the engine is to take it up at once.
    void changed(const QString &account_id);

private:
    using QObject::QObject;

    static void request_password(const QString &prefix);
    // The configuration in force for an account (or the global one), with
    // the kind, switch and prefix it was read from.
    static QNetworkProxy configured(const QString &account_id, QString *type_key, bool *enabled,
                                    QString *prefix);
    static void route(const QString &key);

    // Prefix -> password read from the store (or the settings file's value).
    static QHash<QString, QString> s_passwords;
    static QSet<QString> s_requested;
    // The last apply: its account id and the prefix it used.
    static QString s_applied_account;
    static QString s_applied_prefix;
};
