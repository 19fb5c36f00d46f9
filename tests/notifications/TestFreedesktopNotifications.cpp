#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "StdoutCapture.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/NotificationSound.h"
#include "accounts/QuietHours.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "gui/accounts/Browser.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "notifications/FreedesktopNotificationBackend.h"
#include "notifications/IconRenderer.h"
#include "notifications/NotificationService.h"
#include "webengine/WebView.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

// Web notifications of the fake client through the freedesktop notification
// service: a fake one on the private session bus records every call.
class TestFreedesktopNotifications : public QObject
{
    Q_OBJECT

private:
    // The notification daemon of the moment; another may take its name over.
    std::unique_ptr<QProcess> m_service = std::make_unique<QProcess>();
    std::unique_ptr<MainWindow> m_window;
    QList<WebView *> m_views;

    static QDBusInterface control() { return NotificationTestSupport::fakeNotificationsControl(); }
    static QJsonArray sent() { return sentNotifications(); }
    static QJsonArray closed()
    {
        return jsonCall(QStringLiteral("org.freedesktop.Notifications"),
                        QStringLiteral("/io/github/tavelo/FakeNotifications"),
                        QStringLiteral("io.github.tavelo.FakeNotifications"), QStringLiteral("Closed"));
    }

    // The page of account `index` (from 1) raises a web notification.
    void raise(int index, const QString &title, const QString &body, const QString &tag,
               const QString &icon = QStringLiteral("/avatar.png"))
    {
        raiseNotification(m_views.at(index - 1)->page(), title, body, tag, icon);
    }

    // Raises one notification and returns what reached the service.
    QJsonObject deliver(int index, const QString &title, const QString &body, const QString &tag)
    {
        const qsizetype before = sent().size();
        raise(index, title, body, tag);
        if (!QTest::qWaitFor([&] { return sent().size() == before + 1; }, 10000)) {
            QTest::qFail("the notification did not reach the service", __FILE__, __LINE__);
            return QJsonObject();
        }
        return sent().last().toObject();
    }

    static FreedesktopNotificationBackend *backend()
    {
        return dynamic_cast<FreedesktopNotificationBackend *>(NotificationService::process_backend().get());
    }

    static QString busOwner()
    {
        return QDBusConnection::sessionBus()
            .interface()
            ->serviceOwner(QStringLiteral("org.freedesktop.Notifications"))
            .value();
    }

    // Another daemon takes the service over, as when a desktop's own starts;
    // the one it replaced ends. True once the program has asked the new one
    // what it can do.
    bool takeOver(const QStringList &capabilities)
    {
        QSignalSpy read(&backend()->connection, &DBusConnection::capabilities_read);
        const QString before = busOwner();
        auto next = std::make_unique<QProcess>();
        next->setProcessChannelMode(QProcess::ForwardedChannels);
        next->start(QStringLiteral(TAVELO_FAKE_NOTIFICATIONS),
                    QStringList {QStringLiteral("--replace")} + capabilities);
        if (!next->waitForStarted() || !QTest::qWaitFor([&] { return busOwner() != before; }, 10000))
            return false;
        if (m_service->state() != QProcess::NotRunning && !m_service->waitForFinished(10000))
            return false;
        m_service = std::move(next);
        return QTest::qWaitFor([&read] { return !read.isEmpty(); }, 10000);
    }

