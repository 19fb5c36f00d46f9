#include "FakeStatusNotifierWatcher.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/PageAppearance.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "ui_MainWindow.h"
#include "ui_PageAppearance.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>

using namespace WebEngineTest;

// The desktop's tray is a StatusNotifier watcher on the session bus, as the
// toolkit looks for it: present, the window goes to the tray; gone, the
// window is minimized instead and never lost; back, the tray holds it again.
class TestTrayFallback : public QObject
{
    Q_OBJECT

private:
    FakeStatusNotifierWatcher m_tray;
    std::unique_ptr<MainWindow> m_window;

    void showNormally()
    {
        m_window->showNormal();
        QTRY_VERIFY(m_window->isVisible() && !m_window->isMinimized());
    }

    // Waits for the tray's coming or going to be seen.
    bool availabilityBecomes(bool available)
    {
        SysTrayManager *tray = SysTrayManager::instance();
        if (tray->is_available() == available)
            return true;
        QSignalSpy changed(tray, &SysTrayManager::availability_changed);
        return changed.wait(5000) && tray->is_available() == available;
    }

    void close() { QVERIFY(!m_window->close()); }

private slots:
    void initTestCase()
    {
        // The toolkit looks for the tray once, when the first icon is made.
        QVERIFY(m_tray.start());
        startFakeClient(this);
        QApplication::setQuitOnLastWindowClosed(false);
        SettingsManager::reset();
        QVERIFY(User::create_new_user());
        m_window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void withATrayClosingHides()
    {
        QVERIFY(SysTrayManager::instance()->is_available());
        // The icon itself reached the tray.
        QTRY_VERIFY(!m_tray.items().isEmpty());
        showNormally();
        close();
        QVERIFY(m_window->isHidden());
        SysTrayManager::instance()->action(QStringLiteral("show"))->trigger();
        QVERIFY(m_window->isVisible());
    }

    void aTrayThatGoesAwayGivesTheWindowBack()
    {
        showNormally();
        close();
        QVERIFY(m_window->isHidden());
        m_tray.stop();
        QVERIFY(availabilityBecomes(false));
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
    }

    void withoutATrayClosingMinimizes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close") << "close";
        QTest::newRow("File > Hide") << "hide";
        QTest::newRow("start in the background") << "background";
    }

    void withoutATrayClosingMinimizes()
    {
        QFETCH(QString, how);
        QVERIFY(!SysTrayManager::instance()->is_available());
        showNormally();
        if (how == QLatin1String("close"))
            close();
        else if (how == QLatin1String("hide"))
            m_window->ui->actionHide->trigger();
        else
            m_window->go_to_background();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
    }

    void theAppearancePageSaysWhy()
    {
        PageAppearance page;
        page.show();
        QLabel *why = page.ui->tray_unavailable_label;
        QVERIFY(why->isVisible());
        QVERIFY(why->text().contains(QStringLiteral("no tray icons")));
        QVERIFY(m_tray.start());
        QVERIFY(availabilityBecomes(true));
        QVERIFY(why->isHidden());
        // Switched off by hand, the icon holds nothing either.
        page.ui->tray_groupBox->setChecked(false);
        QVERIFY(why->isVisible());
        QVERIFY(why->text().contains(QStringLiteral("With the tray icon off")));
        showNormally();
        close();
        QVERIFY(m_window->isMinimized());
        page.ui->tray_groupBox->setChecked(true);
        QVERIFY(why->isHidden());
    }

    void aTrayThatComesBackHoldsTheWindowAgain()
    {
        QVERIFY(SysTrayManager::instance()->is_available());
        // The icon is shown in the new tray.
        QTRY_VERIFY(!m_tray.items().isEmpty());
        showNormally();
        close();
        QVERIFY(m_window->isHidden());
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestTrayFallback)
#include "TestTrayFallback.moc"
