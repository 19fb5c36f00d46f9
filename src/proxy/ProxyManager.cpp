/*
 * Turns stored proxy settings into the QNetworkProxy that connections use. configuration() reads
 * one scope's values, configured() picks the account's or the global scope and adds the password,
 * and then either route() hands the result to the router or apply() makes it the application
 * proxy. Passwords arrive later: password_for() answers with what is at hand, and
 * request_password() runs the same path again once the credential store replies. The static
 * password map and the last applied account tie these steps together. start_router() has to
 * succeed before apply() works through routes instead of the application proxy.
 */
#include "proxy/ProxyManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyRouter.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcProxy, "tavelo.proxy")

const QList<ProxyManager::Kind> ProxyManager::PROXY_TYPES = {
    {QStringLiteral("NoProxy"), QNetworkProxy::NoProxy,
     QT_TRANSLATE_NOOP("ProxyManager", "No proxying is used.")},
    {QStringLiteral("DefaultProxy"), QNetworkProxy::DefaultProxy,
     QT_TRANSLATE_NOOP("ProxyManager", "Proxy is determined based on the system proxy.")},
    {QStringLiteral("Socks5Proxy"), QNetworkProxy::Socks5Proxy,
     QT_TRANSLATE_NOOP("ProxyManager", "Socks5 proxying is used.")},
    {QStringLiteral("HttpProxy"), QNetworkProxy::HttpProxy,
     QT_TRANSLATE_NOOP("ProxyManager", "HTTP transparent proxying is used.")},
    {QStringLiteral("HttpCachingProxy"), QNetworkProxy::HttpCachingProxy,
     QT_TRANSLATE_NOOP("ProxyManager", "Proxying for HTTP requests only.")},
    {QStringLiteral("FtpCachingProxy"), QNetworkProxy::FtpCachingProxy,
     QT_TRANSLATE_NOOP("ProxyManager", "Proxying for FTP requests only.")},
};

namespace {

// An unknown key gets the first entry, so "NoProxy" has to stay at the head of PROXY_TYPES: a
// misspelt kind in the settings then means a direct connection. The reference points into the
// static list and outlives the call.
const ProxyManager::Kind &kind_for(const QString &key)
{
    for (const ProxyManager::Kind &kind : ProxyManager::PROXY_TYPES) {
        if (kind.key == key)
            return kind;
    }
    return ProxyManager::PROXY_TYPES.first();
}

} // namespace

ProxyManager *ProxyManager::instance()
{
    // The application object owns the manager, so the guarded pointer turns null when that object
    // is destroyed instead of dangling.
    static QPointer<ProxyManager> manager;
    if (!manager)
        manager = new ProxyManager(QCoreApplication::instance());
    return manager;
}

QString ProxyManager::get_proxy_description(const QString &key)
{
    return QCoreApplication::translate("ProxyManager", kind_for(key).description);
}

QString ProxyManager::prefix_for(const QString &account_id)
{
    return SettingsKeys::proxy_prefix(account_id);
}

// Settings that are absent read as switched off, kind "NoProxy" and empty texts, so a scope nobody
// has configured is valid input.
ProxyManager::Configuration ProxyManager::configuration(const QString &scope)
{
    const QString prefix = prefix_for(scope);
    const auto text = [&prefix](const QString &field) {
        return SettingsManager::get(prefix + field, QString()).toString();
    };
    Configuration value;
    value.enabled = SettingsManager::get(prefix + SettingsKeys::PROXY_ENABLE, false).toBool();
    value.kind = SettingsManager::get(prefix + SettingsKeys::PROXY_TYPE, value.kind).toString();
    value.host_name = text(SettingsKeys::PROXY_HOST_NAME);
    value.port = text(SettingsKeys::PROXY_PORT);
    value.user = text(SettingsKeys::PROXY_USER);
    return value;
}

// Only stores the values. The proxy in force stays as it is until apply() or route() reads them
// again, and the password is untouched.
void ProxyManager::set_configuration(const QString &scope, const Configuration &value)
{
    const QString prefix = prefix_for(scope);
    SettingsManager::set(prefix + SettingsKeys::PROXY_ENABLE, value.enabled);
    SettingsManager::set(prefix + SettingsKeys::PROXY_TYPE, value.kind);
    SettingsManager::set(prefix + SettingsKeys::PROXY_HOST_NAME, value.host_name);
    SettingsManager::set(prefix + SettingsKeys::PROXY_PORT, value.port);
    SettingsManager::set(prefix + SettingsKeys::PROXY_USER, value.user);
}