    QStringList pageEvents(int index, const QString &type)
    {
        return NotificationTestSupport::pageEvents(m_views.at(index - 1)->page(), type,
                                                   QStringLiteral("title"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFake(*m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        startFakeClient(this);
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        m_views = m_window->browser->web_views();
        QCOMPARE(m_views.size(), 2);
        for (WebView *view : std::as_const(m_views))
            QVERIFY(waitForClient(view->page()));
        QVERIFY(dynamic_cast<FreedesktopNotificationBackend *>(NotificationService::process_backend().get()));
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_service->terminate();
        m_service->waitForFinished();
    }

    void init()
    {
        for (const char *key : {"notification/app", "notification/show_name", "notification/show_msg",
                                "notification/show_photo"})
            SettingsManager::remove(QLatin1String(key));
        for (WebView *view : std::as_const(m_views)) {
            SettingsManager::remove(view->user->id() + QStringLiteral("/notification"));
            for (const QString &key :
                 QuietHours::keys(view->user->id()) + NotificationSound::keys(view->user->id()))
                SettingsManager::remove(key);
        }
        // Two accounts would name theirs in every summary; the tests of that
        // switch it on, the others look at the rest of the notification.
        SettingsManager::set(QStringLiteral("notification/show_account"), false);
    }

    void notifyCarriesTheTable()
    {
        const QJsonObject call = deliver(1, QStringLiteral("Ana"), QStringLiteral("See you tomorrow!"),
                                         QStringLiteral("chat-ana"));
        QCOMPARE(call.value(QStringLiteral("app_name")).toString(), QStringLiteral("Tavelo"));
        QCOMPARE(call.value(QStringLiteral("replaces_id")).toInt(), 0);
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("Ana"));
        QCOMPARE(call.value(QStringLiteral("body")).toString(), QStringLiteral("See you tomorrow!"));
        QCOMPARE(call.value(QStringLiteral("actions")).toArray(),
                 (QJsonArray {QStringLiteral("default"), QString()}));
        QCOMPARE(call.value(QStringLiteral("expire_timeout")).toInt(), 3000);
        const QJsonObject hints = call.value(QStringLiteral("hints")).toObject();
        QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(hints.value(QStringLiteral("urgency@type")).toString(), QStringLiteral("uchar"));
        QCOMPARE(hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));

        // The sender's photo, drawn round, in the program's temporary folder.
        const QString icon = call.value(QStringLiteral("app_icon")).toString();
        QCOMPARE(hints.value(QStringLiteral("image-path")).toString(), icon);
        QCOMPARE(QFileInfo(icon).absolutePath(), IconRenderer::temp_dir());
        // Named after nobody, and the user's alone.
        QVERIFY2(!QFileInfo(icon).fileName().contains(QStringLiteral("Ana")), qPrintable(icon));
        QCOMPARE(QFileInfo(icon).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QImage photo(icon);
        QCOMPARE(photo.size(), QSize(64, 64));
        QCOMPARE(photo.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(photo.pixelColor(photo.width() / 2, photo.height() / 2).alpha(), 255);
        // This backend leaves showing to the service: the page is not told.
        QVERIFY(pageEvents(1, QStringLiteral("notification-displayed")).isEmpty());
    }

    void sameConversationReplacesTheOlder()
    {
        const int first
            = deliver(1, QStringLiteral("Family"), QStringLiteral("Photo"), QStringLiteral("chat-family"))
                  .value(QStringLiteral("id"))
                  .toInt();
        const int second = deliver(1, QStringLiteral("Family"), QStringLiteral("Another photo"),
                                   QStringLiteral("chat-family"))
                               .value(QStringLiteral("id"))
                               .toInt();
        QTRY_VERIFY(closed().contains(first));
        QVERIFY(!closed().contains(second));
        // Another conversation closes nothing.
        const qsizetype closings = closed().size();
        const int joao = deliver(1, QStringLiteral("João"), QStringLiteral("Ok"), QStringLiteral("chat-joao"))
                             .value(QStringLiteral("id"))
                             .toInt();
        // Barrier: João's next message closes exactly his first one.
        deliver(1, QStringLiteral("João"), QStringLiteral("Ok?"), QStringLiteral("chat-joao"));
        QTRY_COMPARE(closed().size(), closings + 1);
        QCOMPARE(closed().last().toInt(), joao);
    }

    // Every photo goes with its notification, however that ends; the
    // program's own icon, shared by all, stays.
    void aPhotoGoesWithItsNotification_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed on the desktop") << "service";
        QTest::newRow("withdrawn by the page") << "page";
        QTest::newRow("replaced by a newer one") << "newer";
    }

    void aPhotoGoesWithItsNotification()
    {
        QFETCH(QString, how);
        const QString tag = QStringLiteral("chat-photo-") + how;
        const QJsonObject call = deliver(1, QStringLiteral("Rui"), QStringLiteral("Hi"), tag);
        const QString icon = call.value(QStringLiteral("app_icon")).toString();
        QVERIFY(QFileInfo(icon).isFile());
        if (how == u"service") {
            control().call(QStringLiteral("Close"), uint(call.value(QStringLiteral("id")).toInt()), uint(2));
        } else if (how == u"page") {
            js(m_views.at(0)->page(),
               QStringLiteral("window.fixtureCloseNotification(%1); true").arg(jsonText(tag)));
        } else {
            const QString newer = deliver(1, QStringLiteral("Rui"), QStringLiteral("Again"), tag)
                                      .value(QStringLiteral("app_icon"))
                                      .toString();
            QTRY_VERIFY(!QFileInfo::exists(icon));
            QVERIFY(QFileInfo(newer).isFile());
        }
        QTRY_VERIFY(!QFileInfo::exists(icon));
    }

    void theProgramsIconStays()
    {
        SettingsManager::set(QStringLiteral("notification/show_photo"), false);
        const QJsonObject plain
            = deliver(1, QStringLiteral("Rui"), QStringLiteral("Bye"), QStringLiteral("chat-icon-plain"));
        SettingsManager::remove(QStringLiteral("notification/show_photo"));
        const QJsonObject photo
            = deliver(1, QStringLiteral("Rui"), QStringLiteral("Later"), QStringLiteral("chat-icon-photo"));
        for (const QJsonObject &call : {plain, photo})
            control().call(QStringLiteral("Close"), uint(call.value(QStringLiteral("id")).toInt()), uint(2));
        // Barrier: the photo goes after the first closing was handled.
        QTRY_VERIFY(!QFileInfo::exists(photo.value(QStringLiteral("app_icon")).toString()));
        QVERIFY(QFileInfo(plain.value(QStringLiteral("app_icon")).toString()).isFile());
    }

    void pageWithdrawalClosesIt()
    {
        const int id = deliver(2, QStringLiteral("Work team"), QStringLiteral("Meeting moved"),
                               QStringLiteral("chat-work"))
                           .value(QStringLiteral("id"))
                           .toInt();
        js(m_views.at(1)->page(), QStringLiteral("window.fixtureCloseNotification('chat-work'); true"));
        QTRY_VERIFY(closed().contains(id));
    }

    void clickBringsTheSenderForward()
    {
        m_window->browser->switch_to_page(m_views.at(0), m_window->browser->page_buttons.value(1));
        m_window->hide();
        const int id
            = deliver(2, QStringLiteral("Bia"), QStringLiteral("Are you there?"), QStringLiteral("chat-bia"))
                  .value(QStringLiteral("id"))
                  .toInt();
        QVERIFY(!m_window->isVisible());

        control().call(QStringLiteral("Invoke"), uint(id), QStringLiteral("default"));

        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_window->browser->current_webview(), m_views.at(1));
        QTRY_COMPARE(pageEvents(2, QStringLiteral("notification-clicked")),
                     QStringList {QStringLiteral("Bia")});
        QTRY_COMPARE(js(m_views.at(1)->page(), QStringLiteral("window.__fixture.chat")).toString(),
                     QStringLiteral("chat-bia"));
        QVERIFY(pageEvents(1, QStringLiteral("notification-clicked")).isEmpty());
    }

    void closedNotificationsAreForgotten()
    {
        const int id = deliver(1, QStringLiteral("Caio"), QStringLiteral("Hi"), QStringLiteral("chat-caio"))
                           .value(QStringLiteral("id"))
                           .toInt();
        control().call(QStringLiteral("Close"), uint(id), uint(1));
        control().call(QStringLiteral("Invoke"), uint(id), QStringLiteral("default"));
        // Barrier: a later click on a live notification arrives after those signals.
        const int live = deliver(1, QStringLiteral("Dora"), QStringLiteral("Hi"), QStringLiteral("chat-dora"))
                             .value(QStringLiteral("id"))
                             .toInt();
        control().call(QStringLiteral("Invoke"), uint(live), QStringLiteral("default"));
        QTRY_COMPARE(pageEvents(1, QStringLiteral("notification-clicked")),
                     QStringList {QStringLiteral("Dora")});
    }

    // A daemon may signal a click or a closing before its answer to Notify is
    // handled here: neither is lost.
    void aSignalBeforeTheAnswerIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a click") << QStringLiteral("default");
        QTest::newRow("a closing") << QStringLiteral("closed");
    }

