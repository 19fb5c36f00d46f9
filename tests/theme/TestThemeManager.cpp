/*
 * Checks how the theme manager turns a chosen or stored theme and the desktop's scheme into one
 * colour scheme, and what it then does to the application's palette, style sheet and settings. The
 * style hints play the desktop, and a spy on the manager counts its announcements. Manager, hints,
 * settings and application are shared by all tests, so each begins with cleared settings, no
 * manager and a desktop without preference. A test starts the manager itself, which lets it store
 * a theme first.
 */
#include "TestMain.h"

#include "compat/StyleHints.h"
#include "config/SettingsManager.h"
#include "gui/window/ApplicationStyle.h"
#include "resources/ThemeStylesheet.h"
#include "theme/SystemThemeMonitor.h"
#include "theme/ThemeManager.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>

using compat::ColorScheme;
using Type = ThemeManager::Type;
Q_DECLARE_METATYPE(compat::ColorScheme)

// No session bus here: the desktop's scheme comes from the style hints.
class TestThemeManager : public QObject
{
    Q_OBJECT

private:
    // Stops the manager before the hints change, so that the old one does not react to the new
    // desktop. Its deferred deletion is carried out here as well, since no event loop would
    // otherwise do it before the next start.
    static void restart(ColorScheme desktop)
    {
        ThemeManager::stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        compat::StyleHints::instance()->setColorScheme(desktop);
    }

    // Turns the recorded arguments into typed pairs of theme and scheme, so one comparison checks
    // the number, the order and the content of the announcements.
    static QList<QPair<Type, ColorScheme>> announced(const QSignalSpy &spy)
    {
        QList<QPair<Type, ColorScheme>> out;
        for (const QList<QVariant> &call : spy)
            out.append({call.at(0).value<Type>(), call.at(1).value<ColorScheme>()});
        return out;
    }

    // Draws a button that is never shown and reads one pixel of it. At 120 by 40 the point (10,
    // 20) lies at half height near the left edge, clear of the centred label. Polishing first puts
    // the application's style sheet on the button.
    static QColor colourOfCheckedButton()
    {
        QPushButton button(QStringLiteral("On"));
        button.setCheckable(true);
        button.setChecked(true);
        button.resize(120, 40);
        button.ensurePolished();
        return button.grab().toImage().pixelColor(10, 20); // beside the text
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<compat::ColorScheme>();
        qRegisterMetaType<ThemeManager::Type>();
        // The widgets take the sheet as in the program.
        ApplicationStyle::follow_theme();
    }

    // Runs before each data row too, and leaves the manager stopped.
    void init()
    {
        SettingsManager::reset();
        restart(ColorScheme::Unknown);
    }

    // With nothing stored the theme is Auto, and Auto with an Unknown desktop resolves to Light.
    // The monitor has to be on, since only Auto needs to hear of the desktop's changes.
    void noPreferenceMeansLight()
    {
        ThemeManager::start();
        QCOMPARE(ThemeManager::get_current_theme(), Type::Auto);
        QCOMPARE(ThemeManager::get_current_color_scheme(), ColorScheme::Light);
        QCOMPARE(qApp->styleSheet(), ThemeStylesheet::get_stylesheet(QStringLiteral("light")));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#f7f5f3")));
        QVERIFY(ThemeManager::instance()->monitor()->enabled());
    }

