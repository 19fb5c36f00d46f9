#pragma once

// The session's events on a freedesktop desktop: the machine waking is
// logind's PrepareForSleep(false) on the system bus; the screen locking is
// the screen saver's ActiveChanged on the session bus (the freedesktop name
// that KDE and others own, and GNOME's own) or the Lock signal logind sends
// to the user's session. Whichever the desktop offers is enough; a bus that
// is not there is passed over without a word.

#include "desktop/SessionEvents.h"

#include <QString>

class FreedesktopSessionEvents final : public SessionEvents
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopSessionEvents)

public:
    static const QString LOGIN_SERVICE;

    FreedesktopSessionEvents(Events wanted, QObject *parent = nullptr);
    ~FreedesktopSessionEvents() override;

    // The session whose Lock signal is heard, once logind named it.
    QString session_path() const { return m_session_path; }

private slots:
    void handle_prepare_for_sleep(bool going_to_sleep);
    void handle_active_changed(bool active);
    void handle_session_lock();

private:
    void find_session();

    Events m_wanted;
    QString m_session_path;
};