    void aSignalBeforeTheAnswerIsKept()
    {
        QFETCH(QString, kind);
        m_window->browser->switch_to_page(m_views.at(0), m_window->browser->page_buttons.value(1));
        control().call(QStringLiteral("SignalBeforeAnswer"), kind);
        const QString tag = QStringLiteral("chat-early-") + kind;
        const QJsonObject call = deliver(2, QStringLiteral("Eva"), QStringLiteral("Now"), tag);
        if (kind == u"closed") {
            // The photo made for it goes when it closes.
            const QString photo = call.value(QStringLiteral("app_icon")).toString();
            QCOMPARE(QFileInfo(photo).absolutePath(), IconRenderer::temp_dir());
            QTRY_VERIFY(!QFileInfo::exists(photo));
        } else {
            QTRY_COMPARE(m_window->browser->current_webview(), m_views.at(1));
            QTRY_VERIFY(
                pageEvents(2, QStringLiteral("notification-clicked")).contains(QStringLiteral("Eva")));
        }
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("all shown") << QStringList() << "Ana"
                                   << "Secret plans";
        QTest::newRow("name and text hidden")
            << QStringList {QStringLiteral("notification/show_name"), QStringLiteral("notification/show_msg")}
            << "Tavelo"
            << "New message...";
        QTest::newRow("text hidden") << QStringList {QStringLiteral("notification/show_msg")} << "Ana"
                                     << "New message...";
    }

