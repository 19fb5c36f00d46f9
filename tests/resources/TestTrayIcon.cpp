/*
 * Renders tray icons and themed system icons to 128 by 128 images and judges them by the colours
 * found at chosen points or counted over the picture. The expected looks are first settled on
 * TrayIcon alone, and the tray manager's current icon is then compared, pixel for pixel, with what
 * TrayIcon draws for the same look and count. Settings are the state shared between the tests and
 * the manager, so they are reset before each test. The system icons are checked by the set of
 * opaque colours they contain.
 */
#include "TestMain.h"
#include "UnreadAccount.h"

#include "config/SettingsManager.h"
#include "gui/tray/SysTrayManager.h"
#include "resources/SystemIcon.h"
#include "resources/TrayIcon.h"
#include "resources/UserIcon.h"

#include <QMenu>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private:
    // A fixed size and one pixel format make two pictures comparable with QCOMPARE, whatever
    // format the pixmap had.
    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // Points are given on a 256-unit grid and halved to fit the 128-pixel picture: (238, 246)
    // reads pixel (119, 123). Both coordinates must stay below 256, or the pixel lies outside the
    // image.
    static QColor at(const QImage &img, double x, double y) { return img.pixelColor(int(x / 2), int(y / 2)); }
    // Bounds instead of one exact red leave room for small rendering differences: (230, 30, 40)
    // passes, while an edge blended to (230, 90, 90) or a mostly transparent pixel does not.
    static bool isRed(const QColor &c)
    {
        return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200;
    }