bool ProxyManager::has_file_password(const QString &scope)
{
    return SettingsManager::contains(prefix_for(scope) + QStringLiteral("password"));
}

void ProxyManager::remove_file_password(const QString &scope)
{
    SettingsManager::remove(prefix_for(scope) + QStringLiteral("password"));
}

// These statics have no lock, unlike the route table, so the manager's functions must all be
// called from one thread. An empty password is a known answer too, and keeps the store from being
// asked again.
QHash<QString, QString> ProxyManager::s_passwords;
// Prefixes whose password has been asked for or was already at hand. Entries are not taken out
// again, so a lookup that fails is not repeated by request_password().
QSet<QString> ProxyManager::s_requested;
QString ProxyManager::s_applied_account;
// Can be the global prefix although s_applied_account names an account, when that account's own
// configuration is switched off.
QString ProxyManager::s_applied_prefix;

namespace {

QPointer<ProxyRouter> &router()
{
    static QPointer<ProxyRouter> instance;
    return instance;
}

} // namespace

// Until the store has answered, the result is the settings file's value or an empty string, so a
// proxy built now may lack its password for a moment.
QString ProxyManager::password_for(const QString &prefix)
{
    const auto known = s_passwords.constFind(prefix);
    if (known != s_passwords.constEnd())
        return known.value();
    request_password(prefix);
    return SettingsManager::get(prefix + SettingsKeys::PROXY_PASSWORD, QString()).toString();
}

bool ProxyManager::knows_password(const QString &prefix)
{
    return s_passwords.contains(prefix);
}

// When the password is known, `done` runs before this function returns, so callers must have their
// own state ready before calling.
void ProxyManager::load_password(const QString &prefix, const QObject *context,
                                 std::function<void(const QString &password)> done)
{
    const auto known = s_passwords.constFind(prefix);
    if (known != s_passwords.constEnd()) {
        done(known.value());
        return;
    }
    const QString key = prefix + SettingsKeys::PROXY_PASSWORD;
    CredentialStore::read_password(key, context, [prefix, key, done](const std::optional<QString> &stored) {
        // A change made meanwhile is newer than this answer.
        if (!s_passwords.contains(prefix))
            s_passwords.insert(prefix, stored ? *stored : SettingsManager::get(key, QString()).toString());
        // Reads the map rather than `stored`, so a password set while the store was working is the
        // one reported.
        done(s_passwords.value(prefix));
    });
}

void ProxyManager::request_password(const QString &prefix)
{
    // Without an application object there is no context for the answer; the prefix is left
    // unmarked, so a later call can still ask.
    if (s_requested.contains(prefix) || !QCoreApplication::instance())
        return;
    s_requested.insert(prefix);
    load_password(prefix, QCoreApplication::instance(), [prefix](const QString &) {
        // Several accounts may fall back to the global configuration, so the password of one
        // prefix can concern many routes. All are computed again; those whose upstream comes out
        // the same keep their connections.
        if (routing()) {
            for (const QString &key : router()->table().keys())
                route(key);
        } else if (s_applied_prefix == prefix) {
            // Only the configuration in force needs this. For another prefix the password now
            // waits in the map until its account is applied.
            apply(s_applied_account);
        }
    });
}

void ProxyManager::set_password(const QString &prefix, const QString &password, const QObject *context,
                                std::function<void(bool stored)> done)
{
    // Entered before the store is called: a load_password() answer still under way finds the
    // prefix present and does not overwrite the new value. The proxy itself is not applied again
    // here.
    s_passwords.insert(prefix, password);
    s_requested.insert(prefix);
    const QString key = prefix + SettingsKeys::PROXY_PASSWORD;
    if (password.isEmpty()) {
        // Deleting reports no result of its own, so `done` is told whether a store is available at
        // all.
        CredentialStore::delete_password(key, context, [done] {
            if (done)
                done(CredentialStore::is_available());
        });
    } else {
        CredentialStore::write_password(key, password, context, [done](bool stored) {
            if (done)
                done(stored);
        });
    }
}

