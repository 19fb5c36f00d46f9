#include "TestMain.h"

#include "gui/window/ApplicationStyle.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStyleFactory>
#include <QToolButton>

class TestApplicationStyle : public QObject
{
    Q_OBJECT

private:
    static bool imagePluginsLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    }

    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Pixels drawn, and every one of them in `colour` (antialiased edges
    // differ in their alpha, and by rounding in a step of a channel).
    static bool drawnIn(const QImage &image, const QColor &colour)
    {
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 200)
                    continue;
                if (qAbs(pixel.red() - colour.red()) > 2 || qAbs(pixel.green() - colour.green()) > 2
                    || qAbs(pixel.blue() - colour.blue()) > 2)
                    return false;
                ++drawn;
            }
        }
        return drawn > 10;
    }

    static int alphaDifferences(const QImage &a, const QImage &b)
    {
        int differences = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x)
                differences += qAbs(a.pixelColor(x, y).alpha() - b.pixelColor(x, y).alpha()) > 64;
        }
        return differences;
    }

private slots:
    // Runs first: once loaded, the plugins stay for the rest of the process.
    void aWindowWithAMenuBarLoadsNoImagePlugin()
    {
        QVERIFY(!imagePluginsLoaded());
        QApplication::setStyle(new ApplicationStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!imagePluginsLoaded());
    }

    // What the check above would see without the change: the style's own
    // arrow is a PNG, and reading it brings every plugin in.
    void theStylesOwnArrowLoadsThem()
    {
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(!plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
        // Newer styles draw the arrow themselves; the check above still
        // holds for the program's own.
        if (!imagePluginsLoaded())
            QSKIP("this Qt's style reads no image for its arrow");
#endif
        QVERIFY(imagePluginsLoaded());
    }

    void theArrowsAreDrawnInTheButtonTextColour()
    {
        ApplicationStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        QWidget widget;
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x12, 0x34, 0x56));
        widget.setPalette(palette);

        const QImage across
            = picture(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &widget));
        const QImage down
            = picture(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, nullptr, &widget));
        QVERIFY(drawnIn(across, QColor(0x12, 0x34, 0x56)));
        QVERIFY(drawnIn(down, QColor(0x12, 0x34, 0x56)));
        // One points right, the other down: the same picture turned a quarter.
        // (antialiasing may differ at an edge).
        QVERIFY(alphaDifferences(across, down) > 20);
        QVERIFY(alphaDifferences(across.transformed(QTransform().rotate(90)), down) <= 4);
        // A size for high-density screens too.
        QVERIFY(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                    .availableSizes()
                    .contains(QSize(32, 32)));
    }

    // A new theme (palette and style sheet, as the program sets them) redraws
    // the arrow of a menu bar made before it, in the new colour.
    void theMenuBarsArrowFollowsTheTheme()
    {
        QApplication::setStyle(new ApplicationStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        const auto paint = [](const QColor &colour) {
            QPalette palette = QApplication::palette();
            palette.setColor(QPalette::ButtonText, colour);
            QApplication::setPalette(palette);
            qApp->setStyleSheet(QStringLiteral("QMenuBar { background: %1; }")
                                    .arg(colour.lightness() > 128 ? u"#202020" : u"#f0f0f0"));
        };
        const QColor light(0x12, 0x34, 0x56);
        const QColor dark(0xe0, 0xd0, 0xc0);
        paint(light);
        QMainWindow window;
        for (const char *name : {"File", "Edit", "View", "Chat", "Users", "Settings", "Help"})
            window.menuBar()->addMenu(QLatin1String(name));
        window.resize(120, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *arrow = window.menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(arrow);
        QTRY_VERIFY(arrow->isVisible());
        QVERIFY(drawnIn(picture(arrow->icon()), light));

        paint(dark);
        QTRY_VERIFY(drawnIn(picture(arrow->icon()), dark));
        paint(light);
        QTRY_VERIFY(drawnIn(picture(arrow->icon()), light));
        qApp->setStyleSheet(QString());
    }

    // Everything else is the base style's.
    void otherIconsComeFromTheBaseStyle()
    {
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        ApplicationStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const QStyle::StandardPixmap pixmap :
             {QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton, QStyle::SP_DirIcon}) {
            QCOMPARE(picture(style.standardIcon(pixmap)), picture(plain->standardIcon(pixmap)));
        }
        QCOMPARE(style.baseStyle()->name(), QStringLiteral("fusion"));
    }
};

TAVELO_TEST_MAIN(TestApplicationStyle)
#include "TestApplicationStyle.moc"
