/*
 * Drives the settings page for the look of the program through its real widgets and checks the
 * settings store, the main window, the tray icon and the application style sheet behind it. One
 * window and one running theme manager serve the whole run, while a test builds its own page,
 * usually on the stack. Qt Test calls init() before each test function and each data row, which
 * drops the stored "system/" keys, so a page starts from defaults unless the test stores something
 * first. The window, tray and theme are not reset there, so a test that changes them puts them
 * back or sets a known state before comparing. The data-driven test names its gestures by strings,
 * which act() turns into clicks and selections.
 */
#include "UnreadAccount.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/PageAppearance.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "resources/ThemeStylesheet.h"
#include "resources/TrayIcon.h"
#include "theme/ThemeManager.h"
#include "ui_Browser.h"
#include "ui_PageAppearance.h"

#include <QComboBox>
#include <QMenuBar>
#include <QTest>
#include <memory>

using namespace WebEngineTest;

// The Appearance page against the real window, tray and theme manager: what
// each control stores, what it changes at once and what it leaves for the
// next start.
class TestPageAppearance : public QObject
{
    Q_OBJECT

private:
    // Opened in initTestCase() and closed in cleanupTestCase(), so what one test does to it is
    // still there for the next.
    std::unique_ptr<MainWindow> m_window;

    // QIcon has no comparison of its own, so icons are compared as pixels. The fixed size and the
    // single format matter because QImage counts images of different size or format as unequal,
    // even when they look the same.
    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Performs one row of eachControlStoresItsKey_data() on the page. A new action string needs a
    // branch here. QFAIL marks the test failed but returns only from this function, so the caller
    // still runs its own comparisons afterwards.
    static void act(PageAppearance &page, const QString &action)
    {
        Ui::PageAppearance *ui = page.ui;
        if (action == QLatin1String("csr on"))
            ui->csr_groupBox->setChecked(true);
        else if (action == QLatin1String("csr theme ios"))
            ui->csr_theme_comboBox->setCurrentText(QStringLiteral("ios"));
        else if (action == QLatin1String("minimize off") || action == QLatin1String("maximize off")) {
            // The buttons' boxes work only with the custom title bar on.
            ui->csr_groupBox->setChecked(true);
            // One branch serves both boxes, and the first word of the action picks which is
            // clicked. The click toggles, so "off" relies on the box being ticked to begin with,
            // as it is once init() has removed the stored keys.
            QTest::mouseClick(action.startsWith(QLatin1String("minimize")) ? ui->csr_show_minimize_checkBox
                                                                           : ui->csr_show_maximize_checkBox,
                              Qt::LeftButton);
        } else if (action == QLatin1String("direction left"))
            ui->csr_direction_comboBox->setCurrentIndex(1);
        else if (action == QLatin1String("tray off"))
            ui->tray_groupBox->setChecked(false);
        else if (action == QLatin1String("tray symbolic dark"))
            QTest::mouseClick(ui->tray_sdark_radioButton, Qt::LeftButton);
        else if (action == QLatin1String("counter off"))
            QTest::mouseClick(ui->notificationCounter, Qt::LeftButton);
        else if (action == QLatin1String("launcher count off"))
            QTest::mouseClick(ui->launcher_count, Qt::LeftButton);
        else if (action == QLatin1String("sidebar off"))
            QTest::mouseClick(ui->browser_sidebar, Qt::LeftButton);
        else if (action == QLatin1String("menu bar off"))
            QTest::mouseClick(ui->mainwindow_menu, Qt::LeftButton);
        else if (action == QLatin1String("grid 4"))
            page.gridColsComboBox->setCurrentText(QStringLiteral("4"));
        else if (action == QLatin1String("scale 175"))
            ui->scaleComboBox->setCurrentText(QStringLiteral("175 %"));
        else if (action == QLatin1String("theme dark"))
            QTest::mouseClick(ui->theme_dark_radioButton, Qt::LeftButton);
        else
            QFAIL(qPrintable(action));
    }

private slots:
    // Runs once before the tests. The fake client is started and a user made before the window
    // opens, and the theme manager starts last, with the window already there.
    void initTestCase()
    {
        startFakeClient(this);
        // Qt ends the application when its last window closes unless told otherwise, which could
        // stop the run between tests.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
        m_window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        ThemeManager::start();
    }

    // Undoes initTestCase() in reverse: the theme manager stops while the window still exists.
    void cleanupTestCase()
    {
        ThemeManager::stop();
        WindowFixture::close(m_window);
    }

    // Gives every test function and data row the defaults. Only the store is cleared; a window,
    // tray or theme already changed stays as it was, hence the restoring at the end of
    // eachControlStoresItsKey().
    void init()
    {
        for (const QString &key : SettingsManager::all_keys()) {
            if (key.startsWith(QLatin1String("system/")))
                SettingsManager::remove(key);
        }
    }

