#pragma once

// The session's events on Windows: the window system's WM_WTSSESSION_CHANGE
// with WTS_SESSION_LOCK (sent once a window is registered for the session's
// notifications) and WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC, which
// every top-level window gets after a resume. Heard through the toolkit's
// native event filter on a hidden window of its own; the registration is
// looked up in wtsapi32 when the program runs, so this builds everywhere.

#include "desktop/SessionEvents.h"

#include <QAbstractNativeEventFilter>
#include <memory>

class QWindow;

class WindowsSessionEvents final : public SessionEvents, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowsSessionEvents)

public:
    // The window system's numbers (winuser.h, wtsapi32.h, pbt.h).
    static constexpr unsigned int WM_POWERBROADCAST = 0x0218;
    static constexpr unsigned int WM_WTSSESSION_CHANGE = 0x02B1;
    static constexpr quintptr PBT_APMRESUMEAUTOMATIC = 0x12;
    static constexpr quintptr WTS_SESSION_LOCK = 0x7;

    WindowsSessionEvents(Events wanted, QObject *parent = nullptr);
    ~WindowsSessionEvents() override;

    bool nativeEventFilter(const QByteArray &event_type, void *message, qintptr *result) override;
    // One message of the window system; true when it was one of ours.
    bool handle_message(unsigned int message, quintptr parameter);

private:
    void register_for_session();

    Events m_wanted;
    std::unique_ptr<QWindow> m_window;
    bool m_registered = false;
};
