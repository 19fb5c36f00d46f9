#include "Keyring.h"
#include "LogCapture.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTimer>

// A real Secret Service (gnome-keyring, unlocked for the test) on the private
// session bus.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private:
    Keyring m_keyring;

    static bool write(const QString &key, const QString &password)
    {
        std::optional<bool> stored;
        CredentialStore::write_password(key, password, QCoreApplication::instance(),
                                        [&stored](bool ok) { stored = ok; });
        return QTest::qWaitFor([&stored] { return stored.has_value(); }, 20000) && *stored;
    }

    static std::optional<QString> read(const QString &key) { return Keyring::read(key); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        SettingsManager::reset();
    }

    void aSavedPasswordIsReadBackAndUsed()
    {
        const QString canary = QStringLiteral("canary-3c9b-keyring");
        SettingsManager::set(QStringLiteral("3/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("3/proxy/proxyType"), QStringLiteral("Socks5Proxy"));
        SettingsManager::set(QStringLiteral("3/proxy/hostName"), QStringLiteral("socks.example"));
        LogCapture log;
        QVERIFY(write(QStringLiteral("3/proxy/password"), canary));
        QVERIFY(CredentialStore::is_available());
        QCOMPARE(read(QStringLiteral("3/proxy/password")), std::optional<QString>(canary));

        // The switch itself runs no event loop: nothing queued before it runs inside it.
        bool ranInside = false;
        QTimer::singleShot(0, QCoreApplication::instance(), [&ranInside] { ranInside = true; });
        ProxyManager::apply(QStringLiteral("3"));
        QVERIFY(!ranInside);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("socks.example"));
        // The password follows as soon as the store has answered.
        QTRY_COMPARE(QNetworkProxy::applicationProxy().password(), canary);
        QVERIFY(!log.text().contains(canary));
        QVERIFY(!log.text().contains(QStringLiteral("kept in memory")));

        SettingsManager::_get_settings()->sync();
        QFile settings(SettingsManager::_get_settings()->fileName());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains(canary.toUtf8()));
    }

    void theStoreWinsOverAnOldSettingsValue()
    {
        SettingsManager::set(QStringLiteral("proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("proxy/proxyType"), QStringLiteral("HttpProxy"));
        SettingsManager::set(QStringLiteral("proxy/password"), QStringLiteral("old"));
        QVERIFY(write(QStringLiteral("proxy/password"), QStringLiteral("stored")));
        ProxyManager::apply();
        // Until the store answers, the old value serves.
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("old"));
        QTRY_COMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("stored"));

        // A change by the user counts at once and reaches the store.
        ProxyManager::set_password(QStringLiteral("proxy/"), QStringLiteral("new"));
        ProxyManager::apply();
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("new"));
        QTRY_COMPARE(read(QStringLiteral("proxy/password")), std::optional<QString>(QStringLiteral("new")));

        bool deleted = false;
        CredentialStore::delete_password(QStringLiteral("proxy/password"), QCoreApplication::instance(),
                                         [&deleted] { deleted = true; });
        QTRY_VERIFY(deleted);
        QVERIFY(!read(QStringLiteral("proxy/password")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCredentialStore)
#include "TestCredentialStore.moc"