    // Filling the controls can fire their change signals, and this checks that none of that ends
    // up as a stored choice. With the "system/" keys removed by init(), a written one would show
    // up as an additional key. The rest pins down the defaults shown for an empty store.
    void buildingWritesNothing()
    {
        const QStringList before = SettingsManager::all_keys();
        PageAppearance page;
        QCOMPARE(SettingsManager::all_keys(), before);
        QVERIFY(page.ui->theme_auto_radioButton->isChecked());
        QCOMPARE(page.ui->csr_theme_comboBox->currentText(), QStringLiteral("default"));
        QStringList themes;
        // The names are compared as an ordered list, so a theme added, dropped or moved fails here
        // as well.
        for (int i = 0; i < page.ui->csr_theme_comboBox->count(); ++i)
            themes << page.ui->csr_theme_comboBox->itemText(i);
        QCOMPARE(themes,
                 (QStringList {QStringLiteral("default"), QStringLiteral("adwaita"), QStringLiteral("plasma"),
                               QStringLiteral("ios"), QStringLiteral("windows")}));
        // The grid row sits between the menu bar box and the scale row.
        QCOMPARE(page.ui->verticalLayout->indexOf(page.grid_widget), 6);
        QCOMPARE(page.gridColsComboBox->currentText(), QStringLiteral("2"));
        QCOMPARE(page.ui->scaleComboBox->currentText(), QStringLiteral("100 %"));
    }

