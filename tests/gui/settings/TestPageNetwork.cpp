#include "ComboChoice.h"
#include "Keyring.h"
#include "LogCapture.h"
#include "TinyProxy.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/Accounts.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/PageNetwork.h"
#include "webengine/AccountProfile.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyManager.h"
#include "ui_PageNetwork.h"
#include "ui_Settings.h"
#include "webengine/WebView.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <memory>

using namespace WebEngineTest;

// The Network page in the real window, with a real Secret Service
// (gnome-keyring) on the private bus and a real HTTP proxy (tinyproxy) on
// loopback. The fake client is served as "tavelo.test" (resolved by
// nss_wrapper), because the engine sends loopback addresses past any proxy.
class TestPageNetwork : public QObject
{
    Q_OBJECT

private:
    // What the user types as a password; it must reach nothing but the store.
    static inline const QString SECRET = QStringLiteral("canary-7f3e-network-page");

    LoopbackServer *m_server = nullptr;
    QTemporaryDir m_dir;
    Keyring m_keyring;
    std::unique_ptr<TinyProxy> m_proxy;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<LogCapture> m_log;

    PageNetwork *openPage(int selectorIndex = 0)
    {
        if (m_window->app_settings)
            m_window->close_settings();
        auto *page = WindowFixture::openPage<PageNetwork>(m_window.get(), QStringLiteral("btn_page_network"));
        if (!page)
            return nullptr;
        page->accountSelector->setCurrentIndex(selectorIndex);
        return page;
    }

    // Typed as a person would, ended with Return.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    static std::optional<QString> stored(const QString &key) { return Keyring::read(key); }

    static QByteArray settingsFile()
    {
        SettingsManager::_get_settings()->sync();
        return TestSupport::fileContents(SettingsManager::_get_settings()->fileName());
    }

