/*
 * Stores proxy passwords in a real keyring and checks that they come back, reach the application
 * proxy and stay out of the log and the settings file. The keyring daemon has to be running and
 * unlocked before the first test, which the set-up takes care of. Each test then fills in the
 * proxy settings, writes the password to the store and lets ProxyManager apply both.
 */
#include "LogCapture.h"
#include "TestMain.h"

#include "services/CredentialStore.h"
#include "services/ProxyManager.h"
#include "services/SettingsManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>

// A real Secret Service (gnome-keyring, unlocked for the test) on the private
// session bus.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QProcess keyring;
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                       QStringLiteral("--daemonize")});
        QVERIFY2(keyring.waitForStarted(), "gnome-keyring-daemon is missing: run scripts/bootstrap");
        keyring.write("test-keyring-password");
        // The daemon reads the password from its standard input, and closing the channel marks the
        // end of it.
        keyring.closeWriteChannel();
        // With --daemonize the started process ends once the daemon is in the background. The
        // service name may show up on the bus a little later, so it is polled for and not checked
        // once.
        QVERIFY(keyring.waitForFinished(20000));
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.secrets")));
        SettingsManager::reset();
    }

    void aSavedPasswordIsReadBackAndUsed()
    {
        const QString canary = QStringLiteral("canary-3c9b-keyring");
        SettingsManager::set(QStringLiteral("3/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("3/proxy/proxyType"), QStringLiteral("Socks5Proxy"));
        SettingsManager::set(QStringLiteral("3/proxy/hostName"), QStringLiteral("socks.example"));
        // The capture has to exist before the password is written, or messages from the write
        // would be missed.
        LogCapture log;
        QVERIFY(CredentialStore::writePassword(QStringLiteral("3/proxy/password"), canary));
        QVERIFY(CredentialStore::isAvailable());
        QCOMPARE(CredentialStore::readPassword(QStringLiteral("3/proxy/password")),
                 std::optional<QString>(canary));
        // The argument selects the settings under "3/", the same prefix the password was stored
        // with.
        ProxyManager::apply(QStringLiteral("3"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), canary);
        QVERIFY(!log.text().contains(canary));
        // The read-back above would also succeed from a copy in memory, so the log must not say
        // that the password is kept there.
        QVERIFY(!log.text().contains(QStringLiteral("kept in memory")));

        // QSettings may delay its writes. Without sync() the file could lack recent values and the
        // search below would prove nothing.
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
        ProxyManager::apply();
        // With no entry in the store yet, the password from the settings is used.
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("old"));
        QVERIFY(CredentialStore::writePassword(QStringLiteral("proxy/password"), QStringLiteral("new")));
        ProxyManager::apply();
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("new"));
        CredentialStore::deletePassword(QStringLiteral("proxy/password"));
        // Deleting leaves no value at all: the optional is empty, and the old settings value is
        // not handed out in its place.
        QVERIFY(!CredentialStore::readPassword(QStringLiteral("proxy/password")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCredentialStore)
#include "TestCredentialStore.moc"
