#include "WebEngineTest.h"

#include "gui/accounts/Browser.h"
#include "gui/frame/ClientSideRendering.h"
#include "gui/frame/ResizeArea.h"
#include "gui/frame/TitleBar.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "theme/ThemeManager.h"
#include "webengine/WebView.h"

#include <QProcess>
#include <QPushButton>
#include <memory>

using namespace WebEngineTest;

// The decorated frame on a virtual X server with a real window manager, which
// carries out the moves and resizes the frame asks for: the title bar and a
// corner dragged with the pointer, as a person would.
class TestFrameUnderWindowManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ClientSideRendering> m_frame;

    static QString run(const QString &program, const QStringList &arguments)
    {
        // The event loop runs meanwhile: the window has to see each press
        // and move as it happens, as it would under a real pointer.
        QProcess tool;
        tool.start(program, arguments);
        if (!QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, 15000))
            qWarning() << program << "did not finish";
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    static void xdotool(const QStringList &arguments) { run(QStringLiteral("xdotool"), arguments); }

    static bool windowManagerRuns()
    {
        return run(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    }

    // Presses the left button at `from` (global), moves in `steps` to `to`
    // and lets go.
    static void drag(QPoint from, QPoint to, int steps = 5)
    {
        const auto at = [](QPoint point) {
            return QStringList {QStringLiteral("mousemove"), QString::number(point.x()),
                                QString::number(point.y())};
        };
        xdotool(at(from));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= steps; ++step)
            xdotool(at(from + (to - from) * step / steps));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    void placeAt(const QRect &geometry)
    {
        if (m_frame->isMaximized())
            m_frame->showNormal();
        m_frame->setGeometry(geometry);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), geometry, 10000);
    }

private slots:
    void initTestCase()
    {
        // run-test started the window manager before this process connected.
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY2(windowManagerRuns(), "no window manager: run the test through run-test --wm");

        startFakeClient(this);
        ThemeManager::start();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        m_frame = std::make_unique<ClientSideRendering>(m_window.get());
        m_frame->setGeometry(100, 100, 700, 500);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QVERIFY(waitForClient(m_window->browser->web_views().first()->page()));
    }

    void cleanupTestCase()
    {
        ThemeManager::stop();
        if (m_window)
            m_window->browser->shutdown();
        m_frame.reset();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window manager draws nothing around a frame that draws its own.
    void theWindowManagerLeavesTheFrameUndecorated()
    {
        const QString hints = run(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(m_frame->winId()), QStringLiteral("_MOTIF_WM_HINTS")});
        // flags, functions, decorations, ...: the decorations field is set and empty.
        const QStringList fields = hints.section(u'=', 1).split(u',');
        QVERIFY2(fields.size() >= 3, qPrintable(hints));
        QVERIFY(fields.at(0).trimmed().toUInt(nullptr, 16) & 0x2);
        QCOMPARE(fields.at(2).trimmed().toUInt(nullptr, 16), 0u);
    }

    void draggingTheTitleBarMovesTheWindow()
    {
        placeAt(QRect(100, 100, 700, 500));
        const QPoint grip = m_frame->title_bar->mapToGlobal(QPoint(200, 20));
        drag(grip, grip + QPoint(150, 90));
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->pos(), QPoint(250, 190), 10000);
        QCOMPARE(m_frame->size(), QSize(700, 500));
    }

    void draggingACornerResizesTheWindow()
    {
        placeAt(QRect(100, 100, 700, 500));
        const QPoint corner = m_frame->bottom_right_corner->mapToGlobal(QPoint(4, 4));
        drag(corner, corner + QPoint(120, 70));
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->size(), QSize(820, 570), 10000);
        QCOMPARE(m_frame->pos(), QPoint(100, 100));
        // The bands follow the new size.
        QCOMPARE(m_frame->bottom_right_corner->geometry(), QRect(812, 562, 8, 8));
    }

    void draggingOutOfMaximizedRestoresUnderThePointer()
    {
        placeAt(QRect(100, 100, 600, 400));
        m_frame->title_bar->maximize_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->width(), m_frame->screen()->availableGeometry().width(), 10000);

        const QPoint grip = m_frame->title_bar->mapToGlobal(QPoint(m_frame->title_bar->width() * 3 / 4, 20));
        // In small steps, as a hand moves: the move is handed to the window
        // manager one pointer event after the restore, so the grip lands up
        // to a step away from the exact share (which the offscreen test holds
        // to the pixel).
        drag(grip, grip + QPoint(-200, 150), 40);
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isMaximized(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->size(), QSize(600, 400), 10000);
        const QPoint end = grip + QPoint(-200, 150);
        QTRY_VERIFY2_WITH_TIMEOUT(m_frame->title_bar->rect().contains(m_frame->title_bar->mapFromGlobal(end))
                                      && qAbs(m_frame->x() + 450 - end.x()) <= 16,
                                  qPrintable(QStringLiteral("frame at %1,%2, pointer at %3,%4")
                                                 .arg(m_frame->x())
                                                 .arg(m_frame->y())
                                                 .arg(end.x())
                                                 .arg(end.y())),
                                  10000);
    }

    void aMaximizedWindowKeepsItsSizeWhenAnEdgeIsDragged()
    {
        placeAt(QRect(100, 100, 600, 400));
        m_frame->title_bar->maximize_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized(), 10000);
        const QRect maximized = m_frame->screen()->availableGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), maximized, 10000);

        const QPoint corner = m_frame->bottom_right_corner->mapToGlobal(QPoint(4, 4));
        drag(corner, corner - QPoint(150, 100));
        // Barrier: a double click on the title bar restores the window; had
        // the drag resized it, the restore would come after that resize.
        const QPoint bar = m_frame->title_bar->mapToGlobal(QPoint(200, 20));
        xdotool({QStringLiteral("mousemove"), QString::number(bar.x()), QString::number(bar.y())});
        xdotool(
            {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isMaximized(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->size(), QSize(600, 400), 10000);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestFrameUnderWindowManager)
#include "TestFrameUnderWindowManager.moc"
