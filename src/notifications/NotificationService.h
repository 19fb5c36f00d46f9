#pragma once

// The single front for an account's web notifications: applies the user's
// switches and options and hands the rest to the one backend of the process.
// A click on a delivered notification brings the window up on the account.

#include "notifications/NotificationBackend.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <memory>

class QWebEngineNotification;

// What happened to notifications that were not shown, for whoever looks.
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)

class NotificationService final : public QObject
{
    Q_OBJECT

public:
    explicit NotificationService(QObject *parent = nullptr);

    // The backend chosen for the process, or nothing.
    std::shared_ptr<NotificationBackend> backend;

    void notify(const NotificationOrigin &origin, std::unique_ptr<QWebEngineNotification> notification);

    // Chooses the backend: Windows, then Flatpak (when `flatpakInfo` exists),
    // then the freedesktop service when it can be reached; nothing otherwise.
    static std::shared_ptr<NotificationBackend>
    choose_backend(bool windows, const QString &flatpakInfo = QStringLiteral("/.flatpak-info"));
    // The process-wide backend, or nothing while none was found.
    static std::shared_ptr<NotificationBackend> process_backend();
    // Tests force a backend (or none) for every service created afterwards.
    static void set_process_backend(std::shared_ptr<NotificationBackend> backend);

    // The sender's picture goes with the notification: chosen, and not locked.
    static bool shows_photo();
    // Whether the client's notification rings for a call: the client says
    // "Incoming voice call" or "Incoming video call" (in the languages the
    // client is used in here) as its text or title.
    static bool rings(const QString &title, const QString &message);
    // Accounts switched on: with more than one, notifications name theirs.
    // "Ana — Work": the sender first, as every desktop cuts a long summary at its end.
    static QString with_account(const QString &title, const QString &account);

    // What every backend does on a click: the click announced (the window
    // comes forward on the sender's account), and the web notification clicked.
    static void focus_account(const NotificationOrigin &origin, QWebEngineNotification *notification);
};
