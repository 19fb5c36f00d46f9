#include "StdoutCapture.h"
#include "TestMain.h"

#include "core/Constants.h"
#include "desktop/AutostartManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

// On a private session bus, with the fake portal answering for the Flatpak way.
class TestAutostartManager : public QObject
{
    Q_OBJECT

private:
    static QByteArray entryOnDisk() { return TestSupport::fileContents(AutostartManager::CONFIG_PATH()); }

private slots:
    void theEntryLivesInTheAutostartFolder()
    {
        QCOMPARE(AutostartManager::CONFIG_PATH(),
                 qEnvironmentVariable("XDG_CONFIG_HOME")
                     + QStringLiteral("/autostart/io.github.tavelo.tavelo.desktop"));
        QVERIFY(!AutostartManager::IS_FLATPAK());
    }

    void registeringWritesTheEntryOnce()
    {
        QDir(QFileInfo(AutostartManager::CONFIG_PATH()).absolutePath()).removeRecursively();
        StdoutCapture out;
        AutostartManager::create_desktop_file(true);
        AutostartManager::create_desktop_file(true);
        const QByteArray expected
            = "[Desktop Entry]\nVersion=1.0\nName=Tavelo\n"
              "Comment[pt_BR]=Whatsapp Desktop para Linux\nComment=Whatsapp Desktop for Linux\n"
              "Exec=tavelo %u --hideStart\nIcon=io.github.tavelo.tavelo\nType=Application\n"
              "Categories=Chat;Network;InstantMessaging;Qt;\nKeywords=Whatsapp;Chat;Tavelo;\n"
              "StartupWMClass=tavelo\nMimeType=x-scheme-handler/whatsapp\nTerminal=false\n"
              "SingleMainWindow=true\nX-GNOME-UsesNotifications=true\nX-GNOME-SingleWindow=true";
        QCOMPARE(entryOnDisk(), expected);
        QCOMPARE(
            QDir(QFileInfo(AutostartManager::CONFIG_PATH()).absolutePath()).entryList(QDir::Files).size(), 1);
        QVERIFY(out.text().isEmpty());
    }

    void unregisteringRemovesItAndAgainDoesNothing()
    {
        AutostartManager::create_desktop_file(true);
        StdoutCapture out;
        AutostartManager::create_desktop_file(false);
        QVERIFY(!QFile::exists(AutostartManager::CONFIG_PATH()));
        AutostartManager::create_desktop_file(false);
        QVERIFY(out.text().isEmpty());
    }

    void insideFlatpakThePortalIsAsked()
    {
        QProcess portal;
        portal.start(QStringLiteral(TAVELO_FAKE_PORTAL), {QStringLiteral("0")});
        QVERIFY(portal.waitForStarted());
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop")));
        // An entry left from before: inside the sandbox it is neither
        // rewritten nor relied on.
        QFile::remove(AutostartManager::CONFIG_PATH());
        QVERIFY(QDir().mkpath(QFileInfo(AutostartManager::CONFIG_PATH()).absolutePath()));
        {
            QFile stale(AutostartManager::CONFIG_PATH());
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale");
        }

        SET_FLATPAK_INSTALL_FOR_TESTING(true);
        QVERIFY(AutostartManager::IS_FLATPAK());
        StdoutCapture out;
        AutostartManager::create_desktop_file(true);
        AutostartManager::create_desktop_file(false);
        SET_FLATPAK_INSTALL_FOR_TESTING(std::nullopt);
        const auto requests = [] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/io/github/tavelo/FakePortal"), QStringLiteral("io.github.tavelo.FakePortal"),
                QStringLiteral("BackgroundRequests"));
            return QDBusConnection::sessionBus().call(call).arguments().value(0).toStringList();
        };
        QTRY_COMPARE(requests().size(), 2);
        QCOMPARE(requests().at(0),
                 QStringLiteral("autostart=true;background=true;commandline=tavelo --hideStart;"
                                "parent=;reason=Tavelo autostart"));
        QCOMPARE(requests().at(1),
                 QStringLiteral("autostart=false;background=false;commandline=tavelo --hideStart;"
                                "parent=;reason=Tavelo autostart"));
        QCOMPARE(entryOnDisk(), QByteArray("stale"));
        QVERIFY2(out.text().isEmpty(), qPrintable(out.text()));
        portal.kill();
        portal.waitForFinished();
    }
};

TAVELO_TEST_GUILESS_MAIN(TestAutostartManager)
#include "TestAutostartManager.moc"