void ProxyManager::preload_passwords()
{
    // An older version kept passwords in the settings file: each moves into
    // the credential store at start, and leaves the file once the store has
    // confirmed it (without a store it stays where it was, as before).
    const QString global = SettingsKeys::proxy_prefix(QString()) + SettingsKeys::PROXY_PASSWORD;
    for (const QString &key : SettingsManager::all_keys()) {
        if (key != global && !key.endsWith(u'/' + global))
            continue;
        const QString password = SettingsManager::get(key, QString()).toString();
        // Cutting the field name off leaves the prefix that s_passwords is keyed by, for example
        // "a1/proxy/" for account a1.
        const QString prefix = key.chopped(int(SettingsKeys::PROXY_PASSWORD.size()));
        if (password.isEmpty()) {
            SettingsManager::remove(key);
            continue;
        }
        // The value is usable at once, while the move into the store is still running; a password
        // already in the map takes precedence.
        if (!s_passwords.contains(prefix))
            s_passwords.insert(prefix, password);
        // Keeps the second half of this function from reading the store for an entry that is only
        // now being written.
        s_requested.insert(prefix);
        CredentialStore::write_password(
            key, password, QCoreApplication::instance(), [key, password](bool stored) {
                // A password typed meanwhile replaced the file's value already.
                if (stored && SettingsManager::get(key, QString()).toString() == password) {
                    SettingsManager::remove(key);
                    SettingsManager::flush();
                }
            });
    }
    // Only configurations that will carry a password: without one the
    // credential store (and the session bus it may have to start) is never
    // bothered.
    const auto uses_password = [](const QString &scope) {
        // Looks at the scope's own switch without falling back, since the global scope is checked
        // as an entry of its own.
        const Configuration value = configuration(scope);
        return value.enabled && kind_for(value.kind).type != QNetworkProxy::NoProxy;
    };
    QStringList scopes {QString()};
    // The leading slash leaves the global key "proxy/proxyEnable" out, as the empty scope already
    // covers it. "a1/proxy/proxyEnable" matches and is cut down to "a1".
    const QString account_switch = QStringLiteral("/proxy/proxyEnable");
    for (const QString &key : SettingsManager::all_keys()) {
        if (key.endsWith(account_switch) && key.size() > account_switch.size())
            scopes << key.chopped(account_switch.size());
    }
    for (const QString &scope : std::as_const(scopes)) {
        if (uses_password(scope))
            request_password(prefix_for(scope));
    }
}

QNetworkProxy ProxyManager::configured(const QString &account_id, QString *type_key, bool *enabled,
                                       QString *prefix)
{
    QString scope = account_id;
    Configuration value = configuration(scope);
    // The fall-back replaces the whole configuration and is never mixed per field. With a1
    // switched off and the global one on, the kind, switch, prefix and password all come from
    // "proxy/".
    if (!scope.isEmpty() && !value.enabled) {
        scope.clear();
        value = configuration(scope);
    }
    *prefix = prefix_for(scope);
    *type_key = value.kind;
    *enabled = value.enabled;

    // A default-constructed proxy has the type DefaultProxy, and that is what is returned when
    // neither scope is enabled.
    QNetworkProxy proxy;
    if (value.enabled && value.kind != u"NoProxy") {
        proxy.setType(kind_for(value.kind).type);
        if (!value.host_name.isEmpty())
            proxy.setHostName(value.host_name);
        bool ok = false;
        // " 8080 " gives 8080, while "abc" fails to parse and "70000" exceeds the range, so both
        // leave the port at 0. The router then uses 80 for an HTTP proxy and 1080 for SOCKS 5.
        const uint port = value.port.trimmed().toUInt(&ok);
        if (!value.port.isEmpty() && ok && port <= 65535)
            proxy.setPort(quint16(port));
        if (!value.user.isEmpty())
            proxy.setUser(value.user);
        const QString password = password_for(*prefix);
        if (!password.isEmpty())
            proxy.setPassword(password);
    }
    // An enabled configuration of the kind "NoProxy" (or of an unknown kind)
    // means a direct connection, whatever the desktop says.
    if (value.enabled && kind_for(value.kind).type == QNetworkProxy::NoProxy)
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    return proxy;
}

// Has an effect only for a key that already has an entry in the route table, and closes its
// connections only if the upstream differs.
void ProxyManager::route(const QString &key)
{
    QString type_key;
    bool enabled = false;
    QString prefix;
    const QNetworkProxy proxy = configured(key, &type_key, &enabled, &prefix);
    // A configuration that is not switched on follows the desktop, as the
    // engine does when told to use the system's configuration.
    router()->set_route(key, enabled ? proxy : QNetworkProxy(QNetworkProxy::DefaultProxy));
}

