#pragma once

// Dante, the distribution's SOCKS 5 server, on loopback for the tests, with
// its configuration and log in a folder of the test. It resolves names
// through nss_wrapper like the test itself.

#include <QProcess>
#include <QString>

class DanteProxy final
{
public:
    explicit DanteProxy(const QString &folder);
    ~DanteProxy();
    DanteProxy(const DanteProxy &) = delete;
    DanteProxy &operator=(const DanteProxy &) = delete;

    // Starts it and waits until it listens.
    bool start();
    quint16 port() const { return m_port; }
    QString log() const;
    // Connections it opened to 127.0.0.1:`port`.
    int connectionsTo(quint16 port) const;

private:
    QString m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};
