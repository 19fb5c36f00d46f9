/*
 * Runs one main window with two accounts inside one client-side frame and checks what the frame
 * does with it. Both are built once, next to a fake notification service and a fake web client,
 * and the test functions then share them. Settings and the desktop variable are reset before each
 * function and each data row, but window position, maximized state and colour theme carry over. A
 * test that depends on one of those sets it first, and several put it back at the end. Most checks
 * drive a widget or a setting and then wait for the window state to follow.
 */
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/frame/ClientSideRendering.h"
#include "gui/frame/ResizeArea.h"
#include "gui/frame/TitleBar.h"
#include "gui/settings/PageAppearance.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "theme/ThemeManager.h"
#include "ui_PageAppearance.h"
#include "webengine/WebView.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <memory>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

// The decorated frame around a real main window with two accounts: its title
// bar in each button theme, its resize bands, its colours, and the window
// commands that now act on the frame.
class TestClientSideRendering : public QObject
{
    Q_OBJECT

private:
    // The fake notification service, started before the window exists and stopped after it is
    // gone.
    QProcess m_service;
    std::unique_ptr<MainWindow> m_window;
    // Built on the raw pointer of m_window, so it has to be reset before the window it wraps.
    std::unique_ptr<ClientSideRendering> m_frame;

    // Delivers the event straight to the widget, without the window system. The global position is
    // worked out from where the widget is at the time of the call, so after the frame has moved a
    // caller must map its point again. For a move, `button` is Qt::NoButton and `buttons` holds
    // what is pressed.
    static void send(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // Renders the widget into an image instead of reading the screen, so nothing lying over the
    // window can change the colour. `at` counts image pixels, which match widget coordinates at a
    // device pixel ratio of 1.
    static QColor pixel(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

    // Gives a test a known starting place whatever the previous one left behind. A failed wait
    // returns from this helper only; the calling test goes on, already marked as failed.
    void showNormalAt(const QRect &geometry)
    {
        // Leaves the maximized state first, so that the geometry is given to a normal window.
        m_frame->showNormal();
        m_frame->setGeometry(geometry);
        QTRY_COMPARE(m_frame->geometry(), geometry);
    }

    // Needs a frame that is not maximized: the button toggles, so a second call in a row would
    // restore the frame and the wait would fail.
    void maximize()
    {
        // As a user would: the title bar's own button.
        m_frame->title_bar->maximize_button->click();
        QTRY_VERIFY(m_frame->isMaximized());
        // State and geometry can arrive separately, so the size is waited for as well before a
        // caller measures the bar.
        QTRY_COMPARE(m_frame->geometry(), m_frame->screen()->availableGeometry());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFake(m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        startFakeClient(this);
        ThemeManager::start();
        // Tests close, hide and minimize the frame; closing the last visible window must not end
        // the run.
        QApplication::setQuitOnLastWindowClosed(false);
        // Two accounts, created before the main window: the notification test needs a second view
        // that is not the current one.
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        m_frame = std::make_unique<ClientSideRendering>(m_window.get());
        m_frame->load_settings();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        // Later tests run scripts in these pages, so every view has to have its client ready
        // first.
        for (WebView *view : m_window->browser->web_views())
            QVERIFY(waitForClient(view->page()));
    }

    // Takes things down in the reverse order of use: the browser is shut down while its windows
    // still exist, then the frame goes, then the window inside it.
    void cleanupTestCase()
    {
        ThemeManager::stop();
        m_window->browser->shutdown();
        m_frame.reset();
        m_window.reset();
        // No event loop runs after this point, so objects waiting in deleteLater() are deleted
        // here by hand. The null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_service.terminate();
        // Waits for the process to end, since a QProcess destroyed while still running kills its
        // child and prints a warning.
        m_service.waitForFinished();
    }

    // Qt Test calls this before each test function and again before each data row, so a row that
    // stores nothing really meets an absent key.
    void init()
    {
        for (const char *key :
             {"system/csr_button_theme", "system/csr_buttons_direction", "system/csr_show_minimize_button",
              "system/csr_show_maximize_button", "system/quit_in_close", "system/confirm_on_close"})
            SettingsManager::remove(QLatin1String(key));
        // The automatic button theme depends on this variable, so the desktop the tests happen to
        // run on must not decide the result.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // A change to the environment sends no signal, so the frame has to be told to read its
        // preferences again.
        m_frame->refresh_csr_button_preferences();
        // Repairs a hidden frame only. A minimized one still counts as visible in Qt and is left
        // as it is.
        if (!m_frame->isVisible())
            m_frame->show();
    }

    // The frame is the application's window; the main window lives inside it.
    void theFrameWrapsTheMainWindow()
    {
        // QCOMPARE wants the same type on both sides, hence the cast to the base class.
        QCOMPARE(ApplicationWindow::get(), static_cast<ApplicationWindow *>(m_frame.get()));
        QVERIFY(ApplicationWindow::get()->is_csr_wrapper());
        QCOMPARE(ApplicationWindow::get()->account_container(), m_window->browser);
        QVERIFY(m_frame->windowFlags() & Qt::FramelessWindowHint);
        // As a child widget the main window has no window of its own, so window() on it leads to
        // the frame.
        QVERIFY(!m_window->isWindow());
        QCOMPARE(m_window->window(), m_frame.get());
        QCOMPARE(m_frame->container->objectName(), QStringLiteral("csrContainer"));
        QCOMPARE(m_frame->title_bar->objectName(), QStringLiteral("csrTitleBar"));
        QCOMPARE(m_frame->title_bar->height(), 40);
        QCOMPARE(m_frame->title_bar->title_label->text(), QStringLiteral("Tavelo"));
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("Tavelo"));
    }

    // A null `stored` leaves the key absent and a null `desktop` leaves the variable unset. The
    // radius is text because it is compared with a button property and also pasted into a style
    // sheet rule.
    void buttonTheme_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("glyphs");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("radius");

        // Glyphs are listed as minimize, maximize, close, the order in which the test collects
        // them from the bar.
        const QStringList plasma
            = {QStringLiteral("\u2013"), QStringLiteral("\u25A3"), QStringLiteral("\u2716")};
        const QStringList adwaita = {QStringLiteral("\u2013"), QStringLiteral("+"), QStringLiteral("\u00D7")};
        const QStringList plain
            = {QStringLiteral("\u2014"), QStringLiteral("\u25A1"), QStringLiteral("\u2715")};
        QTest::newRow("absent under KDE Plasma") << QString() << "KDE" << plasma << QSize(32, 28) << "8";
        // The variable may hold several names separated by colons; one that contains plasma in any
        // case is enough.
        QTest::newRow("auto under a desktop list naming plasma")
            << "auto"
            << "X-Plasma:wayland" << plasma << QSize(32, 28) << "8";
        QTest::newRow("auto under GNOME") << "auto"
                                          << "ubuntu:GNOME" << adwaita << QSize(28, 28) << "14";
        // This row and the windows row share glyphs and size, so only the radius, 6 against 2,
        // tells the fallback from the windows theme.
        QTest::newRow("unknown name, other desktop") << "fancy"
                                                     << "XFCE" << plain << QSize(36, 28) << "6";
        // The stored name is matched without regard to case or outer blanks. Had the desktop been
        // asked, KDE would have given the plasma glyphs and a radius of 8.
        QTest::newRow("upper case with a blank beats the desktop")
            << "IOS "
            << "KDE" << adwaita << QSize(28, 28) << "14";
        QTest::newRow("windows") << "windows" << QString() << plain << QSize(36, 28) << "2";
    }

    void buttonTheme()
    {
        QFETCH(QString, stored);
        QFETCH(QString, desktop);
        QFETCH(QStringList, glyphs);
        QFETCH(QSize, size);
        QFETCH(QString, radius);
        // Asks for null rather than empty, because null is how a row says that nothing is to be
        // stored.
        if (!stored.isNull())
            SettingsManager::set(QStringLiteral("system/csr_button_theme"), stored);
        if (!desktop.isNull())
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

        // Needed for the rows that only change the environment, where no settings key changes to
        // set off an update.
        m_frame->refresh_csr_button_preferences();

        _TitleBar *bar = m_frame->title_bar;
        QCOMPARE((QStringList {bar->minimize_button->text(), bar->maximize_button->text(),
                               bar->close_button->text()}),
                 glyphs);
        for (QPushButton *button : {bar->minimize_button, bar->maximize_button, bar->close_button}) {
            QCOMPARE(button->size(), size);
            QCOMPARE(button->property("csrBorderRadius").toString(), radius);
        }
        QVERIFY(m_frame->styleSheet().contains(QStringLiteral("border-radius: %1px").arg(radius)));
    }

    // The ios theme has the same glyphs, size and radius as the one used under GNOME, so its
    // colours are what sets it apart. No refresh is called: storing the key is enough.
    void theIosThemeHasItsOwnColours()
    {
        SettingsManager::set(QStringLiteral("system/csr_button_theme"), QStringLiteral("ios"));
        QCOMPARE(m_frame->_button_theme, CSRButtonThemeProvider::Theme::Ios);
        QCOMPARE(m_frame->_colors.button_bg, QStringLiteral("#f3bf4f"));
        QCOMPARE(m_frame->_colors.close_bg, QStringLiteral("#f06a5f"));
    }

    // Only a value that reads as left, ignoring case and outer blanks, moves the buttons; an
    // absent or unknown value keeps them on the right.
    void buttonsSide_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("buttonsFirst");
        QTest::newRow("right, the default") << QString() << false;
        QTest::newRow("left") << "left" << true;
        QTest::newRow("left, loosely written") << " Left " << true;
        QTest::newRow("anything else") << "up" << false;
    }