    void options()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, title);
        QFETCH(QString, body);
        for (const QString &key : settings)
            SettingsManager::set(key, false);
        const QJsonObject call = deliver(1, QStringLiteral("Ana"), QStringLiteral("Secret plans"),
                                         QStringLiteral("chat-options"));
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), title);
        QCOMPARE(call.value(QStringLiteral("body")).toString(), body);
    }

    void photoOffGivesTheDefaultIcon()
    {
        SettingsManager::set(QStringLiteral("notification/show_photo"), false);
        const QJsonObject call
            = deliver(1, QStringLiteral("Ana"), QStringLiteral("Hi"), QStringLiteral("chat-nophoto"));
        const QString icon = call.value(QStringLiteral("app_icon")).toString();
        QCOMPARE(QFileInfo(icon).fileName(), APP_DESKTOP_ID + QStringLiteral(".png"));
        QCOMPARE(QImage(icon).size(), QSize(128, 128));
    }

    void switchesSilence()
    {
        // What was not shown is told in the debug log: the barrier for "nothing sent".
        QLoggingCategory::setFilterRules(QStringLiteral("tavelo.notifications.debug=true"));
        LogCapture log;
        // "Do not disturb" on account 2 silences it alone.
        SettingsManager::set(m_views.at(1)->user->id() + QStringLiteral("/notification"), false);
        const qsizetype before = sent().size();
        raise(2, QStringLiteral("Quiet"), QStringLiteral("x"), QStringLiteral("chat-quiet"));
        QTRY_VERIFY(log.text().contains(
            QStringLiteral("Notifications of account %1 are switched off").arg(m_views.at(1)->user->id())));
        const QJsonObject call
            = deliver(1, QStringLiteral("Loud"), QStringLiteral("y"), QStringLiteral("chat-loud"));
        QCOMPARE(sent().size(), before + 1);
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("Loud"));

        // The global switch silences every account.
        SettingsManager::set(QStringLiteral("notification/app"), false);
        raise(1, QStringLiteral("Muted"), QStringLiteral("z"), QStringLiteral("chat-muted"));
        QTRY_VERIFY(
            log.text().contains(QStringLiteral("Notifications are switched off; one was not shown.")));
        QCOMPARE(sent().size(), before + 1);
        QLoggingCategory::setFilterRules(QString());
    }

    void senderNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("parent folders") << QStringLiteral("../../.bashrc");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("dots") << QStringLiteral("..");
        QTest::newRow("backslashes and a new line") << QStringLiteral("a\\b\nc");
    }

    void senderNamesStayInTheFolder()
    {
        QFETCH(QString, title);
        const QJsonObject call = deliver(1, title, QStringLiteral("Hi"), QStringLiteral("chat-names"));
        const QString icon = call.value(QStringLiteral("app_icon")).toString();
        QCOMPARE(QFileInfo(icon).absolutePath(), IconRenderer::temp_dir());
        QVERIFY(QFileInfo(icon).isFile());
        QVERIFY(!QFileInfo(icon).fileName().startsWith(u'.'));
    }

    void bodyMarkupIsEscapedWhenTheServiceRendersIt_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("expected");
        const QString hostile = QStringLiteral("<a href=\"file:///etc\">x</a> & <img src=y>");
        QTest::newRow("plain-text service") << false << hostile;
        QTest::newRow("markup service")
            << true
            << QStringLiteral("&lt;a href=\"file:///etc\"&gt;x&lt;/a&gt; &amp; &lt;img "
                              "src=y&gt;");
    }

    void bodyMarkupIsEscapedWhenTheServiceRendersIt()
    {
        QFETCH(bool, markup);
        QFETCH(QString, expected);
        control().call(QStringLiteral("SetCapabilities"),
                       markup ? QStringList {QStringLiteral("actions"), QStringLiteral("body"),
                                             QStringLiteral("body-markup")}
                              : QStringList {QStringLiteral("actions"), QStringLiteral("body")});
        // Capabilities are asked once per connection.
        auto *backend
            = dynamic_cast<FreedesktopNotificationBackend *>(NotificationService::process_backend().get());
        QVERIFY(backend);
        backend->connection.connect_();
        QTRY_VERIFY(backend->connection.capabilities_known);
        QCOMPARE(backend->connection.body_markup, markup);

        const QJsonObject call = deliver(1, QStringLiteral("<b>Eve</b>"),
                                         QStringLiteral("<a href=\"file:///etc\">x</a> & <img src=y>"),
                                         QStringLiteral("chat-markup"));
        QCOMPARE(call.value(QStringLiteral("body")).toString(), expected);
        // The summary is plain text for every service.
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("<b>Eve</b>"));
    }

    // A daemon that takes the service over may render markup where the one
    // before did not, or the reverse: later bodies are made for the new one.
    void bodiesFollowTheDaemonThatTookOver_data()
    {
        QTest::addColumn<bool>("markupBefore");
        QTest::addColumn<bool>("markupAfter");
        QTest::newRow("plain text, then markup") << false << true;
        QTest::newRow("markup, then plain text") << true << false;
    }

    void bodiesFollowTheDaemonThatTookOver()
    {
        QFETCH(bool, markupBefore);
        QFETCH(bool, markupAfter);
        const QString text = QStringLiteral("if a < b && c > d");
        const QString escaped = QStringLiteral("if a &lt; b &amp;&amp; c &gt; d");
        const auto capabilities = [](bool markup) {
            QStringList list {QStringLiteral("actions"), QStringLiteral("body")};
            if (markup)
                list << QStringLiteral("body-markup");
            return list;
        };
        QVERIFY(backend());
        QVERIFY(takeOver(capabilities(markupBefore)));
        QCOMPARE(deliver(1, QStringLiteral("Lia"), text, QStringLiteral("chat-takeover-1"))
                     .value(QStringLiteral("body"))
                     .toString(),
                 markupBefore ? escaped : text);
        QVERIFY(takeOver(capabilities(markupAfter)));
        QCOMPARE(deliver(1, QStringLiteral("Lia"), text, QStringLiteral("chat-takeover-2"))
                     .value(QStringLiteral("body"))
                     .toString(),
                 markupAfter ? escaped : text);
        // Clicks of the new daemon reach the notification it shows.
        const int id = sent().last().toObject().value(QStringLiteral("id")).toInt();
        control().call(QStringLiteral("Invoke"), uint(id), QStringLiteral("default"));
        QTRY_VERIFY(pageEvents(1, QStringLiteral("notification-clicked")).contains(QStringLiteral("Lia")));
    }

    void theAccountIsNamed_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("showAccount");
        QTest::addColumn<bool>("secondEnabled");
        QTest::addColumn<QString>("summary");
        QTest::newRow("an account without a name") << 1 << QVariant() << true << "Ana — Account 1";
        QTest::newRow("a named account") << 2 << QVariant() << true << "Ana — Work";
        QTest::newRow("switched off") << 2 << QVariant(false) << true << "Ana";
        QTest::newRow("one account enabled") << 1 << QVariant() << false << "Ana";
    }

    void theAccountIsNamed()
    {
        QFETCH(int, index);
        QFETCH(QVariant, showAccount);
        QFETCH(bool, secondEnabled);
        QFETCH(QString, summary);
        if (showAccount.isValid())
            SettingsManager::set(QStringLiteral("notification/show_account"), showAccount);
        else
            SettingsManager::remove(QStringLiteral("notification/show_account"));
        const UserPtr second = m_views.at(1)->user;
        second->setName(QStringLiteral("Work"));
        second->setEnable(secondEnabled);
        const QJsonObject call
            = deliver(index, QStringLiteral("Ana"), QStringLiteral("Hi"),
                      QStringLiteral("chat-named-") + QLatin1String(QTest::currentDataTag()));
        second->setName(QString());
        second->setEnable(true);
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), summary);
        QCOMPARE(call.value(QStringLiteral("body")).toString(), QStringLiteral("Hi"));
        // The click still goes to that account's chat.
        m_window->browser->switch_to_page(
            m_views.at(2 - index), m_window->browser->page_buttons.value(m_views.at(2 - index)->page_index));
        control().call(QStringLiteral("Invoke"), uint(call.value(QStringLiteral("id")).toInt()),
                       QStringLiteral("default"));
        QTRY_COMPARE(m_window->browser->current_webview(), m_views.at(index - 1));
    }

    // Quiet hours in force silence their account alone.
    void quietHoursSilenceTheirAccount()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tavelo.notifications.debug=true"));
        LogCapture log;
        QuietHours always;
        always.enabled = true;
        always.start = always.end = QTime(0, 0);
        always.save(m_views.at(1)->user->id());
        const qsizetype before = sent().size();
        raise(2, QStringLiteral("Night"), QStringLiteral("x"), QStringLiteral("chat-night"));
        QTRY_VERIFY(log.text().contains(
            QStringLiteral("Account %1 is in its quiet hours; one notification was not shown.")
                .arg(m_views.at(1)->user->id())));
        const QJsonObject call
            = deliver(1, QStringLiteral("Day"), QStringLiteral("y"), QStringLiteral("chat-day"));
        QCOMPARE(sent().size(), before + 1);
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("Day"));
        QLoggingCategory::setFilterRules(QString());
    }

    void aSoundPerAccount_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QStringList>("hints");
        QTest::newRow("default") << 1 << "default" << false << QStringList();
        QTest::newRow("none") << 2 << "none" << false << QStringList {QStringLiteral("suppress-sound")};
        QTest::newRow("a file") << 1 << "file" << true << QStringList {QStringLiteral("sound-file")};
        QTest::newRow("a missing file") << 2 << "file" << false << QStringList();
    }

    void aSoundPerAccount()
    {
        QFETCH(int, index);
        QFETCH(QString, kind);
        QFETCH(bool, fileExists);
        QFETCH(QStringList, hints);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("bell.oga"));
        if (fileExists) {
            QFile sound(file);
            QVERIFY(sound.open(QIODevice::WriteOnly));
            sound.write("OggS");
        }
        NotificationSound chosen;
        chosen.kind = NotificationSound::kindFromName(kind);
        chosen.file = file;
        chosen.save(m_views.at(index - 1)->user->id());
        StdoutCapture out;
        const QJsonObject call
            = deliver(index, QStringLiteral("Ana"), QStringLiteral("Ding"),
                      QStringLiteral("chat-sound-") + QLatin1String(QTest::currentDataTag()));
        const QJsonObject sentHints = call.value(QStringLiteral("hints")).toObject();
        QStringList soundHints;
        for (const QString &key : {QStringLiteral("suppress-sound"), QStringLiteral("sound-file")}) {
            if (sentHints.contains(key))
                soundHints << key;
        }
        QCOMPARE(soundHints, hints);
        if (hints.contains(QStringLiteral("suppress-sound")))
            QCOMPARE(sentHints.value(QStringLiteral("suppress-sound")).toBool(), true);
        if (hints.contains(QStringLiteral("sound-file")))
            QCOMPARE(sentHints.value(QStringLiteral("sound-file")).toString(), file);
        const bool fellBack = kind == u"file" && !fileExists;
        QCOMPARE(out.text().contains(QStringLiteral("playing the default sound")), fellBack);
    }

    // A stuck daemon: the window keeps running, and once the daemon answers
    // again the next notification reaches it.
    void aHungServiceFreezesNothingAndLosesNothingLater()
    {
        auto *backend
            = dynamic_cast<FreedesktopNotificationBackend *>(NotificationService::process_backend().get());
        QVERIFY(backend);
        control().call(QStringLiteral("Hang"), uint(8000));
        NotificationTestSupport::LoopWatch watch;
        // A new connection asks for the capabilities; the notification waits for them.
        backend->connection.connect_();
        raise(1, QStringLiteral("During"), QStringLiteral("the hang"), QStringLiteral("chat-during"));
        // The calls time out: the connection gives up without having held anything.
        QTRY_VERIFY_WITH_TIMEOUT(!backend->connection.available, 20000);
        const qint64 longestGap = watch.longestGap();
        QVERIFY2(longestGap < DBusConnection::CALL_TIMEOUT_MS / 2,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));

        // Answering again (the control call waits for that), it gets the next one.
        const QJsonObject call
            = deliver(2, QStringLiteral("After"), QStringLiteral("the hang"), QStringLiteral("chat-after"));
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("After"));
        QVERIFY(backend->connection.available);
    }

    void serviceRestartIsFoundAgain()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tavelo.notifications.debug=true"));
        LogCapture log;
        m_service->terminate();
        QVERIFY(m_service->waitForFinished());
        auto *backend
            = dynamic_cast<FreedesktopNotificationBackend *>(NotificationService::process_backend().get());
        QVERIFY(backend);
        // The service's going is seen as it happens.
        QTRY_VERIFY(!backend->connection.available);
        raise(1, QStringLiteral("Lost"), QStringLiteral("while away"), QStringLiteral("chat-lost"));
        // The lost notification found nobody.
        QTRY_VERIFY(log.text().contains(
            QStringLiteral("No notification service answers; one notification was not shown.")));
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!backend->connection.available);
        QVERIFY(startFake(*m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        const QJsonObject call
            = deliver(1, QStringLiteral("Back"), QStringLiteral("again"), QStringLiteral("chat-back"));
        QCOMPARE(call.value(QStringLiteral("summary")).toString(), QStringLiteral("Back"));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestFreedesktopNotifications)
#include "TestFreedesktopNotifications.moc"
