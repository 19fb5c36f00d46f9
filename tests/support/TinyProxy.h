#pragma once

// Real proxies from the distribution on loopback for the tests, each with its
// own configuration and log in a folder of the test: tinyproxy for HTTP. The
// proxies resolve names through nss_wrapper like the test itself, so a fake
// host name can stand for loopback (the engine sends loopback addresses past
// any proxy).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>

class LoopbackServer;
class QObject;

namespace LocalProxies {

// The name the fake client is served under.
inline constexpr auto HOST = "tavelo.test";
// Serves the fake client and points the program at it under HOST; nothing
// (and the test fails) without nss_wrapper preloaded.
LoopbackServer *serveFakeClient(QObject *parent);
// "http://tavelo.test:<port>/".
QString clientAddress(const LoopbackServer *server);

// A port nothing listens on right now.
quint16 freePort();
// Starts a proxy (`launch` starts `process` for the port it is given) on a
// free port of loopback and waits until that very process listens there. A
// port found free may be taken by another program before the proxy binds it:
// the proxy then fails, or a test would speak to the other program, so it is
// tried again on another port. The port is left in `port`.
bool startOnFreePort(QProcess &process, const std::function<void(quint16)> &launch, quint16 *port);
// The test's environment with nss_wrapper preloaded and the fixture's hosts.
QProcessEnvironment environment();

} // namespace LocalProxies

class TinyProxy final
{
public:
    // With a user name, it asks every client for it and `password`
    // (Basic authentication).
    explicit TinyProxy(const QString &folder, const QString &user = QString(),
                       const QString &password = QString());
    ~TinyProxy();
    TinyProxy(const TinyProxy &) = delete;
    TinyProxy &operator=(const TinyProxy &) = delete;

    // Starts it and waits until it listens.
    bool start();
    quint16 port() const { return m_port; }
    QString log() const;
    // Requests it forwarded for addresses that start with `prefix`
    // ("http://host:port/").
    int forwarded(const QString &prefix) const;

private:
    QString m_folder;
    QString m_user;
    QString m_password;
    QProcess m_process;
    quint16 m_port = 0;
};
