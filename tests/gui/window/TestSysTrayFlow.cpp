#include "FakeStatusNotifierWatcher.h"
#include "MessageBoxAnswerer.h"
#include "WebEngineTest.h"
#include "WindowActivation.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/Settings.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"

#include <QAction>
#include <QTimer>

// The tray binds itself to the program's window when it is first used, as at
// start-up; its menu and clicks then drive that window.
class TestSysTrayFlow : public QObject
{
    Q_OBJECT

private:
    FakeStatusNotifierWatcher m_tray;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase()
    {
        // Closing goes to the tray only where the desktop has one.
        QVERIFY(m_tray.start());
        QApplication::setQuitOnLastWindowClosed(false);
        SettingsManager::reset();
        m_window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        m_window->activateWindow();
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void clicksToggleTheWindow()
    {
        SysTrayManager *tray = SysTrayManager::instance();
        emit tray->tray_icon().activated(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isHidden());
        emit tray->tray_icon().activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(m_window->isVisible());
        QVERIFY(activateShownWindow(m_window.get()));
        tray->action(QStringLiteral("show"))->trigger();
        QVERIFY(m_window->isHidden());
    }

    void settingsOpensThePanelOnAShownWindow()
    {
        SysTrayManager::instance()->action(QStringLiteral("settings"))->trigger();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->app_settings);
        m_window->close_settings();
    }

    void quitEndsTheProgramEvenWhenClosingHides()
    {
        QVERIFY(!SettingsManager::get(QStringLiteral("system/quit_in_close"), false).toBool());
        QTimer::singleShot(0, qApp,
                           [] { SysTrayManager::instance()->action(QStringLiteral("exit"))->trigger(); });
        QTimer::singleShot(4000, qApp, [] { QCoreApplication::exit(-1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestSysTrayFlow)
#include "TestSysTrayFlow.moc"
