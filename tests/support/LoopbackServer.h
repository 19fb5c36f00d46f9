#pragma once

// A small HTTP server on 127.0.0.1 that serves the fake web client and a few
// test routes. It can be stopped and started again on the same port to play
// a lost connection.
//   /redirect?to=<address>  answers 302 to that address
//   a path given to setText   answers that text
//   /download/<name>        answers the file as an attachment (?name=x suggests
//                           the name x, ?name=none suggests none)
//   /signal/send?room=R&to=X&data=D   keeps the message D for X in room R
//   /signal/poll?room=R&for=X         answers X's messages of room R (a JSON
//                                     array of texts) and forgets them: the
//                                     fake client's calls find each other so
// Any other path is a file under the served folder ("/" is index.html).

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class LoopbackServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackServer)

public:
    explicit LoopbackServer(const QString &root, QObject *parent = nullptr);
    ~LoopbackServer() override;

    bool start(quint16 port = 0);
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path = QStringLiteral("/")) const;
    // The same server under the host name "localhost": a different host to
    // the program, the same loopback address to the machine.
    QUrl otherHostUrl(const QString &path = QStringLiteral("/")) const;

    // Serves `file` (relative to the root) for `path` from now on.
    void setAlias(const QString &path, const QString &file);
    // Answers `path` with this text from now on (what a real service would
    // have learnt meanwhile).
    void setText(const QString &path, const QByteArray &text) { m_texts.insert(path, text); }
    // "host:port/path" of every request so far.
    QStringList requests() const { return m_requests; }
    void clearRequests()
    {
        m_requests.clear();
        m_user_agents.clear();
    }
    // Every answer carries the headers that make a page cross-origin
    // isolated (Cross-Origin-Opener-Policy and -Embedder-Policy).
    void set_isolated(bool isolated) { m_isolated = isolated; }
    // The User-Agent header of the last request for `path`.
    QByteArray userAgentOf(const QString &path) const { return m_user_agents.value(path); }

signals:
    // "host:port/path?query" of a request, as it arrives.
    void requestReceived(const QString &request);

private:
    void onNewConnection();
    QByteArray respond(const QByteArray &request);
    QByteArray respond_to(const QByteArray &request);

    QString m_root;
    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QString> m_aliases;
    QHash<QString, QByteArray> m_texts;
    QStringList m_requests;
    QHash<QString, QByteArray> m_user_agents;
    QHash<QString, QStringList> m_signals;
    bool m_isolated = false;
};
