#pragma once

// The unread total of every account, as the tray icon shows it. It lives
// below the widgets so that the launcher's count, which needs only the
// session bus, follows it without a tray icon.

#include <QObject>

class UnreadTotal final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnreadTotal)

public:
    static UnreadTotal *instance();
    // Announces a change; the same total again says nothing.
    static void set(int total);

    int value() const { return m_total; }

signals:
    void changed(int total);

private:
    UnreadTotal();

    int m_total = 0;
};
