#include "WebEngineTest.h"

#include "webengine/WebView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <csignal>
#include <memory>
#include <vector>

using namespace WebEngineTest;

// Five accounts run while one account's renderer is killed again and again:
// that account comes back each time with its sign-in, the others never notice,
// and nothing piles up in the program.
class TestRendererCrashes : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    std::vector<std::unique_ptr<WebView>> m_views;

    static int openDescriptors()
    {
        return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System).size());
    }

    static QString marker(WebView *view)
    {
        return js(view->page(), QStringLiteral("String(window.__marker)")).toString();
    }

    static QString signIn(WebView *view)
    {
        return js(view->page(), QStringLiteral("String(window.localStorage.getItem('sign-in'))")).toString();
    }

    // Kills the renderer and waits for the account's page to be back.
    static bool crashAndRecover(WebView *view, qint64 *reloadAfter = nullptr)
    {
        const qint64 pid = view->page()->renderProcessPid();
        if (pid <= 0)
            return false;
        QSignalSpy terminated(view->page(), &QWebEnginePage::renderProcessTerminated);
        QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
        QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
        ::kill(pid_t(pid), SIGKILL);
        if (!terminated.wait(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        if (!started.wait(10000))
            return false;
        if (reloadAfter)
            *reloadAfter = clock.elapsed();
        if (!(finished.wait(20000) || !finished.isEmpty()) || !finished.last().first().toBool())
            return false;
        return waitForClient(view->page()) && view->page()->renderProcessPid() != pid;
    }

private slots:
    void initTestCase()
    {
        m_server = startFakeClient(this);
        m_views = openAccounts(5);
        QCOMPARE(m_views.size(), size_t(5));
        for (int i = 0; i < 5; ++i) {
            WebView *view = m_views.at(size_t(i)).get();
            js(view->page(), QStringLiteral("window.__marker = 'account %1'; true").arg(i));
            js(view->page(),
               QStringLiteral("window.localStorage.setItem('sign-in', 'token %1'); true").arg(i));
        }
    }

    void twentyCrashesCostTheAccountNothingAndTheOthersNothingAtAll()
    {
        WebView *target = m_views.front().get();
        QList<qint64> otherPids;
        for (size_t i = 1; i < m_views.size(); ++i)
            otherPids << m_views.at(i)->page()->renderProcessPid();

        // The first crashes warm up what the engine keeps for a renderer;
        // from then on nothing may grow with each crash.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(crashAndRecover(target), qPrintable(QStringLiteral("crash %1").arg(i + 1)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int descriptors = openDescriptors();
        const qsizetype widgets = QApplication::allWidgets().size();

        for (int i = 3; i < 20; ++i) {
            qint64 reloadAfter = 0;
            QVERIFY2(crashAndRecover(target, &reloadAfter),
                     qPrintable(QStringLiteral("crash %1").arg(i + 1)));
            // The reload waits for its timer: a crash never turns into a tight loop.
            QVERIFY2(reloadAfter >= 900, qPrintable(QString::number(reloadAfter)));
        }
        QCOMPARE(signIn(target), QStringLiteral("token 0"));
        // The reloaded page is a new document: the marker went with the old one.
        QCOMPARE(marker(target), QStringLiteral("undefined"));

        for (size_t i = 1; i < m_views.size(); ++i) {
            WebView *view = m_views.at(i).get();
            QCOMPARE(view->page()->renderProcessPid(), otherPids.at(qsizetype(i - 1)));
            QCOMPARE(marker(view), QStringLiteral("account %1").arg(i));
            QCOMPARE(signIn(view), QStringLiteral("token %1").arg(i));
        }

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        // A leak of one descriptor per crash would show 17 more.
        QVERIFY2(openDescriptors() <= descriptors + 4,
                 qPrintable(QStringLiteral("%1 -> %2").arg(descriptors).arg(openDescriptors())));
    }

    // A renderer that dies on every load: each reload still waits for the
    // timer, so the account costs a reload a second at most.
    void aRendererThatDiesOnEveryLoadIsNotReloadedInATightLoop()
    {
        WebView *target = m_views.at(1).get();
        QList<qint64> gaps;
        QElapsedTimer sinceDeath;
        // Each new renderer of the account is killed as soon as it is there.
        QTimer killer;
        killer.setInterval(10);
        connect(&killer, &QTimer::timeout, this, [target] {
            if (const qint64 pid = target->page()->renderProcessPid(); pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        });
        const QMetaObject::Connection clock
            = connect(target->page(), &QWebEnginePage::renderProcessTerminated, this,
                      [&sinceDeath] { sinceDeath.start(); });
        const QMetaObject::Connection gap
            = connect(target->page(), &QWebEnginePage::loadStarted, this, [&sinceDeath, &gaps] {
                  if (sinceDeath.isValid())
                      gaps << sinceDeath.elapsed();
              });
        killer.start();
        QTRY_VERIFY_WITH_TIMEOUT(gaps.size() >= 5, 30000);
        killer.stop();
        disconnect(clock);
        disconnect(gap);
        for (qint64 waited : std::as_const(gaps))
            QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
        // Once the renderer lives again, the account is back with its sign-in.
        QVERIFY(waitForClient(target->page()));
        QCOMPARE(signIn(target), QStringLiteral("token 1"));
    }

    // Putting an account to sleep discards its page, and the engine ends the
    // renderer itself; from Qt 6.8 on it reports that too, sometimes only
    // after the account was woken again. That is no crash: the woken account
    // loads once, and no reload follows.
    void aRendererEndedBySleepIsNoCrash()
    {
        WebView *sleeper = m_views.at(2).get();
        WebView *other = m_views.at(3).get();
        sleeper->hide();
        const qint64 pid = sleeper->page()->renderProcessPid();
        QVERIFY(pid > 0);
        QSignalSpy started(sleeper->page(), &QWebEnginePage::loadStarted);
        QVERIFY(sleeper->suspend());
        sleeper->wake();
        QVERIFY(waitForClient(sleeper->page()));
        QCOMPARE(started.size(), 1);
        // Reaped by the engine, which then tells of the end.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)), 20000);
        // The barrier: a crash of another account afterwards is reloaded after
        // the same delay, so a reload of the woken one would have come first.
        QVERIFY(crashAndRecover(other));
        QCOMPARE(started.size(), 1);
        QCOMPARE(signIn(sleeper), QStringLiteral("token 2"));
        sleeper->show();
    }

    void cleanupTestCase() { closeAccounts(m_views); }
};

TAVELO_WEBENGINE_TEST_MAIN(TestRendererCrashes)
#include "TestRendererCrashes.moc"
