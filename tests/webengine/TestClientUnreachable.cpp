#include "WebEngineTest.h"

#include "webengine/WebView.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <memory>
#include <vector>

using namespace WebEngineTest;

// The web client's server goes away for half a minute and comes back on the
// same address: every account finds its way back by itself, and the user is
// asked nothing while it is gone.
class TestClientUnreachable : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    std::vector<std::unique_ptr<WebView>> m_views;

    static bool messageBoxShown()
    {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        return std::any_of(widgets.begin(), widgets.end(), [](QWidget *widget) {
            return qobject_cast<QMessageBox *>(widget) && widget->isVisible();
        });
    }

private slots:
    void initTestCase()
    {
        m_server = startFakeClient(this);
        m_views = openAccounts(3);
        QCOMPARE(m_views.size(), size_t(3));
    }

    void everyAccountComesBackWhenTheServerDoes()
    {
        const quint16 port = m_server->port();
        m_server->stop();
        // The client notices the lost connection and loads again, as the real
        // one does; every account then meets the dead server.
        std::vector<std::unique_ptr<QSignalSpy>> failures;
        for (auto &view : m_views) {
            failures.push_back(std::make_unique<QSignalSpy>(view->page(), &QWebEnginePage::loadFinished));
            view->page()->triggerAction(QWebEnginePage::Reload);
        }
        QElapsedTimer down;
        down.start();
        // Half a minute without the server, in which the program keeps trying
        // and shows nothing of its own.
        while (down.elapsed() < 30000) {
            QTest::qWait(250);
            QVERIFY(!messageBoxShown());
        }
        // A retry 5 s after each failure: at least four in the half minute
        // (six on an idle machine), where one every 10 s would make three.
        for (const auto &spy : failures) {
            QVERIFY2(spy->size() >= 4, qPrintable(QString::number(spy->size())));
            for (const QList<QVariant> &load : std::as_const(*spy))
                QVERIFY(!load.first().toBool());
        }

        QVERIFY(m_server->start(port));
        QElapsedTimer back;
        back.start();
        for (auto &view : m_views) {
            QVERIFY(waitForClient(view->page(), 20000));
        }
        // The failed-load retry runs every 5 s: each account is back within
        // one retry and its load (the allowance is for a loaded machine).
        qInfo("every account back %lld ms after the server", back.elapsed());
        QVERIFY2(back.elapsed() < 5000 + 5000, qPrintable(QString::number(back.elapsed())));
        QVERIFY(!messageBoxShown());
    }

    void cleanupTestCase() { closeAccounts(m_views); }
};

TAVELO_WEBENGINE_TEST_MAIN(TestClientUnreachable)
#include "TestClientUnreachable.moc"
