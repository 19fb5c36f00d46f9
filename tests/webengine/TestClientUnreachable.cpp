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
        // one does; every account then meets the dead server. Each failed
        // load is kept with the time it ended, for as long as `listener` is.
        QElapsedTimer down;
        down.start();
        std::vector<std::vector<qint64>> failures(m_views.size());
        QObject listener;
        for (size_t i = 0; i < m_views.size(); ++i) {
            connect(m_views[i]->page(), &QWebEnginePage::loadFinished, &listener,
                    [&failures, &down, i](bool ok) {
                        if (!ok)
                            failures[i].push_back(down.elapsed());
                    });
            m_views[i]->page()->triggerAction(QWebEnginePage::Reload);
        }
        // The server stays away until every account has met it four times,
        // the program trying again by itself and showing nothing of its own.
        const auto triedFourTimes = [&failures] {
            return std::all_of(failures.begin(), failures.end(),
                               [](const std::vector<qint64> &ends) { return ends.size() >= 4; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(triedFourTimes() || messageBoxShown(), 40000);
        QVERIFY(!messageBoxShown());
        // A retry 5 s after each failure (the failure is told a moment after
        // the retry's timer starts, so a gap may be a little shorter), and
        // well short of one every 10 s.
        for (const std::vector<qint64> &ends : failures) {
            for (size_t i = 1; i < 4; ++i) {
                const qint64 gap = ends[i] - ends[i - 1];
                QVERIFY2(gap >= 4000 && gap < 9500, qPrintable(QString::number(gap)));
            }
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
