#include "DialogAnswerer.h"
#include "LockPassword.h"
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/window/LockScreen.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "ui_MainWindow.h"
#include "webengine/WebView.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <algorithm>
#include <climits>
#include <memory>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

namespace {
const QString PASSWORD = QStringLiteral("s3cret lock");
// Put into the first account's page: a chat line and a draft being typed.
const QString CHAT_LINE = QStringLiteral("Meet me at gate 41");
const QString DRAFT = QStringLiteral("my draft reply 93");
const QString NEW_ACCOUNT = QStringLiteral("New account");
const QString NEW_CHAT_BY_NUMBER = QStringLiteral("New conversation by the phone number");
const QString BARRIER = QStringLiteral("Barrier");
const QString PATH_PREFIX = QStringLiteral("/org/a11y/atspi/accessible/");
// The toolkit numbers its accessible objects from here up.
constexpr QAccessible::Id FIRST_ID = QAccessible::Id(INT_MAX) + 1;
} // namespace

// What a client of the desktop's accessibility bus reaches of the program
// while it is locked when it does not walk the tree but asks for objects by
// their paths: nothing of the accounts' pages or of the widgets behind the
// lock screen, only the lock screen; all of it again after the unlock.
class TestLockedAccessibility : public QObject
{
    Q_OBJECT

private:
    QProcess m_accessibilityBus;
    std::unique_ptr<MainWindow> m_window;
    QList<WebView *> m_views;
    AppLock *m_lock = AppLock::instance();
    // A button of the test's own window, pressed through the bus after the
    // ones that must not act: its click comes after theirs would have.
    std::unique_ptr<QWidget> m_barrierWindow;
    QPushButton *m_barrier = nullptr;
    int m_barrierClicks = 0;

    struct Answer
    {
        QString path;
        QString role;
        QString name;
        QString text;
    };
    struct Probe
    {
        QList<Answer> answers;
        QStringList pressed;
        bool ran = false;
    };