    static QStringList proxyKeys()
    {
        QStringList keys;
        for (const QString &key : SettingsManager::all_keys()) {
            if (key.contains(QStringLiteral("proxy/")))
                keys << key;
        }
        return keys;
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        QVERIFY(m_keyring.start());
        m_proxy = std::make_unique<TinyProxy>(m_dir.path());
        QVERIFY(m_proxy->start());

        m_server = LocalProxies::serveFakeClient(this);
        QVERIFY(m_server);
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user(QStringLiteral("<i>Work</i>")));
        ProxyManager::apply();
        m_window = WindowFixture::open();
        QVERIFY(m_window);
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        QVERIFY(!m_log->text().contains(SECRET));
        // Gone before the test framework's own message handler is.
        m_log.reset();
    }

    void init()
    {
        for (const QString &key : proxyKeys())
            SettingsManager::remove(key);
        SettingsManager::remove(QStringLiteral("privacy/webrtc_shield"));
        SettingsManager::remove(QStringLiteral("privacy/webrtc_shield_calls"));
    }

    void cleanup()
    {
        // After every step: the password is in no file the test's processes
        // wrote (settings, profiles, caches, the keyring's own) and no log line.
        QVERIFY(!TestSupport::everythingWritten().contains(SECRET.toUtf8()));
        QVERIFY(!m_log->text().contains(SECRET));
    }

    void theAccountSelector()
    {
        PageNetwork *page = openPage();
        QStringList texts;
        QStringList ids;
        for (int i = 0; i < page->accountSelector->count(); ++i) {
            texts << page->accountSelector->itemText(i);
            ids << page->accountSelector->itemData(i).toString();
        }
        QCOMPARE(texts,
                 (QStringList {QStringLiteral("Global (Default)"), QStringLiteral("Account 1"),
                               QStringLiteral("<i>Work</i>")}));
        QCOMPARE(ids, (QStringList {QString(), QStringLiteral("storage-whats"), QStringLiteral("2")}));
        // Building and loading the page wrote nothing.
        QVERIFY(proxyKeys().isEmpty());
        QVERIFY(!SettingsManager::contains(QStringLiteral("privacy/webrtc_shield")));
        QCOMPARE(page->ui->proxyDescription->text(), QStringLiteral("No proxying is used."));
        QCOMPARE(page->ui->setPassword->echoMode(), QLineEdit::Password);
    }

    // The page stays made while the Accounts page renames, adds and removes
    // accounts: the list follows at once, and what is shown stays chosen.
    void theAccountSelectorFollowsTheAccounts()
    {
        PageNetwork *page = openPage(2);
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setHostName, QStringLiteral("work.example"));
        const auto items = [page] {
            QStringList list;
            for (int i = 0; i < page->accountSelector->count(); ++i)
                list << page->accountSelector->itemData(i).toString() + u'='
                        + page->accountSelector->itemText(i);
            return list;
        };
        const UserPtr first = User::select_by_id(QStringLiteral("storage-whats"));
        const UserPtr work = User::select_by_id(QStringLiteral("2"));
        QVERIFY(first && work);

        Accounts::rename(work, QStringLiteral("Work & <b>home</b>"));
        Accounts::rename(first, QStringLiteral("Ana"));
        QCOMPARE(items(),
                 (QStringList {QStringLiteral("=Global (Default)"), QStringLiteral("storage-whats=Ana"),
                               QStringLiteral("2=Work & <b>home</b>")}));
        QCOMPARE(page->_scope(), QStringLiteral("2"));
        QCOMPARE(page->accountSelector->currentText(), QStringLiteral("Work & <b>home</b>"));
        QCOMPARE(page->ui->setHostName->text(), QStringLiteral("work.example"));

        // Renamed back to no name, it is named by its id again.
        Accounts::rename(first, QString());
        QCOMPARE(page->accountSelector->itemText(1), QStringLiteral("Account 1"));

        const UserPtr added = Accounts::create();
        QVERIFY(added);
        QCOMPARE(items().size(), 4);
        QCOMPARE(items().last(), added->id() + QStringLiteral("=Account ") + added->id());
        QCOMPARE(page->_scope(), QStringLiteral("2"));

        // The account shown removed: the global configuration shows instead.
        page->accountSelector->setCurrentIndex(0);
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setHostName, QStringLiteral("global.example"));
        page->accountSelector->setCurrentIndex(3);
        QCOMPARE(page->_scope(), added->id());
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setHostName, QStringLiteral("added.example"));
        Accounts::remove(added);
        QCOMPARE(items().size(), 3);
        QCOMPARE(page->_scope(), QString());
        QCOMPARE(page->ui->setHostName->text(), QStringLiteral("global.example"));
        // And an account removed that is not shown leaves the choice alone.
        page->accountSelector->setCurrentIndex(2);
        const UserPtr other = Accounts::create();
        QVERIFY(other);
        Accounts::remove(other);
        QCOMPARE(page->_scope(), QStringLiteral("2"));
        QCOMPARE(page->ui->setHostName->text(), QStringLiteral("work.example"));

        Accounts::rename(work, QStringLiteral("<i>Work</i>"));
        // The field shown anew since its last Return saves once more as it
        // loses focus: here, before the next test clears the configuration.
        page->ui->setHostName->clearFocus();
    }

    void savesGoUnderTheChosenPrefix_data()
    {
        QTest::addColumn<int>("selector");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("global") << 0 << "proxy/";
        QTest::newRow("first account") << 1 << "storage-whats/proxy/";
        QTest::newRow("second account") << 2 << "2/proxy/";
    }

    void savesGoUnderTheChosenPrefix()
    {
        QFETCH(int, selector);
        QFETCH(QString, prefix);
        PageNetwork *page = openPage(selector);
        QCOMPARE(page->_prefix(), prefix);
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setHostName, QStringLiteral("proxy.example"));
        type(page->ui->setPort, QStringLiteral("3128"));
        page->ui->webrtcShieldCheckBox->click();

        QStringList expected;
        for (const char *field : {"proxyEnable", "proxyType", "hostName", "port", "user"})
            expected << prefix + QLatin1String(field);
        QStringList keys = proxyKeys();
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(SettingsManager::get(prefix + QStringLiteral("proxyEnable"), false), QVariant(true));
        QCOMPARE(SettingsManager::get(prefix + QStringLiteral("hostName")).toString(),
                 QStringLiteral("proxy.example"));
        QCOMPARE(SettingsManager::get(prefix + QStringLiteral("port")).toString(), QStringLiteral("3128"));
        QCOMPARE(SettingsManager::get(prefix + QStringLiteral("proxyType")).toString(),
                 QStringLiteral("NoProxy"));
        // The shield is one key for everything.
        QCOMPARE(SettingsManager::get(QStringLiteral("privacy/webrtc_shield"), false), QVariant(true));

        // Another item of the selector shows its own configuration.
        page->accountSelector->setCurrentIndex((selector + 1) % 3);
        QVERIFY(page->ui->setHostName->text().isEmpty());
        QVERIFY(!page->ui->proxyCheckBox->isChecked());
        QVERIFY(page->ui->webrtcShieldCheckBox->isChecked());
        page->accountSelector->setCurrentIndex(selector);
        QCOMPARE(page->ui->setHostName->text(), QStringLiteral("proxy.example"));
    }

    // Beside the shield: what it does to calls, and whether it holds there.
    void theShieldSaysWhatItDoesToCalls()
    {
        PageNetwork *page = openPage();
        QVERIFY(!page->ui->webrtcShieldCallsCheckBox->isEnabled());
        QVERIFY(page->ui->webrtcShieldCallsNote->isHidden());
        page->ui->webrtcShieldCheckBox->click();
        QVERIFY(page->ui->webrtcShieldCallsCheckBox->isEnabled());
        // Kept in calls unless the user says otherwise.
        QVERIFY(page->ui->webrtcShieldCallsCheckBox->isChecked());
        QVERIFY(!page->ui->webrtcShieldCallsNote->isHidden());
        QVERIFY(page->ui->webrtcShieldCallsNote->text().contains(QStringLiteral("calls may then stay at")));
        page->ui->webrtcShieldCallsCheckBox->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("privacy/webrtc_shield_calls"), true), QVariant(false));
        QVERIFY(!AccountProfile::webrtc_shield_in_calls());
        page->ui->webrtcShieldCheckBox->click();
        QVERIFY(page->ui->webrtcShieldCallsNote->isHidden());
    }

    void aKindChangedAndLeftIsNotStored()
    {
        PageNetwork *page = openPage();
        page->ui->proxyCheckBox->setChecked(true);
        QCOMPARE(SettingsManager::get(QStringLiteral("proxy/proxyType")).toString(),
                 QStringLiteral("NoProxy"));
        QVERIFY(ComboChoice::choose(page->ui->proxyComboBox, QStringLiteral("HttpProxy")));
        QCOMPARE(page->ui->proxyDescription->text(), QStringLiteral("HTTP transparent proxying is used."));
        QTest::mouseClick(m_window->app_settings->ui->btn_back, Qt::LeftButton);
        QVERIFY(!m_window->app_settings);
        QCOMPARE(SettingsManager::get(QStringLiteral("proxy/proxyType")).toString(),
                 QStringLiteral("NoProxy"));
    }

    void applyRoutesThePagesThroughTheProxy()
    {
        PageNetwork *page = openPage();
        page->ui->proxyCheckBox->setChecked(true);
        QVERIFY(ComboChoice::choose(page->ui->proxyComboBox, QStringLiteral("HttpProxy")));
        type(page->ui->setHostName, QStringLiteral("127.0.0.1"));
        type(page->ui->setPort, QString::number(m_proxy->port()));

        WebView *view = m_window->browser->web_views().first();
        QSignalSpy noticed(view, &WebView::proxy_change_noticed);
        const QString client = LocalProxies::clientAddress(m_server);
        const int before = m_proxy->forwarded(client);
        page->ui->btn_ok->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("proxy/proxyType")).toString(),
                 QStringLiteral("HttpProxy"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(QNetworkProxy::applicationProxy().port(), m_proxy->port());
        QVERIFY(noticed.wait(10000));

        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->load_page();
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        QTRY_VERIFY2(m_proxy->forwarded(client) > before, qPrintable(m_proxy->log()));

        // Restore goes back to a direct connection for everyone.
        page->ui->btn_restore->click();
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
        QCOMPARE(SettingsManager::get(QStringLiteral("proxy/proxyEnable"), true), QVariant(false));
    }

    void thePasswordLivesInTheStoreOnly()
    {
        PageNetwork *page = openPage(2);
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setUser, QStringLiteral("me"));
        type(page->ui->setPassword, SECRET);
        QTRY_COMPARE(stored(QStringLiteral("2/proxy/password")), std::optional<QString>(SECRET));
        QVERIFY(!SettingsManager::contains(QStringLiteral("2/proxy/password")));
        QVERIFY(page->ui->passwordStoreNote->isHidden());

        // A fresh page shows it from the store.
        page = openPage(2);
        QTRY_COMPARE(page->ui->setPassword->text(), SECRET);

        // Away to a configuration without a password and back: the field
        // empties and fills again, and a save keeps the stored password.
        page->accountSelector->setCurrentIndex(1);
        QVERIFY(page->ui->setPassword->text().isEmpty());
        page->accountSelector->setCurrentIndex(2);
        QTRY_COMPARE(page->ui->setPassword->text(), SECRET);
        page->ui->webrtcShieldCheckBox->click();
        QCOMPARE(stored(QStringLiteral("2/proxy/password")), std::optional<QString>(SECRET));

        // Restore removes the store's entry with the rest.
        page->ui->proxyCheckBox->setChecked(true);
        page->ui->btn_restore->click();
        QTRY_VERIFY(!stored(QStringLiteral("2/proxy/password")));
        QVERIFY(page->ui->setPassword->text().isEmpty());
        QVERIFY(page->ui->setUser->text().isEmpty());
        QVERIFY(!page->ui->proxyCheckBox->isChecked());
        QCOMPARE(SettingsManager::get(QStringLiteral("2/proxy/proxyType")).toString(),
                 QStringLiteral("NoProxy"));
        QCOMPARE(ProxyManager::password_for(QStringLiteral("2/proxy/")), QString());
    }

    // Assistive tools and password fillers put the text in through the
    // accessibility interface, which does not mark the field as typed.
    void aPasswordPutInByAnAssistiveToolIsKept()
    {
        PageNetwork *page = openPage(2);
        page->ui->proxyCheckBox->setChecked(true);
        type(page->ui->setUser, QStringLiteral("me"));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(page->ui->setPassword);
        QVERIFY(field && field->editableTextInterface() && field->textInterface());
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(), SECRET);
        QCOMPARE(page->ui->setPassword->text(), SECRET);
        page->ui->btn_ok->click();
        QTRY_COMPARE(stored(QStringLiteral("2/proxy/password")), std::optional<QString>(SECRET));
        QVERIFY(page->ui->passwordStoreNote->isHidden());
        // A fresh page shows it as one typed by hand.
        page = openPage(2);
        QTRY_COMPARE(page->ui->setPassword->text(), SECRET);
        page->ui->btn_restore->click();
        QTRY_VERIFY(!stored(QStringLiteral("2/proxy/password")));
    }

    void aPasswordLeftInTheFileMovesToTheStore()
    {
        const QString old = QStringLiteral("left-by-an-older-version");
        SettingsManager::set(QStringLiteral("storage-whats/proxy/user"), QStringLiteral("me"));
        SettingsManager::set(QStringLiteral("storage-whats/proxy/password"), old);
        PageNetwork *page = openPage(1);
        QTRY_COMPARE(page->ui->setPassword->text(), old);
        // Any save moves it.
        page->ui->webrtcShieldCheckBox->click();
        QTRY_COMPARE(stored(QStringLiteral("storage-whats/proxy/password")), std::optional<QString>(old));
        QTRY_VERIFY(!SettingsManager::contains(QStringLiteral("storage-whats/proxy/password")));
        QVERIFY(!settingsFile().contains(old.toUtf8()));
        QVERIFY(!m_log->text().contains(old));
    }

    // Without any save: the start moves it, and the file keeps no copy.
    void aPasswordLeftInTheFileMovesToTheStoreAtStart()
    {
        const QString old = QStringLiteral("left-at-the-last-start");
        SettingsManager::set(QStringLiteral("7/proxy/password"), old);
        QVERIFY(SettingsManager::flush());
        ProxyManager::preload_passwords();
        QCOMPARE(ProxyManager::password_for(QStringLiteral("7/proxy/")), old);
        QTRY_COMPARE(stored(QStringLiteral("7/proxy/password")), std::optional<QString>(old));
        QTRY_VERIFY(!settingsFile().contains(old.toUtf8()));
        QVERIFY(!SettingsManager::contains(QStringLiteral("7/proxy/password")));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageNetwork)
#include "TestPageNetwork.moc"
