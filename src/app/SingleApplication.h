#pragma once

// The program's application object. On construction it asks, over a local
// socket of this user, whether an instance already runs; if so it hands over
// the chat link of its command line and ends the process. The first instance
// listens, raises its window on every connection and reports each received
// line through messageReceived. A channel another user could reach is never
// used: without a name of this user's own the program starts without one.
// It also keeps the top-level window for the rest of the program.

#include "app/MessageLineReader.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;
class QLocalSocket;

class SingleApplication final : public QApplication
{
    Q_OBJECT

public:
    // A received line longer than this is dropped with its connection; a
    // second start refuses to send one.
    static constexpr qsizetype MAX_MESSAGE_BYTES = 8 * 1024;
    // How long a second start waits for the running instance to take its
    // connection and its link.
    static constexpr int WAIT_MS = 5000;
    // Names tried after the first one in the shared temporary folder.
    static constexpr int FALLBACK_NAMES = 32;

    SingleApplication(const QString &appid, int &argc, char **argv);
    ~SingleApplication() override;

    // The running SingleApplication, or nothing (tests run on a plain application).
    static SingleApplication *instance();
    // Where the channel lives: in this user's runtime folder, so that every
    // user has an instance of their own and nobody else can reach it; without
    // one, the first name in the temporary folder that nobody else holds, or
    // nothing when others hold them all.
    static QString serverName(const QString &appid);

    bool isRunning() const { return _isRunning; }
    QString appid() const { return _appid; }

    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const { return _activationWindow; }
    void activateWindow();

    bool sendMessage(const QString &message);

    void setWindow(QWidget *window) { this->window = window; }
    QWidget *getWindow() const { return window; }

    void close();

    // Event dispatch that hands an error escaping a handler or slot to the
    // crash handler; the event loop then goes on.
    bool notify(QObject *receiver, QEvent *event) override;

signals:
    void messageReceived(const QString &message);

private:
    static QStringList candidateNames(const QString &appid);
    // Hands over to an instance at the name or listens there; false when the
    // name turns out not to be this user's alone (or cannot be listened on).
    bool useName(const QString &name);
    [[noreturn]] void handOver();
    [[noreturn]] static void end(int status);
    void onNewConnection();
    void onReadyRead();
    void dropIncoming();

    QString _appid;
    bool _isRunning = false;
    QLocalSocket *_outSocket = nullptr;
    QLocalServer *_server = nullptr;
    QPointer<QLocalSocket> _inSocket;
    MessageLineReader _inReader {MAX_MESSAGE_BYTES};
    QPointer<QWidget> _activationWindow;
    bool _activateOnMessage = false;
    QPointer<QWidget> window;
};
