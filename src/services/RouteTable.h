#pragma once

// Who may use the routing proxy and where each one's connections go: one
// entry per account (and one for the program's own downloads), each with a
// user name, a random secret made for this run only and the upstream its new
// connections take. Read by the router's connections on their own thread,
// changed by the GUI thread; a change reaches only connections opened after it.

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

    // The entry's user name and secret, made on the first call for a key.
    // The empty key stands for the global configuration.
    Credentials credentials(const QString &key);
    // Where the entry's connections go: a proxy of the kind HTTP, HTTP
    // caching or SOCKS 5 (with its user and password), `NoProxy` for a
    // direct connection, `DefaultProxy` to follow the desktop's proxy.
    void set_upstream(const QString &key, const QNetworkProxy &upstream);
    // The keys that have an entry.
    QStringList keys() const;
    // The upstream for the value of a request's Proxy-Authorization header,
    // nothing when it does not carry the user name and secret of an entry.
    std::optional<QNetworkProxy> authorize(const QByteArray &proxyAuthorization) const;

private:
    struct Entry
    {
        QString key;
        QByteArray secret;
        QNetworkProxy upstream;
    };

    static QString userFor(const QString &key);

    mutable QMutex m_mutex;
    // User name -> entry.
    QHash<QString, Entry> m_entries;
};