private slots:
    // QtTest calls this before each test function and each data row, so a look or counter setting
    // stored by one test is gone in the next.
    void init() { SettingsManager::reset(); }

    // Pixels of the logo's greens (#209232, #34c640) and their blends.
    static int greenPixels(const QImage &img)
    {
        int count = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Green has to lead both other channels by more than 60, which keeps out greys and
                // white. For #209232 that is 146 against 32 and 50, for #34c640 198 against 52 and
                // 64.
                if (c.alpha() > 200 && c.green() > 120 && c.green() > c.red() + 60
                    && c.green() > c.blue() + 60)
                    ++count;
            }
        }
        return count;
    }

    void theDefaultLookIsTheLogo()
    {
        // The coloured logo: mostly green, transparent in the corners, no badge.
        const QImage plain = picture(TrayIcon::getIcon());
        // A quarter of the picture is 4096 of its 16384 pixels. The count is printed on failure,
        // since a bare false would not tell how far off it was.
        QVERIFY2(greenPixels(plain) > plain.width() * plain.height() / 4,
                 qPrintable(QString::number(greenPixels(plain))));
        QCOMPARE(at(plain, 2, 2).alpha(), 0);
        // This point lies at the lower right, where the badge of a counted icon is expected
        // further down. Without a count it must not be red.
        QVERIFY(!isRed(at(plain, 238, 246)));
        // The symbolic looks have no colour of their own.
        QCOMPARE(greenPixels(picture(TrayIcon::getIcon(TrayIcon::Type::SDark))), 0);
        QCOMPARE(greenPixels(picture(TrayIcon::getIcon(TrayIcon::Type::SLight))), 0);
        // A count adds the badge and leaves the logo.
        const QImage counted = picture(TrayIcon::getIcon(TrayIcon::Type::Default, 7));
        QVERIFY(isRed(at(counted, 238, 246)));
        // The badge may cover part of the logo, but more than half of the green must remain.
        QVERIFY2(greenPixels(counted) > greenPixels(plain) / 2,
                 qPrintable(QString::number(greenPixels(counted))));
    }

    void badges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("digits");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("7") << 7 << 1;
        QTest::newRow("1200") << 1200 << 3;
    }

    // The badge is probed at three points along the bottom edge, from right to left, because it
    // widens to the left with each digit. For 7 only the right point is red; for 1200 all three
    // are, as it is drawn with three digits.
    void badges()
    {
        QFETCH(int, count);
        QFETCH(int, digits);
        for (const TrayIcon::Type type :
             {TrayIcon::Type::Default, TrayIcon::Type::SLight, TrayIcon::Type::SDark}) {
            const QImage img = picture(TrayIcon::getIcon(type, count));
            QCOMPARE(isRed(at(img, 238, 246)), digits >= 1);
            QCOMPARE(isRed(at(img, 120, 246)), digits >= 2);
            QCOMPARE(isRed(at(img, 40, 246)), digits >= 3);
        }
        // From 1000 on the badge stops at 999, so the pictures for 1200 and 999 have to be
        // identical.
        if (count >= 1000)
            QCOMPARE(picture(TrayIcon::getIcon(TrayIcon::Type::SDark, count)),
                     picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 999)));
    }

    void symbolicLooksAreOneColour()
    {
        const QImage light = picture(TrayIcon::getIcon(TrayIcon::Type::SLight));
        const QImage dark = picture(TrayIcon::getIcon(TrayIcon::Type::SDark));
        // On the bubble's rim, inside the cut-out disc, on the letter.
        QCOMPARE(at(light, 128, 236).rgb(), QColor(QStringLiteral("#ffffff")).rgb());
        // QColor::rgb() drops the alpha and reports the colour as opaque, so these comparisons
        // look at the colour alone. Transparency is asked for separately through alpha().
        QCOMPARE(at(dark, 128, 236).rgb(), QColor(QStringLiteral("#241f31")).rgb());
        QCOMPARE(at(dark, 60, 122).alpha(), 0);
        QCOMPARE(at(dark, 128, 150).rgb(), QColor(QStringLiteral("#241f31")).rgb());
        QCOMPARE(at(dark, 250, 4).alpha(), 0);
    }

    void storedLooks()
    {
        QCOMPARE(TrayIcon::fromValue(QStringLiteral("symbolic_light")), TrayIcon::Type::SLight);
        QCOMPARE(TrayIcon::fromValue(QStringLiteral("symbolic_dark")), TrayIcon::Type::SDark);
        QCOMPARE(TrayIcon::fromValue(QStringLiteral("default")), TrayIcon::Type::Default);
        // A value that names no look falls back to the default one instead of failing.
        QCOMPARE(TrayIcon::fromValue(QStringLiteral("purple")), TrayIcon::Type::Default);
    }

    // Follows one manager through a count, a change of look, a hidden counter and a switched-off
    // icon. The steps build on each other: the look set here is still expected in the later
    // pictures.
    void theManagerDrawsTotalsLooksAndTheHiddenCounter()
    {
        SysTrayManager *tray = SysTrayManager::instance();
        const UnreadAccount account;
        account.set(12);
        QCOMPARE(tray->shown_count(), 12);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::Default, 12)));

        SysTrayManager::set_theme(TrayIcon::Type::SDark);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/tray_theme"), QString()).toString(),
                 QStringLiteral("symbolic_dark"));
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 12)));

        // True hides the counter. The count that arrives meanwhile is not drawn, but it must be
        // remembered, because 30 appears as soon as the setting is false again, with no new count
        // set.
        SettingsManager::set(QStringLiteral("system/notificationCounter"), true);
        account.set(30);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 0)));
        QCOMPARE(tray->shown_count(), 0);
        SettingsManager::set(QStringLiteral("system/notificationCounter"), false);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::SDark, 30)));

        SysTrayManager::set_state(false);
        // The fallback given here is true, so the comparison fails if set_state() stored nothing.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/tray_icon"), true), QVariant(false));
        // Starting the manager must respect the stored choice and leave the icon hidden.
        SysTrayManager::start();
        QVERIFY(!tray->tray_icon().isVisible());

        QStringList menu;
        // As the user sees it: without a password, neither Lock nor Unlock.
        for (QAction *action : tray->tray_icon().contextMenu()->actions()) {
            if (action->isVisible())
                menu << (action->isSeparator() ? QStringLiteral("|") : action->text());
        }
        QCOMPARE(menu,
                 (QStringList {QStringLiteral("Show"), QStringLiteral("Settings"), QStringLiteral("Donation"),
                               QStringLiteral("|"), QStringLiteral("Quit")}));
    }

    void systemIconsTakeTheThemeColour_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name :
             {QStringLiteral("new_account"), QStringLiteral("open_settings"), QStringLiteral("new_chat"),
              QStringLiteral("new_chat_number"), QStringLiteral("flatpak_help"), QStringLiteral("view_grid")})
            QTest::newRow(qPrintable(name)) << name;
    }

    void systemIconsTakeTheThemeColour()
    {
        QFETCH(QString, name);
        // Collects the fully opaque colours only. Half-transparent edge pixels would add shades
        // that depend on the smoothing, not on the theme.
        const auto colours = [&](SystemIcon::Type theme) {
            const QImage img = picture(SystemIcon::get_icon(name, theme));
            QSet<QRgb> seen;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) == 255)
                        seen.insert(img.pixel(x, y));
            return seen;
        };
        QCOMPARE(SystemIcon::get_icon(name).pixmap(128, 128).size(), QSize(128, 128));
        const QSet<QRgb> light = colours(SystemIcon::Type::Light);
        const QSet<QRgb> dark = colours(SystemIcon::Type::Dark);
        QVERIFY(light.contains(QColor(QStringLiteral("#202C33")).rgb()));
        QVERIFY(dark.contains(QColor(QStringLiteral("#f7f5f3")).rgb()));
        // Drawn again after the dark variant, the light one must come out the same, so one theme's
        // colour may not stick to the other's icon.
        QCOMPARE(colours(SystemIcon::Type::Light), light);
        // Exactly one placeholder is expected in the icon's source: with none the theme could not
        // colour it.
        QVERIFY(SystemIcon::SVG_ICONS.value(name).count(QStringLiteral("{fill_color}")) == 1);
    }

    void anUnknownSystemIconIsAnError()
    {
        try {
            SystemIcon::get_icon(QStringLiteral("no_such_icon"));
            // Reached only when no exception was thrown, so a silently returned icon fails the
            // test.
            QFAIL("no error");
        } catch (const SystemIcon::UnknownIcon &error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("Ícone 'no_such_icon' não encontrado."));
        }
    }
};

// Pixmaps and menus need a GUI application object, so the guiless main would not do here.
TAVELO_TEST_MAIN(TestTrayIcon)
#include "TestTrayIcon.moc"
