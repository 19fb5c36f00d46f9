/*
 * Checks each notification setting twice: as the key the page stores, and as the effect it has on
 * a real delivery. The service process and the window are started once in initTestCase() and
 * shared by all cases, while init() removes the stored keys and cleanup() closes the panel, so
 * each case builds a new page from the defaults. A case opens the page, changes a box and then
 * raises a notification in the account's web page. deliver() waits for the service's record of it,
 * whose summary and body show how the setting was applied.
 */
#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/PageNotifications.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "ui_PageNotifications.h"
#include "webengine/WebView.h"

#include <QGroupBox>
#include <QLoggingCategory>
#include <memory>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

// The Notifications page in the real window, and the next notification of
// the fake client as the fake notification service on the private bus
// receives it.
class TestPageNotifications : public QObject
{
    Q_OBJECT

private:
    // Runs from before the window opens until after it has closed, so no delivery can find the
    // service gone.
    QProcess m_service;
    std::unique_ptr<MainWindow> m_window;

    // Needs at least one web view, as first() must not be called on an empty list; the account
    // created in initTestCase() is there for this.
    QWebEnginePage *page() const { return m_window->browser->web_views().first()->page(); }

    PageNotifications *openPage()
    {
        return WindowFixture::openPage<PageNotifications>(m_window.get(),
                                                          QStringLiteral("btn_page_notifications"));
    }

    // Raises one notification and returns the service's record of it.
    std::optional<QJsonObject> deliver(const QString &title, const QString &body)
    {
        // Records add up over the whole run, so the count taken before raising is also the index
        // of the new record: with 3 already there, the wait ends at 4 and at(3) is the new one.
        const qsizetype before = sentNotifications().size();
        raiseNotification(page(), title, body, QStringLiteral("chat-") + title);
        // After ten seconds without a new record the result is empty, so the caller's QVERIFY
        // fails instead of at() reading past the end.
        if (!QTest::qWaitFor([&] { return sentNotifications().size() > before; }, 10000))
            return std::nullopt;
        return sentNotifications().at(before).toObject();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFake(m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        startFakeClient(this);
        // Closing the window must not end the application while the cases still run.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
        m_window = WindowFixture::open();
        QVERIFY(m_window);
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        // The window is closed first, while the service can still answer it. Waiting for the
        // process to end keeps QProcess from being destroyed while it runs.
        m_service.terminate();
        m_service.waitForFinished();
    }

    void init()
    {
        // The keys are removed, not set to their defaults: the first case needs them missing, and
        // the clicks below count on boxes in their default state.
        for (const char *key :
             {"notification/app", "notification/show_name", "notification/show_msg",
              "notification/show_photo", "notification/donation_message", "notification/show_account"})
            SettingsManager::remove(QLatin1String(key));
    }

    void cleanup()
    {
        // A case that failed before opening the panel leaves nothing to close.
        if (m_window->app_settings)
            m_window->close_settings();
    }

    void aNewPageShowsTheDefaultsAndWritesNothing()
    {
        PageNotifications *notifications = openPage();
        QVERIFY(notifications->ui->notify_groupBox->isChecked());
        QVERIFY(notifications->ui->show_photo->isChecked());
        QVERIFY(notifications->ui->show_name->isChecked());
        QVERIFY(notifications->ui->show_msg->isChecked());
        QVERIFY(notifications->ui->show_account->isChecked());
        // Unticked, although the start-up reminder treats the missing key as hidden.
        QVERIFY(!notifications->ui->donationMessage->isChecked());
        // Only this prefix is checked, as opening the window and creating the account may store
        // keys of their own.
        for (const QString &key : SettingsManager::all_keys())
            QVERIFY2(!key.startsWith(QStringLiteral("notification/")), qPrintable(key));
    }

    void aChangeCountsFromTheNextNotification_data()
    {
        // The box is found by its object name; summary and body are what the service must receive
        // for a message "Secret plans" from "Ana" once that box is unticked.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("message text hidden") << "show_msg"
                                             << "notification/show_msg"
                                             << "Ana"
                                             << "New message...";
        // One account: nothing to name, the summary stays as it was.
        QTest::newRow("account named") << "show_account"
                                       << "notification/show_account"
                                       << "Ana"
                                       << "Secret plans";
        // Without the sender the summary falls back to the application's name, and the body stays
        // readable: the two settings work apart from each other.
        QTest::newRow("sender hidden") << "show_name"
                                       << "notification/show_name"
                                       << "Tavelo"
                                       << "Secret plans";
    }

    void aChangeCountsFromTheNextNotification()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        PageNotifications *notifications = openPage();
        notifications->findChild<QCheckBox *>(box)->click();
        // The fallback is true, the opposite of what is expected, so a click that stored nothing
        // fails here.
        QCOMPARE(SettingsManager::get(key, true), QVariant(false));

        const std::optional<QJsonObject> call
            = deliver(QStringLiteral("Ana"), QStringLiteral("Secret plans"));
        // Stops on a timeout, before the empty optional is dereferenced below.
        QVERIFY(call);
        QCOMPARE(call->value(QStringLiteral("summary")).toString(), summary);
        QCOMPARE(call->value(QStringLiteral("body")).toString(), body);
    }

    void switchedOffSendsNothing()
    {
        PageNotifications *notifications = openPage();
        notifications->ui->notify_groupBox->setChecked(false);
        QCOMPARE(SettingsManager::get(QStringLiteral("notification/app"), true), QVariant(false));
        // The three boxes keep their states, only unavailable.
        QVERIFY(!notifications->ui->show_msg->isEnabled());
        QVERIFY(notifications->ui->show_msg->isChecked());

        // What was not shown is told in the debug log: the barrier for "nothing sent".
        QLoggingCategory::setFilterRules(QStringLiteral("tavelo.notifications.debug=true"));
        // The filter rule and the capture are both in place before the notification is raised, so
        // its message cannot be missed.
        LogCapture log;
        const qsizetype before = sentNotifications().size();
        raiseNotification(page(), QStringLiteral("Muted"), QStringLiteral("x"), QStringLiteral("chat-muted"));
        QTRY_VERIFY(
            log.text().contains(QStringLiteral("Notifications are switched off; one was not shown.")));
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(sentNotifications().size(), before);

        // Switched on again, the next one is shown.
        notifications->ui->notify_groupBox->setChecked(true);
        // This delivery also proves that the service was still recording, so the unchanged count
        // above came from the switch.
        QVERIFY(deliver(QStringLiteral("Loud"), QStringLiteral("y")));
    }

    // The box starts unticked, so one click stores true; the fallback of false makes a missing key
    // fail.
    void donationReminderBox()
    {
        PageNotifications *notifications = openPage();
        notifications->ui->donationMessage->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("notification/donation_message"), false),
                 QVariant(true));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageNotifications)
#include "TestPageNotifications.moc"