    void buttonsSide()
    {
        QFETCH(QString, direction);
        QFETCH(bool, buttonsFirst);
        if (!direction.isNull())
            SettingsManager::set(QStringLiteral("system/csr_buttons_direction"), direction);
        _TitleBar *bar = m_frame->title_bar;
        // The order minimize, maximize, close holds on either side; only the group as a whole
        // changes place with the title.
        QTRY_VERIFY(bar->minimize_button->x() < bar->maximize_button->x());
        QVERIFY(bar->maximize_button->x() < bar->close_button->x());
        const QRect title = bar->title_label->geometry();
        if (buttonsFirst) {
            // The buttons, a gap of at least 8 pixels, then the title.
            QVERIFY(bar->close_button->geometry().right() + 8 < title.left());
            // Whatever stands first on the left, button or title, starts 12 pixels in.
            QCOMPARE(bar->minimize_button->x(), 12);
        } else {
            QCOMPARE(title.left(), 12);
            QVERIFY(title.right() < bar->minimize_button->x());
            // QRect::right() is the last pixel covered, hence the extra 1. On a bar 500 wide the
            // close button ends at 491, which leaves pixels 492 to 499 free.
            QCOMPARE(bar->close_button->geometry().right(), bar->width() - 8 - 1);
        }
    }

