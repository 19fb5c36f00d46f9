#include "desktop/WindowsSessionEvents.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QWindow>

Q_LOGGING_CATEGORY(lcWindowsSession, "tavelo.session", QtInfoMsg)

namespace {

// The head of the window system's MSG, as the toolkit hands it to filters of
// "windows_generic_MSG": a window handle, the message, then its parameter.
struct WindowMessage
{
    void *window;
    unsigned int message;
    quintptr parameter;
};

// wtsapi32's WTSRegisterSessionNotification and its counterpart
// (NOTIFY_FOR_THIS_SESSION is 0).
using RegisterFunction = int (*)(void *window, unsigned long flags);
using UnregisterFunction = int (*)(void *window);
const char *const WTS_LIBRARY = "wtsapi32";

} // namespace

WindowsSessionEvents::WindowsSessionEvents(Events wanted, QObject *parent)
    : SessionEvents(parent)
    , m_wanted(wanted)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    if (wanted.testFlag(Event::ScreenLock) && IS_WINDOWS)
        register_for_session();
    QMetaObject::invokeMethod(this, &SessionEvents::listening, Qt::QueuedConnection);
}

WindowsSessionEvents::~WindowsSessionEvents()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (m_registered && m_window) {
        if (auto unregister = reinterpret_cast<UnregisterFunction>(
                QLibrary::resolve(QLatin1String(WTS_LIBRARY), "WTSUnRegisterSessionNotification")))
            unregister(reinterpret_cast<void *>(m_window->winId()));
    }
}

void WindowsSessionEvents::register_for_session()
{
    // Session messages go to a window that asked for them; a hidden one of
    // our own, so no shown window has to exist yet.
    m_window = std::make_unique<QWindow>();
    m_window->create();
    auto registration = reinterpret_cast<RegisterFunction>(
        QLibrary::resolve(QLatin1String(WTS_LIBRARY), "WTSRegisterSessionNotification"));
    m_registered = registration && registration(reinterpret_cast<void *>(m_window->winId()), 0) != 0;
    if (!m_registered)
        qCDebug(lcWindowsSession) << "The session's lock is not heard: no session notifications here.";
}

bool WindowsSessionEvents::nativeEventFilter(const QByteArray &event_type, void *message, qintptr *)
{
    if (event_type != "windows_generic_MSG" || !message)
        return false;
    const auto *window_message = static_cast<const WindowMessage *>(message);
    handle_message(window_message->message, window_message->parameter);
    // Others may want the same message: it is heard, never taken.
    return false;
}

bool WindowsSessionEvents::handle_message(unsigned int message, quintptr parameter)
{
    if (message == WM_POWERBROADCAST && parameter == PBT_APMRESUMEAUTOMATIC
        && m_wanted.testFlag(Event::Wake)) {
        qCInfo(lcWindowsSession) << "The machine woke up.";
        emit woke();
        return true;
    }
    if (message == WM_WTSSESSION_CHANGE && parameter == WTS_SESSION_LOCK
        && m_wanted.testFlag(Event::ScreenLock)) {
        emit screen_locked();
        return true;
    }
    return false;
}