    // The spy is made after start() has returned, so it counts only what the three calls cause.
    // The enum twice and the text once all name Dark: each call succeeds, but only the first is a
    // change. A fixed theme also turns the monitor off.
    void theSameThemeTwiceAnnouncesOnce()
    {
        QSignalSpy spy(ThemeManager::start(), &ThemeManager::theme_changed);
        QVERIFY(ThemeManager::set_theme(Type::Dark));
        QVERIFY(ThemeManager::set_theme(Type::Dark));
        QVERIFY(ThemeManager::set_theme(QStringLiteral("dark")));
        QCOMPARE(announced(spy), (QList<QPair<Type, ColorScheme>> {{Type::Dark, ColorScheme::Dark}}));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme"), QString()).toString(),
                 QStringLiteral("dark"));
        QCOMPARE(qApp->styleSheet(), ThemeStylesheet::get_stylesheet(QStringLiteral("dark")));
        QVERIFY(!ThemeManager::instance()->monitor()->enabled());
    }

    // Theme names are matched with their case, so "Dark" fails as "purple" does. The missing key
    // at the end shows two things: a rejected text is not stored, and starting without a stored
    // theme does not write a default.
    void anUnknownTextIsRejected()
    {
        QSignalSpy spy(ThemeManager::start(), &ThemeManager::theme_changed);
        QVERIFY(!ThemeManager::set_theme(QStringLiteral("purple")));
        QVERIFY(!ThemeManager::set_theme(QStringLiteral("Dark")));
        QVERIFY(spy.isEmpty());
        QCOMPARE(ThemeManager::get_current_theme(), Type::Auto);
        QVERIFY(!SettingsManager::contains(QStringLiteral("system/theme")));
    }

    // The one announcement is that of set_theme. The desktop's later move to Light would show up
    // as a second one if the hints were still followed.
    void darkIgnoresTheDesktop()
    {
        QSignalSpy spy(ThemeManager::start(), &ThemeManager::theme_changed);
        ThemeManager::set_theme(Type::Dark);
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Dark);
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Light);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(ThemeManager::get_current_color_scheme(), ColorScheme::Dark);
    }

    // Dark sent twice gives one announcement, which names the theme Auto and the scheme Dark.
    // Going back to Unknown is a second change, because Auto then falls back to Light.
    void autoFollowsTheDesktop()
    {
        QSignalSpy spy(ThemeManager::start(), &ThemeManager::theme_changed);
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Dark);
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Dark);
        QCOMPARE(announced(spy), (QList<QPair<Type, ColorScheme>> {{Type::Auto, ColorScheme::Dark}}));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#1d1f1f")));
        QCOMPARE(qApp->styleSheet(), ThemeStylesheet::get_stylesheet(QStringLiteral("dark")));
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Unknown);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(ThemeManager::get_current_color_scheme(), ColorScheme::Light);
    }

    // The scheme is Light before and after the first call, yet it is announced: a change of theme
    // counts even when the resulting colours stay the same.
    void autoToLightAnnouncesOnce()
    {
        QSignalSpy spy(ThemeManager::start(), &ThemeManager::theme_changed);
        ThemeManager::set_theme(Type::Light);
        QCOMPARE(announced(spy), (QList<QPair<Type, ColorScheme>> {{Type::Light, ColorScheme::Light}}));
        // Back to Auto picks up what the desktop said meanwhile.
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Dark);
        ThemeManager::set_theme(Type::Auto);
        QCOMPARE(ThemeManager::get_current_color_scheme(), ColorScheme::Light);
    }

    void aStoredValueThatNamesNoThemeIsRepaired_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("capitalised") << QStringLiteral("Dark");
        QTest::newRow("nonsense") << QStringLiteral("purple");
    }

    // The value has to be stored before the start, which is when it is read. Unlike a missing key,
    // a text that names no theme is overwritten with "auto".
    void aStoredValueThatNamesNoThemeIsRepaired()
    {
        QFETCH(QString, stored);
        SettingsManager::set(QStringLiteral("system/theme"), stored);
        ThemeManager::start();
        QCOMPARE(ThemeManager::get_current_theme(), Type::Auto);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme"), QString()).toString(),
                 QStringLiteral("auto"));
    }

    void aStoredThemeIsTaken()
    {
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("dark"));
        ThemeManager::start();
        QCOMPARE(ThemeManager::get_current_theme(), Type::Dark);
        QCOMPARE(ThemeManager::get_current_color_scheme(), ColorScheme::Dark);
    }

    // The manager outlives stop() until its deferred deletion is delivered, which is why its
    // monitor can still be asked in between. Watching must end at once, not with the deletion.
    // After delivery the QPointer is null, and a new start gives a manager again.
    void stopTwiceDoesNothingTheSecondTime()
    {
        QPointer<ThemeManager> first = ThemeManager::start();
        SystemThemeMonitor *monitor = first->monitor();
        QVERIFY(monitor->enabled());
        ThemeManager::stop();
        QVERIFY(!monitor->enabled());
        ThemeManager::stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(ThemeManager::start() != nullptr);
    }

    void paletteRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Builds the palette straight from the colour table, with no manager running. Each role must
    // have the same colour in all three groups, so disabled widgets get no greyed text from the
    // palette.
    void paletteRoles()
    {
        QFETCH(bool, dark);
        const QPalette palette = ThemeManager::buildPalette(dark ? ThemeManager::_DARK_PALETTE_COLORS
                                                                 : ThemeManager::_LIGHT_PALETTE_COLORS);
        const QString window = dark ? QStringLiteral("#1d1f1f") : QStringLiteral("#f7f5f3");
        const QString text = dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
        const QString base = dark ? QStringLiteral("#3a3a3a") : QStringLiteral("#f0f0f0");
        const QString highlight = dark ? QStringLiteral("#0099ff") : QStringLiteral("#0066cc");
        const QList<QPair<QPalette::ColorRole, QString>> roles = {
            {QPalette::Window, window},       {QPalette::WindowText, text},
            {QPalette::Base, base},           {QPalette::ToolTipBase, base},
            {QPalette::ToolTipText, text},    {QPalette::Text, text},
            {QPalette::Button, base},         {QPalette::ButtonText, text},
            {QPalette::Highlight, highlight}, {QPalette::HighlightedText, text},
        };
        for (const auto &[role, colour] : roles) {
            for (const QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                QCOMPARE(palette.color(group, role), QColor(colour));
        }
        // Roles outside the table keep the application's values.
        QCOMPARE(palette.color(QPalette::Link), QPalette().color(QPalette::Link));
    }

    // The fragments are compared as text, line breaks and four-space indents included, so
    // reformatting a sheet fails here even if it looks the same on screen. Order matters because
    // the later of two equally specific rules wins.
    void theSheetsPiecesAndOrder()
    {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString sheet = ThemeStylesheet::get_stylesheet(theme);
            QVERIFY(sheet.startsWith(QStringLiteral("QPushButton {")));
            QVERIFY(sheet.trimmed().endsWith(QStringLiteral("}")));
            QVERIFY(sheet.lastIndexOf(QStringLiteral("QToolTip {"))
                    > sheet.lastIndexOf(QStringLiteral("QRadioButton")));
            QVERIFY(sheet.contains(QStringLiteral(
                "QWidget#menu_layout QPushButton:disabled {\n    border-left: 4px solid #21c063;")));
            QVERIFY(sheet.contains(QStringLiteral(
                "QPushButton:checked {\n    background-color: #21c063;\n    color: #FFFFFF;")));
            // A piece cut short or joined wrongly leaves the braces uneven, and Qt drops a sheet
            // it cannot parse.
            QCOMPARE(sheet.count(u'{'), sheet.count(u'}'));
        }
        const QString light = ThemeStylesheet::get_stylesheet(QStringLiteral("light"));
        const QString dark = ThemeStylesheet::get_stylesheet(QStringLiteral("dark"));
        QVERIFY(light.contains(QStringLiteral("QFrame[frameShape=\"4\"] {\n    border: none;\n    "
                                              "border-bottom: 1px solid rgba(192, 191, 188, 0.2);")));
        QVERIFY(dark.contains(QStringLiteral(
            "QFrame[frameShape=\"4\"] {\n    border: none;\n    border-bottom: 1px solid #626b70;")));
        // The rule for the combo box's list belongs to the dark sheet alone.
        QVERIFY(!light.contains(QStringLiteral("QComboBox QAbstractItemView")));
        QVERIFY(dark.contains(QStringLiteral("QComboBox QAbstractItemView {")));
        QVERIFY(dark.contains(
            QStringLiteral("QPushButton:disabled {\n    background-color: #242626;\n    color: #1d1f1f;")));
    }

    void checkedButtonsAreGreenInBothThemes()
    {
        ThemeManager::start();
        for (const Type theme : {Type::Light, Type::Dark}) {
            ThemeManager::set_theme(theme);
            QCOMPARE(colourOfCheckedButton(), QColor(QStringLiteral("#21c063")));
        }
    }

    // A QFrame::HLine has the shape value 4, which the sheet's frameShape selector matches. The
    // line is the rule's bottom border, so the pixel is taken from the lowest row of the image.
    void horizontalLinesShowTheirBorder()
    {
        ThemeManager::start();
        const auto lineColour = [] {
            QFrame frame;
            frame.setFrameShape(QFrame::HLine);
            frame.resize(100, 9);
            frame.ensurePolished();
            const QImage image = frame.grab().toImage();
            return image.pixelColor(50, image.height() - 1);
        };
        ThemeManager::set_theme(Type::Dark);
        QCOMPARE(lineColour(), QColor(QStringLiteral("#626b70")));
        ThemeManager::set_theme(Type::Light);
        const QColor light = lineColour();
        // The light border is translucent, so its final colour depends on what lies beneath and
        // only a bound is checked. Over the window colour #f7f5f3, red comes to 0.2 * 192 + 0.8 *
        // 247, about 236; the opaque dark border has 98.
        QVERIFY2(light != QColor(QStringLiteral("#626b70")) && light.red() > 200, qPrintable(light.name()));
    }
};

TAVELO_TEST_MAIN(TestThemeManager)
#include "TestThemeManager.moc"