    // The title bar follows its keys, whoever stores them.
    void hiddenButtonsLeaveOnlyClose()
    {
        SettingsManager::set(QStringLiteral("system/csr_show_minimize_button"), false);
        SettingsManager::set(QStringLiteral("system/csr_show_maximize_button"), false);
        _TitleBar *bar = m_frame->title_bar;
        // isVisibleTo() tells whether the button itself was hidden, regardless of whether the
        // frame is on screen at that moment.
        QVERIFY(!bar->minimize_button->isVisibleTo(m_frame.get()));
        QVERIFY(!bar->maximize_button->isVisibleTo(m_frame.get()));
        QVERIFY(bar->close_button->isVisibleTo(m_frame.get()));

        SettingsManager::set(QStringLiteral("system/csr_show_maximize_button"), true);
        QVERIFY(bar->maximize_button->isVisibleTo(m_frame.get()));
    }

    void theButtonsActOnTheFrame()
    {
        // The clicks below toggle, so the sequence has to begin from a normal frame. The same
        // rectangle is expected back after the restore.
        showNormalAt(QRect(40, 40, 500, 400));
        m_frame->title_bar->maximize_button->click();
        QTRY_VERIFY(m_frame->isMaximized());
        m_frame->title_bar->maximize_button->click();
        QTRY_VERIFY(!m_frame->isMaximized());
        QTRY_COMPARE(m_frame->geometry(), QRect(40, 40, 500, 400));
        // A double click on the bar toggles as well.
        send(m_frame->title_bar, QEvent::MouseButtonDblClick, QPoint(200, 20), Qt::LeftButton,
             Qt::LeftButton);
        QTRY_VERIFY(m_frame->isMaximized());
        send(m_frame->title_bar, QEvent::MouseButtonDblClick, QPoint(200, 20), Qt::LeftButton,
             Qt::LeftButton);
        QTRY_VERIFY(!m_frame->isMaximized());
        m_frame->title_bar->minimize_button->click();
        QTRY_VERIFY(m_frame->isMinimized());
        m_frame->showNormal();
        // Looks at the platform window rather than the widget, so the next test starts only once
        // the restore has reached it.
        QTRY_COMPARE(m_frame->windowHandle()->windowStates(), Qt::WindowNoState);
    }

