#pragma once

// Shared pieces of the web engine tests: the application set-up the engine
// needs, the fake web client on loopback, and helpers to run scripts, click
// elements like a person and capture what the desktop would open.

#include "LoopbackServer.h"
#include "TestMain.h"

#include <QApplication>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <vector>

class DownloadDialog;
class WebView;
class QWebEnginePage;
class QWebEngineView;

namespace WebEngineTest {

// Starts the fake web client and points the program at it. Call before any
// web client address is read.
LoopbackServer *startFakeClient(QObject *parent);

// Runs a script in the page's main world and waits for its result.
QVariant js(QWebEnginePage *page, const QString &script, int timeoutMs = 10000);

// Waits until the fake client's document is ready in the page.
bool waitForClient(QWebEnginePage *page, int timeoutMs = 20000);

// The fake client in `page` starts downloading `path` (on its server); the
// download's dialog once it shows, or nothing.
DownloadDialog *startDownload(QWebEnginePage *page, const QString &path);

// A real mouse click at the centre of the element with this id.
bool clickElement(QWebEngineView *view, const QString &id);

// `count` new accounts, each in a shown view of its own with the fake client
// loaded (settings cleared first); empty when one did not load.
std::vector<std::unique_ptr<WebView>> openAccounts(int count);
// Shuts the views down as the program does, and lets them go.
void closeAccounts(std::vector<std::unique_ptr<WebView>> &views);

// The engine says so when a profile goes while one of its pages lives (the
// profile's last writes may be lost); it does at the latest while the
// application object goes, after the last test function. Such a test fails.
void watchProfileReleases();
int withProfileReleases(int status);

} // namespace WebEngineTest

// Records every address handed to the desktop for the schemes it is
// registered for.
class DesktopCapture final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopCapture(const QStringList &schemes);
    ~DesktopCapture() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }

private:
    QStringList m_schemes;
};

#define TAVELO_WEBENGINE_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TestSupport::requireSandbox();                                                                       \
        WebEngineTest::watchProfileReleases();                                                               \
        int status = 0;                                                                                      \
        {                                                                                                    \
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                      \
            QApplication app(argc, argv);                                                                    \
            QApplication::setApplicationName(QStringLiteral("Tavelo"));                                      \
            TestObject test;                                                                                 \
            status = QTest::qExec(&test, argc, argv);                                                        \
        }                                                                                                    \
        return WebEngineTest::withProfileReleases(status);                                                   \
    }