    // Stored text is read leniently: " LEFT " with its spaces and capitals selects index 1,
    // "Plasma" selects "plasma", and the scale "150" shows as "150 %". The unknown theme
    // "nonsense" falls back to automatic instead of leaving no button checked.
    void storedValuesShow()
    {
        SettingsManager::set(QStringLiteral("system/tray_theme"), QStringLiteral("symbolic_dark"));
        SettingsManager::set(QStringLiteral("system/grid_cols"), 3);
        SettingsManager::set(QStringLiteral("system/csr_buttons_direction"), QStringLiteral(" LEFT "));
        SettingsManager::set(QStringLiteral("system/csr_button_theme"), QStringLiteral("Plasma"));
        SettingsManager::set(QStringLiteral("system/scale"), QStringLiteral("150"));
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("nonsense"));
        SettingsManager::set(QStringLiteral("system/csr"), true);
        PageAppearance page;
        QVERIFY(page.ui->tray_sdark_radioButton->isChecked());
        QCOMPARE(page.gridColsComboBox->currentText(), QStringLiteral("3"));
        QCOMPARE(page.ui->csr_direction_comboBox->currentIndex(), 1);
        QCOMPARE(page.ui->csr_theme_comboBox->currentText(), QStringLiteral("plasma"));
        QCOMPARE(page.ui->scaleComboBox->currentText(), QStringLiteral("150 %"));
        QVERIFY(page.ui->theme_auto_radioButton->isChecked());
        QVERIFY(page.ui->csr_groupBox->isChecked());
    }

    // A row holds the gesture for act(), the key it should write and the value expected there.
    void eachControlStoresItsKey_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        // A QVariant column lets one table hold booleans, the number 4 and strings.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("custom title bar") << "csr on"
                                          << "system/csr" << QVariant(true);
        QTest::newRow("button theme") << "csr theme ios"
                                      << "system/csr_button_theme" << QVariant(QStringLiteral("ios"));
        QTest::newRow("minimize") << "minimize off"
                                  << "system/csr_show_minimize_button" << QVariant(false);
        QTest::newRow("maximize") << "maximize off"
                                  << "system/csr_show_maximize_button" << QVariant(false);
        QTest::newRow("direction") << "direction left"
                                   << "system/csr_buttons_direction" << QVariant(QStringLiteral("left"));
        QTest::newRow("tray") << "tray off"
                              << "system/tray_icon" << QVariant(false);
        QTest::newRow("tray look") << "tray symbolic dark"
                                   << "system/tray_theme" << QVariant(QStringLiteral("symbolic_dark"));
        // This key is stored the other way round: true means the count is hidden. The first click
        // therefore switches the counter off and yet stores true.
        QTest::newRow("indicator") << "counter off"
                                   << "system/notificationCounter" << QVariant(true);
        QTest::newRow("launcher count") << "launcher count off"
                                        << "system/launcher_count" << QVariant(false);
        QTest::newRow("sidebar") << "sidebar off"
                                 << "system/sidebar" << QVariant(false);
        QTest::newRow("menu bar") << "menu bar off"
                                  << "system/menubar" << QVariant(false);
        QTest::newRow("grid") << "grid 4"
                              << "system/grid_cols" << QVariant(4);
        QTest::newRow("scale") << "scale 175"
                               << "system/scale" << QVariant(QStringLiteral("175"));
        QTest::newRow("theme") << "theme dark"
                               << "system/theme" << QVariant(QStringLiteral("dark"));
    }

    // Runs once for each row above: one gesture, the stored value, then a second page that must
    // leave the store alone.
    void eachControlStoresItsKey()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        PageAppearance page;
        act(page, action);
        // Both sides are compared as strings, so a number or boolean that comes back from the
        // store as text still matches, for example 4 and "4". A key that was not written gives an
        // empty string, which equals no row's value.
        QCOMPARE(SettingsManager::get(key, QVariant()).toString(), value.toString());
        // The page a next opening builds reads the choice without writing.
        const QStringList before = SettingsManager::all_keys();
        {
            // The inner block ends the page's life before the comparison, so its destruction is
            // covered along with its construction.
            PageAppearance again;
        }
        QCOMPARE(SettingsManager::all_keys(), before);
        QCOMPARE(SettingsManager::get(key, QVariant()).toString(), value.toString());
        // Put things back for the window's sake.
        if (key == QLatin1String("system/sidebar"))
            m_window->set_sidebar_visible(true, false);
        if (key == QLatin1String("system/menubar"))
            SettingsManager::set(key, true);
        // init() removes the key but does not bring the icon back, so the tray is switched on
        // again here.
        if (key == QLatin1String("system/tray_icon"))
            SysTrayManager::set_state(true);
        // The click on dark restyled the whole application, and the rows and tests that follow
        // share it.
        if (key == QLatin1String("system/theme"))
            ThemeManager::set_theme(ThemeManager::Type::Light);
    }

    // Theme, tray, sidebar and menu bar change at once.
    void changesAtOnce()
    {
        // Starts from light, so that the click on dark below is a real change whatever theme was
        // left behind.
        ThemeManager::set_theme(ThemeManager::Type::Light);
        PageAppearance page;
        QTest::mouseClick(page.ui->theme_dark_radioButton, Qt::LeftButton);
        QCOMPARE(qApp->styleSheet(), ThemeStylesheet::get_stylesheet(QStringLiteral("dark")));
        QTest::mouseClick(page.ui->theme_light_radioButton, Qt::LeftButton);
        QCOMPARE(qApp->styleSheet(), ThemeStylesheet::get_stylesheet(QStringLiteral("light")));

        SysTrayManager *tray = SysTrayManager::instance();
        // The tray is shared as well, so its state and look are set before the icons are compared.
        SysTrayManager::set_state(true);
        SysTrayManager::set_theme(TrayIcon::Type::Default);
        page.ui->tray_groupBox->setChecked(false);
        QVERIFY(!tray->tray_icon().isVisible());
        page.ui->tray_groupBox->setChecked(true);
        QVERIFY(tray->tray_icon().isVisible());

        // The count is set once. With the counter switched off the icon equals the one for 0, and
        // switched on again it equals the one for 7, so hiding the count does not lose it.
        const UnreadAccount account;
        account.set(7);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::Default, 7)));
        QTest::mouseClick(page.ui->notificationCounter, Qt::LeftButton);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::Default, 0)));
        QTest::mouseClick(page.ui->tray_sdark_radioButton, Qt::LeftButton);
        // The new look is chosen while the count is hidden, so it has to be drawn without a
        // number. The next click brings back the 7 in that look.
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 0)));
        QTest::mouseClick(page.ui->notificationCounter, Qt::LeftButton);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 7)));

        QTest::mouseClick(page.ui->browser_sidebar, Qt::LeftButton);
        // The width is polled because the sidebar need not have reached 0 by the time the click
        // returns.
        QTRY_COMPARE(m_window->browser->ui->browser_sidebar->maximumWidth(), 0);
        QTest::mouseClick(page.ui->browser_sidebar, Qt::LeftButton);
        QTRY_VERIFY(m_window->browser->ui->browser_sidebar->maximumWidth() > 0);

        QTest::mouseClick(page.ui->mainwindow_menu, Qt::LeftButton);
        // Collapsed rather than hidden, so its shortcuts keep working.
        QCOMPARE(m_window->menuBar()->maximumHeight(), 0);
        QTest::mouseClick(page.ui->mainwindow_menu, Qt::LeftButton);
        QVERIFY(m_window->menuBar()->maximumHeight() > 0);
    }

    // The title bar and the scale wait for the next start.
    void titleBarAndScaleWait()
    {
        // Taken before the page touches anything, to show further down that the running window
        // kept its flags.
        const Qt::WindowFlags flags = m_window->windowFlags();
        PageAppearance page;
        page.ui->csr_groupBox->setChecked(true);
        page.ui->scaleComboBox->setCurrentText(QStringLiteral("200 %"));
        // Only the number is stored: "200 %" in the box becomes "200" under the key.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/scale"), QString()).toString(),
                 QStringLiteral("200"));
        QCOMPARE(m_window->windowFlags(), flags);
        // Unchanged flags alone would also pass if the window had been frameless from the start,
        // so the ordinary frame is checked too.
        QVERIFY(!(m_window->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(!ApplicationWindow::get()->is_csr_wrapper());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it; without
// that its meta-object would be missing when linking.
TAVELO_WEBENGINE_TEST_MAIN(TestPageAppearance)
#include "TestPageAppearance.moc"
