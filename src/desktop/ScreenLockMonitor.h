#pragma once

// Hears the desktop lock its screen: the screen saver's ActiveChanged on the
// session bus (the freedesktop name that KDE and others own, and GNOME's
// own), and the Lock signal logind sends to the user's session on the system
// bus. Whichever the desktop offers is enough; a bus that is not there is
// passed over without a word.

#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class ScreenLockMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenLockMonitor)

public:
    static const QString LOGIN_SERVICE;

    explicit ScreenLockMonitor(QObject *parent = nullptr);
    ~ScreenLockMonitor() override;

    // The session whose Lock signal is heard, once logind named it.
    QString session_path() const { return m_session_path; }

signals:
    void screen_locked();
    // logind named the session (or could not): the listener is in place.
    void session_found(const QString &path);

private slots:
    void handle_active_changed(bool active);
    void handle_session_lock();

private:
    void find_session();

    QString m_session_path;
};