    // The number of the newest accessible object: the probe asks up to it.
    static QAccessible::Id newestId()
    {
        QWidget fresh;
        return QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&fresh));
    }

    Probe probe(QStringList targets, const QStringList &press = {})
    {
        QStringList arguments {QCoreApplication::applicationName()};
        arguments << targets;
        for (const QString &name : press)
            arguments << QStringLiteral("press") << name;
        QProcess client;
        client.start(QStringLiteral(TAVELO_ATSPI_PROBE), arguments);
        Probe result;
        // The program answers the client from its event loop, which waiting runs.
        if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 240000)) {
            client.kill();
            client.waitForFinished();
            return result;
        }
        result.ran = client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
        if (!result.ran)
            qWarning().noquote() << "probe:" << client.readAllStandardError();
        const QStringList lines = QString::fromUtf8(client.readAllStandardOutput()).split(u'\n');
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 3 && fields.at(0) == u"pressed")
                result.pressed << fields.at(2);
            else if (fields.size() == 4)
                result.answers << Answer {fields.at(0), fields.at(1), fields.at(2), fields.at(3)};
        }
        return result;
    }

    // Every object path the toolkit has numbered so far.
    Probe probeAll(const QStringList &press = {})
    {
        return probe({QString::number(FIRST_ID), QString::number(newestId())}, press);
    }

    static bool holdsPageText(const Answer &answer)
    {
        for (const QString &secret : {CHAT_LINE, DRAFT}) {
            if (answer.name.contains(secret) || answer.text.contains(secret))
                return true;
        }
        return false;
    }

    // The object behind an answer belongs to the hidden accounts' side: a
    // page's node or a widget inside the account container (which itself
    // stays, empty while locked).
    bool behindTheLock(const Answer &answer) const
    {
        const QAccessible::Id id = answer.path.mid(PATH_PREFIX.size()).toUInt();
        QAccessibleInterface *iface = QAccessible::accessibleInterface(id);
        QObject *inside = iface ? iface->object() : nullptr;
        for (QObject *object = inside ? inside->parent() : nullptr; object; object = object->parent()) {
            if (object == m_window->browser)
                return true;
        }
        return false;
    }

    QStringList describe(const QList<Answer> &answers) const
    {
        QStringList lines;
        for (const Answer &answer : answers)
            lines << answer.role + u" '" + answer.name + u"' '" + answer.text.left(40) + u'\'';
        return lines;
    }

    bool unlock()
    {
        LockScreen *screen = m_window->lock_screen;
        if (!QTest::qWaitFor([&] { return screen->password->isEnabled(); }, 10000))
            return false;
        screen->password->setFocus();
        QTest::keyClicks(screen->password, PASSWORD);
        QTest::keyClick(screen->password, Qt::Key_Return);
        return QTest::qWaitFor([this] { return !m_lock->is_locked(); }, 10000);
    }

    // The page's text, as a screen reader walking the tree reads it.
    bool walkReadsThePage()
    {
        QProcess walk;
        walk.start(QStringLiteral(TAVELO_ATSPI_WALK), {QStringLiteral("20000")});
        if (!QTest::qWaitFor([&] { return walk.state() == QProcess::NotRunning; }, 120000)) {
            walk.kill();
            walk.waitForFinished();
            return false;
        }
        return QString::fromUtf8(walk.readAllStandardOutput()).contains(CHAT_LINE);
    }

    bool fillPages()
    {
        for (WebView *view : std::as_const(m_views)) {
            if (!waitForClient(view->page()))
                return false;
        }
        const QVariant done = js(m_views.at(0)->page(),
                                 QStringLiteral("var line = document.createElement('p');"
                                                "line.textContent = %1;"
                                                "document.querySelector('main').appendChild(line);"
                                                "var draft = document.createElement('textarea');"
                                                "draft.setAttribute('aria-label', 'Type a message');"
                                                "document.querySelector('main').appendChild(draft);"
                                                "draft.focus(); draft.value = %2; true")
                                     .arg(u'"' + CHAT_LINE + u'"', u'"' + DRAFT + u'"'));
        return done.toBool();
    }

    bool openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->load_settings();
        m_window->resize(1000, 700);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        m_views = m_window->browser->web_views();
        return m_views.size() == 2;
    }

    void closeWindow()
    {
        if (!m_window)
            return;
        WindowFixture::close(m_window);
        m_views.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Nothing that answered holds page text or lives in the account container,
    // whether or not a client read the pages before the lock (the engine then
    // keeps their nodes).
    void verifyNothingBehindTheLock(const Probe &probe) const
    {
        QList<Answer> text;
        std::copy_if(probe.answers.cbegin(), probe.answers.cend(), std::back_inserter(text),
                     &TestLockedAccessibility::holdsPageText);
        QVERIFY2(text.isEmpty(), qPrintable(describe(text).join(u'\n')));
        QList<Answer> widgets;
        QList<Answer> pageNodes;
        for (const Answer &answer : probe.answers) {
            if (!behindTheLock(answer))
                continue;
            const QAccessible::Id id = answer.path.mid(PATH_PREFIX.size()).toUInt();
            QObject *object = QAccessible::accessibleInterface(id)->object();
            (object->isWidgetType() || qobject_cast<QAction *>(object) ? widgets : pageNodes) << answer;
        }
        QVERIFY2(widgets.isEmpty(), qPrintable(describe(widgets).join(u'\n')));
        QVERIFY2(pageNodes.isEmpty(), qPrintable(describe(pageNodes).join(u'\n')));
    }

    // The paths a client would have kept before the lock: the page nodes
    // that held the text and every widget of the account container.
    QStringList keptPaths(const Probe &unlocked) const
    {
        QStringList paths;
        for (const Answer &answer : unlocked.answers) {
            if (holdsPageText(answer) || behindTheLock(answer))
                paths << answer.path;
        }
        return paths;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startAccessibilityBus(m_accessibilityBus));
        QApplication::setQuitOnLastWindowClosed(false);
        startFakeClient(this);
        TestSupport::completeOnboarding();
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());

        QVERIFY(TestSupport::set_lock_password(PASSWORD));

        m_barrierWindow = std::make_unique<QWidget>();
        m_barrier = new QPushButton(BARRIER, m_barrierWindow.get());
        connect(m_barrier, &QPushButton::clicked, this, [this] { ++m_barrierClicks; });
        m_barrierWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_barrierWindow.get()));
        QAccessible::queryAccessibleInterface(m_barrier);

        QVERIFY(openWindow());
        QVERIFY(fillPages());
    }

    void cleanupTestCase()
    {
        closeWindow();
        m_barrierWindow.reset();
        m_accessibilityBus.terminate();
        m_accessibilityBus.waitForFinished();
    }

    void init()
    {
        if (m_lock->is_locked())
            QVERIFY(unlock());
    }

    // Locked, neither a client asking path after path nor one that kept the
    // paths from before reads a page or a hidden widget, and pressing the
    // hidden buttons does nothing; the lock screen stays readable. After the
    // unlock all of it answers again.
    void lockedObjectsAnswerNothing()
    {
        // The way in is there first: the page's text and the buttons.
        Probe before;
        QTRY_VERIFY_WITH_TIMEOUT((before = probeAll()).ran
                                     && std::any_of(before.answers.cbegin(), before.answers.cend(),
                                                    &TestLockedAccessibility::holdsPageText),
                                 120000);
        QVERIFY(std::any_of(before.answers.cbegin(), before.answers.cend(),
                            [](const Answer &answer) { return answer.text.contains(DRAFT); }));
        QVERIFY(std::any_of(before.answers.cbegin(), before.answers.cend(),
                            [](const Answer &answer) { return answer.name == NEW_ACCOUNT; }));
        const QStringList kept = keptPaths(before);
        const qsizetype accounts = m_window->browser->page_buttons.size();

        m_lock->lock();
        QVERIFY(m_lock->is_locked());
        // A name that changes behind the lock (an unread count on an
        // account's button) makes the toolkit announce the object.
        js(m_views.at(1)->page(), QStringLiteral("fixtureSetUnread(4); true"));
        QTRY_VERIFY(m_window->browser->page_buttons.last()->accessibleName().contains(u'4'));

        // A prompt the page would put up is closed again, and counted.
        const std::shared_ptr<bool> prompted
            = DialogAnswerer::next<QDialog>([](QDialog *dialog) { dialog->reject(); }, 120000);
        const Probe locked = probeAll({NEW_ACCOUNT, NEW_CHAT_BY_NUMBER, BARRIER});
        QVERIFY(locked.ran);
        verifyNothingBehindTheLock(locked);
        if (QTest::currentTestFailed())
            return;
        // The lock screen is still there for the user who needs it.
        QVERIFY(std::any_of(locked.answers.cbegin(), locked.answers.cend(),
                            [](const Answer &answer) { return answer.name == u"Password"; }));
        QCOMPARE(locked.pressed, QStringList {BARRIER});
        QTRY_COMPARE(m_barrierClicks, 1);
        QCOMPARE(m_window->browser->page_buttons.size(), accounts);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        QVERIFY(!*prompted);

        const Probe keptWhileLocked = probe(QStringList {QStringLiteral("paths")} + kept, {NEW_ACCOUNT});
        QVERIFY(keptWhileLocked.ran);
        verifyNothingBehindTheLock(keptWhileLocked);
        QVERIFY(keptWhileLocked.pressed.isEmpty());

        QVERIFY(unlock());
        Probe after;
        QTRY_VERIFY_WITH_TIMEOUT(
            (after = probeAll()).ran
                && std::any_of(after.answers.cbegin(), after.answers.cend(),
                               [](const Answer &answer) { return answer.text.contains(DRAFT); }),
            120000);
        QVERIFY(std::any_of(after.answers.cbegin(), after.answers.cend(),
                            [](const Answer &answer) { return answer.name == NEW_ACCOUNT; }));
        QTRY_VERIFY_WITH_TIMEOUT(walkReadsThePage(), 120000);
        js(m_views.at(1)->page(), QStringLiteral("fixtureSetUnread(0); true"));
    }

    // Pressed through the bus, a hidden button acts again once unlocked.
    void unlockedButtonsActAgain()
    {
        const qsizetype accounts = m_window->browser->page_buttons.size();
        m_lock->lock();
        m_barrierClicks = 0;
        QVERIFY(probeAll({NEW_ACCOUNT, BARRIER}).ran);
        QTRY_COMPARE(m_barrierClicks, 1);
        QCOMPARE(m_window->browser->page_buttons.size(), accounts);
        QVERIFY(unlock());

        // As a screen reader does after the unlock: it reads the window
        // again, and presses what it found.
        QTRY_VERIFY_WITH_TIMEOUT(walkReadsThePage(), 120000);
        const Probe pressed = probeAll({NEW_ACCOUNT});
        QVERIFY(pressed.pressed.contains(NEW_ACCOUNT));
        QTRY_VERIFY(m_window->browser->page_buttons.size() > accounts);
    }

    // Locked from the start, before the pages were made: the same.
    void lockedAtStart()
    {
        closeWindow();
        m_lock->set_lock_at_start(true);
        AppLock::start();
        QVERIFY(m_lock->is_locked());
        m_window = std::make_unique<MainWindow>();
        m_window->load_settings();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_views = m_window->browser->web_views();
        QVERIFY(m_views.size() >= 2);
        for (WebView *view : std::as_const(m_views))
            QVERIFY(waitForClient(view->page()));
        QVERIFY(fillPages());

        const Probe locked = probeAll();
        QVERIFY(locked.ran);
        verifyNothingBehindTheLock(locked);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(unlock());
        m_lock->set_lock_at_start(false);
        Probe after;
        QTRY_VERIFY_WITH_TIMEOUT((after = probeAll()).ran
                                     && std::any_of(after.answers.cbegin(), after.answers.cend(),
                                                    &TestLockedAccessibility::holdsPageText),
                                 120000);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestLockedAccessibility)
#include "TestLockedAccessibility.moc"
