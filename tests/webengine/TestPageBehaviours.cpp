#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "environment/SetupManager.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "webengine/WebView.h"

#include <QFile>
#include <memory>

using namespace WebEngineTest;

// The Performance page's cookie and animation choices, in the real page: the
// fake client sets a cookie that should outlive the run, and shows an element
// that moves.
class TestPageBehaviours : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebView> openAccount(const UserPtr &user)
    {
        auto view = std::make_unique<WebView>(user, 1);
        view->resize(600, 400);
        view->show();
        if (!waitForClient(view->page()))
            return nullptr;
        return view;
    }

private slots:
    void initTestCase()
    {
        // The flag reaches the engine only before its first page, as at a
        // start with the choice made.
        SettingsManager::set(QStringLiteral("web/disable_animations"), true);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", SetupManager::chromium_flags().join(u' ').toUtf8());
        startFakeClient(this);
    }

    void cookiesOutliveTheRunOnlyWhenPersistent_data()
    {
        QTest::addColumn<bool>("persistent");
        QTest::newRow("persistent (default)") << true;
        QTest::newRow("for the session only") << false;
    }

    void cookiesOutliveTheRunOnlyWhenPersistent()
    {
        QFETCH(bool, persistent);
        SettingsManager::set(QStringLiteral("performance/persistent_cookies"), persistent);
        const UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        QVERIFY(user);
        auto view = openAccount(user);
        QVERIFY(view);
        js(view->page(), QStringLiteral("document.cookie = 'signed=yes; max-age=86400; path=/';"));
        QVERIFY(js(view->page(), QStringLiteral("document.cookie")).toString().contains(u"signed=yes"));
        // The engine writes its cookies in batches, and a profile made afresh
        // at once may read its store before the one that went has written
        // it (seen on a loaded machine): what the next start reads is what is
        // on disk by then, so the cookie is waited for there.
        if (persistent) {
            // Newer engines keep the store in a folder of its own.
            const QString storage = view->storage_path();
            const auto on_disk = [&storage] {
                for (const QString &store :
                     {QStringLiteral("/Cookies"), QStringLiteral("/Network/Cookies")}) {
                    QFile file(storage + store);
                    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("signed"))
                        return true;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(on_disk(), 90000);
        }
        // The next start: the account's profile made afresh.
        view->shutdown();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view = openAccount(user);
        QVERIFY(view);
        QCOMPARE(js(view->page(), QStringLiteral("document.cookie")).toString().contains(u"signed=yes"),
                 persistent);
        view->shutdown();
    }

    void animationsAreOffWhenAsked()
    {
        const UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        QVERIFY(user);
        auto view = openAccount(user);
        QVERIFY(view);
        const QString moving = QStringLiteral(
            "(function () { var e = document.createElement('div');"
            " e.style.transition = 'opacity 3s 1s'; e.style.animation = 'spin 5s infinite';"
            " document.body.appendChild(e); var s = getComputedStyle(e);"
            " return [s.transitionDuration, s.transitionDelay, s.animationDuration].join(' '); })()");
        QCOMPARE(js(view->page(), moving).toString(), QStringLiteral("0s 0s 0s"));
        QVERIFY(js(view->page(), QStringLiteral("matchMedia('(prefers-reduced-motion: reduce)').matches"))
                    .toBool());
        view->shutdown();

        // Off (the default), the page moves as it says.
        SettingsManager::set(QStringLiteral("web/disable_animations"), false);
        const UserPtr other = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        QVERIFY(other);
        auto plain = openAccount(other);
        QVERIFY(plain);
        QCOMPARE(js(plain->page(), moving).toString(), QStringLiteral("3s 1s 5s"));
        plain->shutdown();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageBehaviours)
#include "TestPageBehaviours.moc"
