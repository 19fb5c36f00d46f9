#pragma once

// What the desktop says about the user's session that the program acts on:
// the machine woke from suspend, the screen was locked. Each platform says it
// its own way: logind and the screen savers on the buses on Linux
// (FreedesktopSessionEvents), the window system's session and power messages
// on Windows (WindowsSessionEvents). The resume monitor and the lock listen
// here and know nothing of either.

#include <QFlags>
#include <QObject>

class SessionEvents : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEvents)

public:
    // What the listener is for: each platform hears only what is asked.
    enum class Event { Wake = 1, ScreenLock = 2 };
    Q_DECLARE_FLAGS(Events, Event)

    // The platform's listener.
    static SessionEvents *create(bool windows, Events wanted, QObject *parent);

    ~SessionEvents() override = default;

signals:
    void woke();
    void screen_locked();
    // Everything asked for is heard from now on (or, where the desktop
    // offers nothing, never will be).
    void listening();

protected:
    using QObject::QObject;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SessionEvents::Events)
