/*
 * Drives the donation toast through real widgets and simulated mouse clicks. One data-driven test
 * builds the main window, with or without the frame, and counts the toasts among the children of
 * each; the other tests take a plain window with a toast from openHost() and work on that. They
 * share the stored notification/donation_message setting, which is cleared before each test so
 * that no result leaks into the next. The closing tests watch the toast through a QPointer,
 * because it is expected to be destroyed while its host lives on.
 */
#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "gui/accounts/Browser.h"
#include "gui/frame/ClientSideRendering.h"
#include "gui/window/MainWindow.h"
#include "gui/window/QtoasterDonation.h"
#include "models/User.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

using namespace WebEngineTest;

// The donation toast: when the windows show it, where it sits, what its
// controls do, and that it goes when the focus leaves it.
class TestQtoasterDonation : public QObject
{
    Q_OBJECT

private:
    // A window with something else to click beside the toast.
    struct Host
    {
        QWidget window;
        // Owned by the window as its child, so window has to be declared first.
        QLineEdit *other = new QLineEdit(&window);
        QtoasterDonation *toast = nullptr;
    };

    // Returns null when the window doesn't become active in time. Callers must check for that
    // before using the toast, since keyboard focus needs an active window.
    static std::unique_ptr<Host> openHost()
    {
        auto host = std::make_unique<Host>();
        host->window.resize(900, 640);
        host->toast = QtoasterDonation::showMessage(&host->window);
        host->window.show();
        host->window.activateWindow();
        if (!QTest::qWaitForWindowActive(&host->window))
            return nullptr;
        return host;
    }

    static QList<QtoasterDonation *> toasts(QWidget *window)
    {
        return window->findChildren<QtoasterDonation *>();
    }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        // Tests close their windows one after another, and the last one to go must not ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
    }

    // Qt Test runs this before every data row too, so the "key missing" row really starts without
    // the key.
    void init() { SettingsManager::remove(QStringLiteral("notification/donation_message")); }

    void theWindowsShowItOnlyWhenAsked_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<int>("onMainWindow");
        QTest::addColumn<int>("onFrame");
        // Only a stored false brings up a toast. A missing key counts like a stored true, and with
        // the frame the single toast moves from the main window to the frame.
        QTest::newRow("key missing") << QVariant() << false << 0 << 0;
        QTest::newRow("stored false") << QVariant(false) << false << 1 << 0;
        QTest::newRow("stored true") << QVariant(true) << false << 0 << 0;
        QTest::newRow("stored false, with the frame") << QVariant(false) << true << 0 << 1;
    }

    void theWindowsShowItOnlyWhenAsked()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, frame);
        QFETCH(int, onMainWindow);
        QFETCH(int, onFrame);
        // An invalid QVariant stands for the missing key, so nothing is written for it.
        if (stored.isValid())
            SettingsManager::set(QStringLiteral("notification/donation_message"), stored);
        SettingsManager::set(QStringLiteral("system/csr"), frame);
        {
            MainWindow window;
            std::unique_ptr<ClientSideRendering> wrapper;
            if (frame)
                wrapper = std::make_unique<ClientSideRendering>(&window);
            // The frame's toast is the frame's child, not the main window's.
            const QList<QtoasterDonation *> all = frame ? toasts(wrapper.get()) : toasts(&window);
            QCOMPARE(toasts(&window).size(), onMainWindow);
            QCOMPARE(all.size(), onMainWindow + onFrame);
            // The guard keeps first() from being called on an empty list in the rows that expect
            // no toast.
            if (!all.isEmpty())
                QCOMPARE(all.first()->parentWidget(),
                         frame ? static_cast<QWidget *>(wrapper.get()) : &window);
            window.browser->shutdown();
        }
        SettingsManager::remove(QStringLiteral("system/csr"));
        // Deletes objects queued with deleteLater() now, so that they don't live on into the next
        // row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void itFollowsTheBottomLeftCorner()
    {
        auto host = openHost();
        QVERIFY(host);
        QtoasterDonation *toast = host->toast;
        QVERIFY(toast->isVisible());
        const QSize size = toast->size();
        // QRect::bottomLeft() gives the last row inside the rectangle, one less than top plus
        // height. With a height of 640 the toast ends at 630, so bottomLeft() reports 629 and the
        // added 1 makes up for it.
        QCOMPARE(toast->geometry().bottomLeft() + QPoint(0, 1), QPoint(55, 640 - 10));
        host->window.resize(1000, 700);
        QTRY_COMPARE(toast->geometry().bottomLeft() + QPoint(0, 1), QPoint(55, 700 - 10));
        QCOMPARE(toast->size(), size);
        QCOMPARE(toast->labelVersion->text(),
                 QStringLiteral("v") + APP_VERSION + QStringLiteral(" - Custom"));
    }

    void itsButtonsOpenTheProjectsPages()
    {
        DesktopCapture desktop({QStringLiteral("https")});
        auto host = openHost();
        QVERIFY(host);
        QTest::mouseClick(host->toast->donateButton, Qt::LeftButton);
        QTest::mouseClick(host->toast->moreButton, Qt::LeftButton);
        // Comparing the whole list checks the order as well, and that each click opened exactly
        // one page.
        QCOMPARE(desktop.opened, (QList<QUrl> {QUrl(DONATION_PAGE_URL), QUrl(PROJECT_PAGE_URL)}));
        // Clicking its own controls is not leaving it.
        QVERIFY(host->toast->isVisible());
    }

    void dontShowAgainStaysStoredWhateverTheBoxSays()
    {
        // Starts from a stored false, so the true read back below can only come from the click.
        SettingsManager::set(QStringLiteral("notification/donation_message"), false);
        auto host = openHost();
        QVERIFY(host);
        QTest::mouseClick(host->toast->donationMessage, Qt::LeftButton);
        QVERIFY(SettingsManager::get(QStringLiteral("notification/donation_message"), false).toBool());
        QTest::mouseClick(host->toast->donationMessage, Qt::LeftButton);
        // The second click clears the box, yet the stored value stays true.
        QVERIFY(!host->toast->donationMessage->isChecked());
        QVERIFY(SettingsManager::get(QStringLiteral("notification/donation_message"), false).toBool());
        QVERIFY(host->toast->isVisible());
        QVERIFY(!QtoasterDonation::is_due());
    }

    void theCloseButtonClosesIt()
    {
        auto host = openHost();
        QVERIFY(host);
        QPointer<QtoasterDonation> toast = host->toast;
        QTest::mouseClick(toast->closeButton, Qt::LeftButton);
        // The QPointer turns null only when the toast is destroyed, so merely hiding it would fail
        // here. The retry keeps events running until the deletion happens.
        QTRY_VERIFY(!toast);
    }

    void clickingElsewhereClosesIt()
    {
        auto host = openHost();
        QVERIFY(host);
        QPointer<QtoasterDonation> toast = host->toast;
        // The toast must hold the focus first, or the click on the line edit would take none away
        // from it.
        QTRY_VERIFY(toast->hasFocus());
        QTest::mouseClick(host->other, Qt::LeftButton);
        QTRY_VERIFY(!toast);
        QVERIFY(host->other->hasFocus());
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestQtoasterDonation)
#include "TestQtoasterDonation.moc"
