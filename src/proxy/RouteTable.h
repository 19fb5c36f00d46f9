#pragma once

// Who may use the routing proxy and where each one's connections go: one
// entry per account (and one for the program's own downloads), each with a
// user name, a random secret made for this run only and the upstream its new
// connections take. Read by the router's connections on their own thread,
// changed by the GUI thread. The router closes a route's open connections when
// its upstream changes, so a change reaches every connection of the account.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <optional>

class RouteTable final
{
public:
    struct Credentials
    {
        QString user;
        QString secret;
    };

    // What a request's credentials open: the entry's key and its upstream.
    struct Route
    {
        QString key;
        QNetworkProxy upstream;
    };

    // The entry's user name and secret, made on the first call for a key.
    // The empty key stands for the global configuration.
    Credentials credentials(const QString &key);
    // Where the entry's connections go: a proxy of the kind HTTP, HTTP
    // caching or SOCKS 5 (with its user and password), `NoProxy` for a
    // direct connection, `DefaultProxy` to follow the desktop's proxy.
    // True when the upstream differed from the one before.
    bool set_upstream(const QString &key, const QNetworkProxy &upstream);
    // The entry goes with its secret: its credentials open nothing any more.
    bool remove(const QString &key);
    // The keys that have an entry.
    QStringList keys() const;
    // The route for the value of a request's Proxy-Authorization header,
    // nothing when it does not carry the user name and secret of an entry.
    std::optional<Route> authorize(const QByteArray &proxy_authorization) const;

private:
    struct Entry
    {
        QString key;
        QByteArray secret;
        QNetworkProxy upstream;
    };

    static QString user_for(const QString &key);

    mutable QMutex m_mutex;
    // User name -> entry.
    QHash<QString, Entry> m_entries;
};