    // Pulls a maximized frame loose by its title bar. The pointer should keep its relative place
    // along the bar's width and its absolute height, although the frame shrinks to its earlier
    // size.
    void draggingOutOfMaximizedKeepsThePointersShare()
    {
        showNormalAt(QRect(60, 50, 400, 300));
        maximize();
        _TitleBar *bar = m_frame->title_bar;
        const QPoint press(bar->width() * 3 / 4, 20);
        // Kept in frame coordinates, because the height of the press below the frame's top is what
        // the restored position is checked against.
        const QPoint pressInFrame = bar->mapTo(m_frame.get(), press);
        send(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(bar->_drag_active);
        // Pressed alone, a maximized frame stays as it is.
        QVERIFY(m_frame->isMaximized());

        const QPoint moved = press + QPoint(6, 4);
        // Taken before the move is sent: once the frame is restored, the same local point maps to
        // another place on the screen.
        const QPoint global = bar->mapToGlobal(moved);
        // On a bar 800 wide the press is at 600 and the move at 606, a share of 0.7575. On the
        // restored width of 400 that is 303, so the frame's left edge belongs 303 pixels left of
        // the pointer, give or take one for rounding.
        const double share = double(moved.x()) / bar->width();
        send(bar, QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
        QTRY_VERIFY(!m_frame->isMaximized());
        QTRY_COMPARE(m_frame->size(), QSize(400, 300));
        // Under the pointer at three quarters of the restored width, at the
        // same height as it was pressed.
        QTRY_VERIFY2(
            qAbs(m_frame->x() + share * 400 - global.x()) <= 1,
            qPrintable(QStringLiteral("frame at %1, pointer at %2").arg(m_frame->x()).arg(global.x())));
        // The pointer went down 4 pixels after the press, so the frame's top ends 4 pixels lower
        // than it was when maximized.
        QCOMPARE(m_frame->y(), global.y() - pressInFrame.y());
        // Restored, the next movement hands the move to the window system
        // from under the pointer.
        const QPoint further = bar->mapFromGlobal(global + QPoint(3, 2));
        send(bar, QEvent::MouseMove, further, Qt::NoButton, Qt::LeftButton);
        // The bar gives up its own drag once the move is handed over; from here the frame follows
        // the pointer by the same 3 pixels.
        QVERIFY(!bar->_drag_active);
        QTRY_VERIFY(qAbs(m_frame->x() + share * 400 - (global.x() + 3)) <= 1);
        send(bar, QEvent::MouseButtonRelease, further, Qt::LeftButton, Qt::NoButton);
    }

    // A movement of 40 by 10 pixels is more than the 6 by 4 that pulls the frame loose under the
    // left button, so a frame that stays maximized shows that the right button started nothing.
    void otherButtonsDoNotDrag()
    {
        maximize();
        send(m_frame->title_bar, QEvent::MouseButtonPress, QPoint(100, 20), Qt::RightButton, Qt::RightButton);
        QVERIFY(!m_frame->title_bar->_drag_active);
        send(m_frame->title_bar, QEvent::MouseMove, QPoint(140, 30), Qt::NoButton, Qt::RightButton);
        QVERIFY(m_frame->isMaximized());
        send(m_frame->title_bar, QEvent::MouseButtonRelease, QPoint(140, 30), Qt::RightButton, Qt::NoButton);
        // Back to normal, since maximize() in a later test toggles from there.
        m_frame->showNormal();
    }

    // Corners are squares of 8 pixels and the edges fill what lies between them: 500 - 2 * 8 = 484
    // wide and 400 - 2 * 8 = 384 high. The far bands start at 492 and 392. Edges and cursor shapes
    // travel as int and are compared as int.
    void resizeBands_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("edges");
        QTest::addColumn<int>("cursor");
        // On a 500 x 400 frame.
        QTest::newRow("top") << "top_edge" << QRect(8, 0, 484, 8) << int(Qt::TopEdge)
                             << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << "bottom_edge" << QRect(8, 392, 484, 8) << int(Qt::BottomEdge)
                                << int(Qt::SizeVerCursor);
        QTest::newRow("left") << "left_edge" << QRect(0, 8, 8, 384) << int(Qt::LeftEdge)
                              << int(Qt::SizeHorCursor);
        QTest::newRow("right") << "right_edge" << QRect(492, 8, 8, 384) << int(Qt::RightEdge)
                               << int(Qt::SizeHorCursor);
        // Opposite corners share a diagonal cursor: top left and bottom right use one, top right
        // and bottom left the other.
        QTest::newRow("top left") << "top_left_corner" << QRect(0, 0, 8, 8) << int(Qt::TopEdge | Qt::LeftEdge)
                                  << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << "top_right_corner" << QRect(492, 0, 8, 8)
                                   << int(Qt::TopEdge | Qt::RightEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left") << "bottom_left_corner" << QRect(0, 392, 8, 8)
                                     << int(Qt::BottomEdge | Qt::LeftEdge) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom right") << "bottom_right_corner" << QRect(492, 392, 8, 8)
                                      << int(Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
    }

    void resizeBands()
    {
        QFETCH(QString, area);
        QFETCH(QRect, geometry);
        QFETCH(int, edges);
        QFETCH(int, cursor);
        // The expected rectangles hold for this size only. The position does not matter, as the
        // bands are measured inside the frame.
        showNormalAt(QRect(30, 30, 500, 400));
        const QMap<QString, _ResizeArea *> areas
            = {{QStringLiteral("top_edge"), m_frame->top_edge},
               {QStringLiteral("bottom_edge"), m_frame->bottom_edge},
               {QStringLiteral("left_edge"), m_frame->left_edge},
               {QStringLiteral("right_edge"), m_frame->right_edge},
               {QStringLiteral("top_left_corner"), m_frame->top_left_corner},
               {QStringLiteral("top_right_corner"), m_frame->top_right_corner},
               {QStringLiteral("bottom_left_corner"), m_frame->bottom_left_corner},
               {QStringLiteral("bottom_right_corner"), m_frame->bottom_right_corner}};
        _ResizeArea *band = areas.value(area);
        // A row naming an unknown band yields a null pointer from the map and stops here, before
        // it is used.
        QVERIFY(band);
        QCOMPARE(band->geometry(), geometry);
        QCOMPARE(int(band->edges), edges);
        QCOMPARE(int(band->cursor().shape()), cursor);
        QVERIFY(band->hasMouseTracking());
        // On top of the main window, so the press reaches the band.
        QCOMPARE(m_frame->childAt(geometry.center()), band);

        // Bands follow the frame's size.
        m_frame->resize(600, 450);
        // The 8 pixel corner moves with the size: 600 - 8 = 592 and 450 - 8 = 442.
        QTRY_COMPARE(m_frame->bottom_right_corner->geometry(), QRect(592, 442, 8, 8));
    }

    void aMaximizedFrameHasNoEdgeToPull()
    {
        maximize();
        // Built here rather than through send(), because the event's accepted flag has to be read
        // after delivery. The point 4, 4 is the middle of the corner band.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4),
                          QPointF(m_frame->bottom_right_corner->mapToGlobal(QPoint(4, 4))), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_frame->bottom_right_corner, &press);
        // Refused, so nothing asked the window system for a resize.
        QVERIFY(!press.isAccepted());
        QVERIFY(m_frame->isMaximized());
        m_frame->showNormal();
        QTRY_VERIFY(!m_frame->isMaximized());
    }

    void theColoursFollowTheTheme()
    {
        // Fixes the button theme, since the button colours checked below belong to it.
        SettingsManager::set(QStringLiteral("system/csr_button_theme"), QStringLiteral("plasma"));
        QVERIFY(ThemeManager::set_theme(ThemeManager::Type::Light));
        // The new palette reaches the frame through events, so the colours are waited for; the
        // checks that follow read the same update.
        QTRY_COMPARE(m_frame->_colors.frame, QStringLiteral("#f7f5f3"));
        // The point 2, 2 lies outside the title and the buttons, which start 12 pixels in, so it
        // shows the bar's bare background.
        QCOMPARE(pixel(m_frame->title_bar, QPoint(2, 2)), QColor(QStringLiteral("#f7f5f3")));
        QVERIFY(m_frame->styleSheet().contains(QStringLiteral("#eef1f4")));

        // Nobody tells the frame: the palette the theme manager installs does.
        QVERIFY(ThemeManager::set_theme(ThemeManager::Type::Dark));
        QTRY_COMPARE(m_frame->_colors.frame, QStringLiteral("#1d1f1f"));
        QCOMPARE(pixel(m_frame->title_bar, QPoint(2, 2)), QColor(QStringLiteral("#1d1f1f")));
        QCOMPARE(m_frame->_colors.button_bg, QStringLiteral("#43474c"));
        QCOMPARE(m_frame->_colors.close_hover, QStringLiteral("#d85c5c"));
        QVERIFY(m_frame->styleSheet().contains(
            QStringLiteral("QPushButton#csrWindowButton { background: #43474c; "
                           "color: #E1E1E1;")));
        const QColor title = m_frame->title_bar->title_label->palette().color(QPalette::WindowText);
        QCOMPARE(title, QColor(QStringLiteral("#E1E1E1")));
        // Leaves the light theme in place for the tests that follow.
        QVERIFY(ThemeManager::set_theme(ThemeManager::Type::Light));
        QTRY_COMPARE(m_frame->_colors.frame, QStringLiteral("#f7f5f3"));
    }

    void closingGoesToTheBackgroundWithTheFrame()
    {
        showNormalAt(QRect(70, 60, 520, 420));
        // With the old value gone, the geometry found below can only have been stored by this
        // close.
        SettingsManager::remove(QStringLiteral("main/geometry"));
        m_frame->title_bar->close_button->click();
        // No tray on this test's desktop: minimized, not quit, and the main
        // window is still inside its frame.
        QTRY_VERIFY(m_frame->isMinimized());
        QCOMPARE(m_window->window(), m_frame.get());
        // Compared while the frame is minimized: the saved geometry carries the normal rectangle
        // too, which is why loading it later brings back 70, 60 with 520 x 420.
        QCOMPARE(SettingsManager::get(QStringLiteral("main/geometry"), QByteArray()).toByteArray(),
                 m_frame->saveGeometry());

        // What the frame stored brings the frame back there.
        m_frame->setGeometry(QRect(10, 10, 450, 350));
        m_frame->load_settings();
        QCOMPARE(m_frame->geometry(), QRect(70, 60, 520, 420));

        // The show/hide toggle of the tray works on the frame.
        ApplicationWindow::get()->show_window();
        // Both conditions are needed, because a minimized window still reports itself as visible.
        QTRY_VERIFY(m_frame->isVisible() && !m_frame->isMinimized());
        QVERIFY(m_window->isVisible());
    }

    void theMainWindowsHideCommandActsOnTheFrame()
    {
        // The action is found by its object name, so renaming it in the main window means changing
        // it here as well.
        m_window->findChild<QAction *>(QStringLiteral("actionHide"))->trigger();
        QTRY_VERIFY(m_frame->isMinimized());
        SysTrayManager::instance()->action(QStringLiteral("show"))->trigger();
        QTRY_VERIFY(m_frame->isVisible() && !m_frame->isMinimized());
    }

    void aNotificationClickRaisesTheFrame()
    {
        const QList<WebView *> views = m_window->browser->web_views();
        // Puts the first account in front, so that the switch to the second can only come from the
        // notification.
        m_window->browser->switch_to_page(views.at(0), m_window->browser->page_buttons.value(1));
        m_frame->hide();
        // The service keeps notifications from earlier on, so the test waits for one more than
        // before and then takes the last as its own.
        const qsizetype before = sentNotifications().size();
        raiseNotification(views.at(1)->page(), QStringLiteral("Bia"), QStringLiteral("Hi"),
                          QStringLiteral("chat-bia"));
        QTRY_COMPARE(sentNotifications().size(), before + 1);
        const uint id = uint(sentNotifications().last().toObject().value(QStringLiteral("id")).toInt());
        // Asks the fake service to act as if the user had clicked the notification: it invokes the
        // default action for that id.
        QDBusInterface(QStringLiteral("org.freedesktop.Notifications"),
                       QStringLiteral("/io/github/tavelo/FakeNotifications"),
                       QStringLiteral("io.github.tavelo.FakeNotifications"))
            .call(QStringLiteral("Invoke"), id, QStringLiteral("default"));
        QTRY_VERIFY(m_frame->isVisible());
        QCOMPARE(m_window->browser->current_webview(), views.at(1));
        // The click has to open the chat too, not just its account, so the page itself is asked
        // which chat it shows.
        QTRY_COMPARE(js(views.at(1)->page(), QStringLiteral("window.__fixture.chat")).toString(),
                     QStringLiteral("chat-bia"));
    }

    // The Appearance page changes the bar while it is in use.
    void theAppearancePageChangesTheBarAtOnce()
    {
        showNormalAt(QRect(40, 40, 600, 450));
        SettingsManager::set(QStringLiteral("system/csr"), true);
        PageAppearance page(m_frame.get());
        page.ui->csr_theme_comboBox->setCurrentText(QStringLiteral("windows"));
        // Compared without waiting: the page's choice must have reached the frame by the time the
        // combo box call returns.
        QCOMPARE(m_frame->_button_theme, CSRButtonThemeProvider::Theme::Windows);
        QCOMPARE(m_frame->title_bar->close_button->property("csrBorderRadius").toString(),
                 QStringLiteral("2"));
        // Index 1 stands for the left side, as the next check on the positions shows.
        page.ui->csr_direction_comboBox->setCurrentIndex(1);
        QVERIFY(m_frame->title_bar->close_button->x() < m_frame->title_bar->title_label->x());
        // The key was removed in init(), so the box starts out checked and a single click turns
        // the button off.
        QTest::mouseClick(page.ui->csr_show_minimize_checkBox, Qt::LeftButton);
        QVERIFY(!m_frame->title_bar->minimize_button->isVisibleTo(m_frame.get()));
    }

    // Inside the frame the main window hears of the frame's activation, and
    // still cleans a lone image on the clipboard.
    void activatingTheFrameCleansTheClipboard()
    {
        // Another window takes the activation first; without it the frame would already be active
        // and activating it would change nothing.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!m_frame->isActiveWindow());
        // The 16 bit format serves as a marker: once the clipboard holds an image in another
        // format, it has been rewritten. Pure blue survives this format exactly, since its highest
        // 5 bit value expands to 255, so the colour can be compared without tolerance.
        QImage original(40, 30, QImage::Format_RGB16);
        original.fill(Qt::blue);
        QApplication::clipboard()->setImage(original);
        m_frame->activateWindow();
        QTRY_VERIFY(QApplication::clipboard()->image().format() != QImage::Format_RGB16);
        QCOMPARE(QApplication::clipboard()->image().pixelColor(5, 5), QColor(Qt::blue));
    }

    void aChatLinkGoesThroughTheFrame()
    {
        // The link carries no account, so the chat is expected in the view that is current when it
        // arrives.
        WebView *shown = m_window->browser->current_webview();
        QVERIFY(shown);
        ApplicationWindow::get()->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511977776666"));
        QTRY_COMPARE(js(shown->page(), QStringLiteral("window.__fixture.chat")).toString(),
                     QStringLiteral("5511977776666"));
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included below.
TAVELO_WEBENGINE_TEST_MAIN(TestClientSideRendering)
#include "TestClientSideRendering.moc"
