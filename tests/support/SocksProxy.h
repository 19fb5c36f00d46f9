#pragma once

// MicroSocks, a SOCKS 5 server from the distribution (Debian 12 and 13 alike),
// on loopback for the tests, its log kept in memory. It resolves names
// through nss_wrapper like the test itself.

#include <QProcess>
#include <QString>

class SocksProxy final
{
public:
    SocksProxy();
    ~SocksProxy();
    SocksProxy(const SocksProxy &) = delete;
    SocksProxy &operator=(const SocksProxy &) = delete;

    // Starts it and waits until it listens.
    bool start();
    quint16 port() const { return m_port; }
    QString log() const;
    // Connections it opened to `port` on loopback.
    int connectionsTo(quint16 port) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
    mutable QByteArray m_log;
};
