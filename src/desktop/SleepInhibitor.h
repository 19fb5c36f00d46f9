#pragma once

// Keeps the desktop's screen saver and the machine's idle sleep away while a
// call lasts. Whoever is in a call holds it (an account, by its id); one
// inhibition is asked of the desktop when the first holder comes and given
// back when the last one goes. Inside Flatpak the portal's Inhibit is asked,
// elsewhere the freedesktop screen saver. One for the process.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;

class SleepInhibitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepInhibitor)

public:
    static SleepInhibitor *instance();

    // The same holder twice counts once. The desktop shows the reason of
    // the hold that asked for the inhibition. A hold while nothing is held
    // nor asked for asks again (after a desktop that did not answer).
    void hold(const QString &holder, const QString &reason);
    void release(const QString &holder);

    // Granted by the desktop and not given back.
    bool is_held() const { return m_held; }
    QStringList holders() const { return m_holders; }

signals:
    void held_changed(bool held);

private slots:
    // A portal request that ends with a non-zero response was refused
    // after it was answered (the portal's backend failed).
    void handle_portal_response(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    enum class Way { ScreenSaver, Portal };
    // What the desktop was asked for: the screen saver's cookie, or the
    // portal's request, whose path is known before the answer.
    struct Inhibition
    {
        Way way = Way::ScreenSaver;
        uint cookie = 0;
        QString request_path;
    };

    SleepInhibitor();

    void ask(const QString &reason);
    void handle_answer(QDBusPendingCallWatcher *answer, Inhibition asked);
    void give_back(const Inhibition &inhibition);
    void listen_to_portal();
    void set_held(bool held);

    QStringList m_holders;
    // The inhibition asked for (while m_asking) or granted (while m_held).
    Inhibition m_inhibition;
    bool m_asking = false;
    bool m_held = false;
    // The portal refused the request before its answer was handled.
    bool m_refused = false;
    bool m_listening_to_portal = false;
    quint64 m_tokens = 0;
};
