#pragma once

// Turns the signals a desktop session sends at logout or shutdown (SIGTERM,
// SIGHUP) and an interrupt from a terminal (SIGINT) into an ordinary quit
// request on the event loop, so the program stores its state and closes its
// views as after the Quit command instead of being killed on the spot.

#include <QObject>

class QSocketNotifier;

class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    // Installs the handlers; call as early as possible. A signal that arrives
    // before the event loop runs waits until it does.
    static void install();
    // The object that reports them from the event loop, created on first use
    // (after the application object exists).
    static TerminationSignals *instance();

signals:
    void received(int signalNumber);

private:
    TerminationSignals();
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