bool ProxyManager::routing()
{
    return router() && router()->running();
}

bool ProxyManager::start_router(quint16 port)
{
    if (routing())
        return true;
    if (!router())
        router() = new ProxyRouter(QCoreApplication::instance());
    QString error;
    if (!router()->start(port, &error)) {
        Console::printLine(QStringLiteral("The routing proxy could not start (%1); the proxy of the shown "
                                          "account applies to every account.")
                               .arg(error));
        // Ends the router's thread and clears the guarded pointer, so routing() stays false and a
        // later call starts afresh.
        delete router();
        return false;
    }
    // Has to follow a successful start, because the port is known only once the router listens.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), router()->port()));
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qCInfo(lcProxy).noquote()
        << QStringLiteral("Routing proxy listening on 127.0.0.1:%1").arg(router()->port());
    return true;
}

bool ProxyManager::answer_challenge(const QString &account_id, const QString &proxy_host,
                                    QAuthenticator *authenticator)
{
    // Host and realm must both match before the secret is given out, so a challenge from another
    // proxy is left to the caller.
    if (!routing() || !authenticator || proxy_host != u"127.0.0.1"
        || authenticator->realm() != QLatin1String(ProxyRouter::REALM))
        return false;
    // Holds a value here, as routing() was checked just above.
    const std::optional<RouteTable::Credentials> credentials = router_credentials(account_id);
    authenticator->setUser(credentials->user);
    authenticator->setPassword(credentials->secret);
    return true;
}

std::optional<RouteTable::Credentials> ProxyManager::router_credentials(const QString &account_id)
{
    if (!routing())
        return std::nullopt;
    // Comes before route(): this call creates the table entry, and setting an upstream for a key
    // without one does nothing.
    const RouteTable::Credentials credentials = router()->table().credentials(account_id);
    // Made on the first challenge: the route is in the table before the
    // engine tries the credentials.
    route(account_id);
    return credentials;
}

void ProxyManager::apply(const QString &account_id)
{
    QString type_key;
    bool enabled = false;
    QString prefix;
    const QNetworkProxy proxy = configured(account_id, &type_key, &enabled, &prefix);
    s_applied_account = account_id;
    s_applied_prefix = prefix;
    // Kept to find out at the end whether the application proxy really moved.
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    const bool previous_system = QNetworkProxyFactory::usesSystemConfiguration();

    if (routing()) {
        // A changed route ends its open connections, so the engine opens new
        // ones the new way; an account's switch changes nothing for the others.
        if (account_id.isEmpty()) {
            for (const QString &key : router()->table().keys())
                route(key);
        } else if (router()->table().keys().contains(account_id)) {
            route(account_id);
        }
    } else {
        QNetworkProxy::setApplicationProxy(proxy);
        // The web engine follows the desktop's proxy while the toolkit is told to
        // use the system configuration, and the application proxy only otherwise:
        // a disabled configuration, or the kind "DefaultProxy", follows the desktop.
        // (Setting the application proxy drops the system factory, so this comes after.)
        const bool follow_desktop = !enabled || proxy.type() == QNetworkProxy::DefaultProxy;
        QNetworkProxyFactory::setUseSystemConfiguration(follow_desktop);
    }

    if (account_id.isEmpty())
        qCInfo(lcProxy).noquote() << QStringLiteral("Global proxy applied: %1").arg(type_key);
    else
        qCInfo(lcProxy).noquote()
            << QStringLiteral("Global proxy switched to match account %1: %2").arg(account_id, type_key);
    qCInfo(lcProxy).noquote() << QStringLiteral("Proxy applied to application: %1 (enabled=%2)")
                                     .arg(type_key,
                                          enabled ? QStringLiteral("true") : QStringLiteral("false"));
    // An account's switch matters only when the application proxy moved
    // (without the router); the global configuration may concern them all.
    if (account_id.isEmpty() || QNetworkProxy::applicationProxy() != previous
        || QNetworkProxyFactory::usesSystemConfiguration() != previous_system)
        emit instance()->changed(account_id);
}

// The next credentials() call for this account creates a new secret. The empty id is ignored, so
// the global entry stays.
void ProxyManager::forget_account(const QString &account_id)
{
    if (routing() && !account_id.isEmpty())
        router()->remove_route(account_id);
}
