#include "WebEngineTest.h"

#include "compat/engine/DesktopMedia.h"
#include "gui/calls/ScreenPicker.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWebEngineDesktopMediaRequest>
#include <QWebEnginePage>
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

using namespace WebEngineTest;

namespace {

const QString PICKER_TITLE = QStringLiteral("Share your screen — Account 1");
// A window of the desktop's besides the program's, as another program's
// would be; its title is outside text that looks like markup.
const QString OTHER_WINDOW_TITLE = QStringLiteral("Notes <b>for</b> the call");
const int OTHER_WINDOW_WIDTH = 300;
const QString CLOSING_WINDOW_TITLE = QStringLiteral("Closing soon");

// What the page's request fails with when the user declines: the engine's
// own words, which changed with its Chromium (NotAllowedError on Qt 6.8,
// AbortError on 6.11, both "Invalid state").
const QStringList DECLINED_ERRORS = {QStringLiteral("NotAllowedError"), QStringLiteral("AbortError")};

QString accessible_name(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QStringList texts(const QListWidget *list)
{
    QStringList shown;
    for (int row = 0; row < list->count(); ++row)
        shown << list->item(row)->text();
    return shown;
}

QStringList names(const QAbstractItemModel *model)
{
    QStringList listed;
    for (int row = 0; model && row < model->rowCount(); ++row)
        listed << model->index(row, 0).data(Qt::DisplayRole).toString();
    return listed;
}

bool is_declined(const QVariantMap &result)
{
    return result.value(QStringLiteral("state")).toString() == u"rejected"
        && DECLINED_ERRORS.contains(result.value(QStringLiteral("name")).toString());
}

QByteArray described(const QVariantMap &result)
{
    QStringList fields;
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        fields << it.key() + u'=' + it.value().toString();
    return fields.join(u' ').toUtf8();
}

} // namespace

// The picker a call's screen sharing opens, for a real page on loopback that
// asks for the screen from a click, as a call does: what it lists, and what
// the page gets for each answer. The engine lists only windows a window
// manager looks after (it reads their WM_STATE), so the desktop has one.
class TestScreenPicker : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<QWidget> m_other_window;
    // The program's window the picker comes up over; the page lives apart.
    std::unique_ptr<QWidget> m_main_window;
    std::unique_ptr<QWebEngineView> m_view;
    bool m_grant = true;
    // What the program's handler does with a choice instead of asking.
    QString m_handler_answer;
    // "choice" (the program handed one) and the permissions asked, as they came.
    QStringList m_events;
    // The engine's own lists of the last request, as they change.
    QPointer<QAbstractItemModel> m_screens_model;
    QPointer<QAbstractItemModel> m_windows_model;

    QWebEnginePage *page() const { return m_view->page(); }

    ScreenPicker *shown_picker() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *picker = qobject_cast<ScreenPicker *>(widget);
            if (picker && picker->isVisible())
                return picker;
        }
        return nullptr;
    }

    QVariantMap share_state() { return js(page(), QStringLiteral("window.__share")).toMap(); }

    // What the page's request came to, once it came to something (the click
    // reaches the page a moment after it is sent).
    QVariantMap answer_of_page()
    {
        QString state;
        TAVELO_WAIT_UNTIL((state = share_state().value(QStringLiteral("state")).toString(),
                           state == u"resolved" || state == u"rejected"),
                          20000);
        return share_state();
    }

    // The page's button clicked and the picker up, or null.
    ScreenPicker *ask_to_share()
    {
        if (!clickElement(m_view.get(), QStringLiteral("share")))
            return nullptr;
        TAVELO_WAIT_UNTIL(shown_picker(), 20000);
        return shown_picker();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(compat::DesktopMedia::supported());
        m_server = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/sharing"), this);
        QVERIFY(m_server->start());
        m_profile = new QWebEngineProfile(this);
        m_other_window = std::make_unique<QWidget>();
        m_other_window->setWindowTitle(OTHER_WINDOW_TITLE);
        m_other_window->resize(OTHER_WINDOW_WIDTH, 200);
        m_other_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_other_window.get()));
        m_main_window = std::make_unique<QWidget>();
        m_main_window->setWindowTitle(QStringLiteral("Tavelo"));
        m_main_window->resize(500, 400);
        m_main_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main_window.get()));
    }

    void init()
    {
        m_grant = true;
        m_handler_answer.clear();
        m_events.clear();
        m_view = std::make_unique<QWebEngineView>();
        m_view->setWindowTitle(QStringLiteral("The calling page"));
        auto *web_page = new QWebEnginePage(m_profile, m_view.get());
        m_view->setPage(web_page);
        web_page->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
        connect(web_page, &QWebEnginePage::permissionRequested, this,
                [this](QWebEnginePermission permission) {
                    m_events << QString::fromLatin1(
                        QMetaEnum::fromType<QWebEnginePermission::PermissionType>().valueToKey(
                            int(permission.permissionType())));
                    if (m_grant)
                        permission.grant();
                    else
                        permission.deny();
                });
        connect(web_page, &QWebEnginePage::desktopMediaRequested, this,
                [this](const QWebEngineDesktopMediaRequest &request) {
                    m_screens_model = request.screensModel();
                    m_windows_model = request.windowsModel();
                });
        compat::DesktopMedia::connect(web_page, [this](compat::DesktopMediaChoice choice) {
            m_events << QStringLiteral("choice");
            if (m_handler_answer == u"screen")
                choice.choose_screen(0);
            else if (m_handler_answer == u"cancel")
                choice.cancel();
            else if (m_handler_answer.isEmpty())
                ScreenPicker::ask(m_main_window.get(), PICKER_TITLE, std::move(choice));
        });
        m_view->resize(400, 300);
        m_view->show();
        m_view->load(m_server->url());
        QVERIFY(waitForClient(page()));
    }

    void cleanup()
    {
        // A test that failed half-way leaves its picker up.
        delete shown_picker();
        m_view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        m_main_window.reset();
        m_other_window.reset();
    }

    void listsTheScreensAndWindowsByName()
    {
        ScreenPicker *picker = ask_to_share();
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), PICKER_TITLE);
        // The engine's names, as the engine lists them when it asks.
        QVERIFY(picker->screen_list->count() >= 1);
        QCOMPARE(texts(picker->screen_list), names(m_screens_model));
        QCOMPARE(texts(picker->window_list), names(m_windows_model));
        for (const QString &name : texts(picker->screen_list))
            QVERIFY2(!name.trimmed().isEmpty(), "a screen without a name");
        const QStringList windows = texts(picker->window_list);
        QVERIFY2(windows.contains(OTHER_WINDOW_TITLE), qPrintable(windows.join(u'|')));
        QCOMPARE(accessible_name(picker->screen_list), QStringLiteral("Screens"));
        QCOMPARE(accessible_name(picker->window_list), QStringLiteral("Windows"));
        // Nothing asked of the page's permissions before the user has chosen.
        QCOMPARE(m_events, QStringList {QStringLiteral("choice")});

        // Share waits for a choice, and one source is chosen at a time.
        QVERIFY(!picker->btn_share->isEnabled());
        picker->screen_list->setCurrentRow(0);
        QVERIFY(picker->btn_share->isEnabled());
        picker->window_list->setCurrentRow(int(windows.indexOf(OTHER_WINDOW_TITLE)));
        QVERIFY(picker->screen_list->selectedItems().isEmpty());
        QVERIFY(picker->btn_share->isEnabled());

        picker->reject();
        const QVariantMap result = answer_of_page();
        QVERIFY2(is_declined(result), described(result));
    }

    void answersThePage_data()
    {
        QTest::addColumn<QString>("answer");
        // The kind of source the page's track shows, empty for a declined
        // request.
        QTest::addColumn<QString>("surface");
        QTest::newRow("a screen clicked and shared") << QStringLiteral("screen") << QStringLiteral("monitor");
        QTest::newRow("a window chosen with the keyboard")
            << QStringLiteral("window") << QStringLiteral("window");
        QTest::newRow("cancelled") << QStringLiteral("cancel") << QString();
        QTest::newRow("closed with Escape") << QStringLiteral("escape") << QString();
        QTest::newRow("gone unanswered") << QStringLiteral("delete") << QString();
    }

    void answersThePage()
    {
        QFETCH(QString, answer);
        QFETCH(QString, surface);
        ScreenPicker *picker = ask_to_share();
        QVERIFY(picker);
        QVERIFY(QTest::qWaitForWindowActive(picker));
        QPointer<ScreenPicker> watched(picker);
        if (answer == u"screen") {
            QTest::mouseClick(picker->screen_list->viewport(), Qt::LeftButton, {},
                              picker->screen_list->visualItemRect(picker->screen_list->item(0)).center());
            QTest::mouseClick(picker->btn_share, Qt::LeftButton);
        } else if (answer == u"window") {
            const int row = int(texts(picker->window_list).indexOf(OTHER_WINDOW_TITLE));
            QVERIFY(row >= 0);
            // From the screens, where the picker starts, to the windows; then
            // down the list to the window and Enter.
            QCOMPARE(QApplication::focusWidget(), picker->screen_list);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), picker->window_list);
            QTest::keyClick(picker->window_list, Qt::Key_Home);
            for (int step = 0; step < row; ++step)
                QTest::keyClick(picker->window_list, Qt::Key_Down);
            QVERIFY(picker->btn_share->isEnabled());
            QTest::keyClick(picker->window_list, Qt::Key_Return);
        } else if (answer == u"cancel") {
            auto *buttons = picker->findChild<QDialogButtonBox *>(QStringLiteral("buttons"));
            QVERIFY(buttons);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        } else if (answer == u"escape") {
            QTest::keyClick(picker, Qt::Key_Escape);
        } else {
            delete picker;
        }
        QTRY_VERIFY(!watched || !watched->isVisible());
        const QVariantMap result = answer_of_page();
        if (surface.isEmpty()) {
            QVERIFY2(is_declined(result), described(result));
            return;
        }
        QCOMPARE(result.value(QStringLiteral("state")).toString(), QStringLiteral("resolved"));
        QCOMPARE(result.value(QStringLiteral("kind")).toString(), QStringLiteral("video"));
        QCOMPARE(result.value(QStringLiteral("live")).toString(), QStringLiteral("live"));
        QCOMPARE(result.value(QStringLiteral("surface")).toString(), surface);
        // The source chosen, not merely some source.
        const int width
            = surface == u"window" ? OTHER_WINDOW_WIDTH : QGuiApplication::primaryScreen()->size().width();
        QCOMPARE(result.value(QStringLiteral("width")).toInt(), width);
        QCOMPARE(m_events, (QStringList {QStringLiteral("choice"), QStringLiteral("DesktopVideoCapture")}));
    }

    void theChosenScreenStillNeedsThePermission()
    {
        // The engine asks for the page's permission once the user has chosen,
        // not before: a denial refuses the chosen screen.
        m_grant = false;
        ScreenPicker *picker = ask_to_share();
        QVERIFY(picker);
        QCOMPARE(m_events, QStringList {QStringLiteral("choice")});
        picker->screen_list->setCurrentRow(0);
        QTest::mouseClick(picker->btn_share, Qt::LeftButton);
        const QVariantMap result = answer_of_page();
        QVERIFY2(is_declined(result), described(result));
        QCOMPARE(m_events, (QStringList {QStringLiteral("choice"), QStringLiteral("DesktopVideoCapture")}));
    }

    void aChoiceFollowsItsWindow_data()
    {
        QTest::addColumn<bool>("closed_one");
        QTest::newRow("the window that closed") << true;
        QTest::newRow("a window listed after it") << false;
    }

    void aChoiceFollowsItsWindow()
    {
        // The engine's lists follow the desktop while the user chooses: a
        // window that closes takes its row away and moves those after it.
        QFETCH(bool, closed_one);
        auto closing = std::make_unique<QWidget>();
        closing->setWindowTitle(CLOSING_WINDOW_TITLE);
        closing->resize(350, 250);
        closing->show();
        QVERIFY(QTest::qWaitForWindowExposed(closing.get()));
        ScreenPicker *picker = ask_to_share();
        QVERIFY(picker);
        const QStringList windows = texts(picker->window_list);
        const int closing_row = int(windows.indexOf(CLOSING_WINDOW_TITLE));
        const int other_row = int(windows.indexOf(OTHER_WINDOW_TITLE));
        QVERIFY2(closing_row >= 0 && closing_row < other_row, qPrintable(windows.join(u'|')));
        QVERIFY(m_windows_model);
        const int listed = m_windows_model->rowCount();
        closing.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_windows_model ? m_windows_model->rowCount() : -1, listed - 1, 20000);

        picker->window_list->setCurrentRow(closed_one ? closing_row : other_row);
        QTest::mouseClick(picker->btn_share, Qt::LeftButton);
        const QVariantMap result = answer_of_page();
        if (closed_one) {
            // Never another window in its place.
            QVERIFY2(is_declined(result), described(result));
        } else {
            QCOMPARE(result.value(QStringLiteral("state")).toString(), QStringLiteral("resolved"));
            QCOMPARE(result.value(QStringLiteral("surface")).toString(), QStringLiteral("window"));
            QCOMPARE(result.value(QStringLiteral("width")).toInt(), OTHER_WINDOW_WIDTH);
        }
    }

    void theHandlerMayAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state");
        QTest::newRow("the first screen") << QStringLiteral("screen") << QStringLiteral("resolved");
        QTest::newRow("declined") << QStringLiteral("cancel") << QStringLiteral("rejected");
        // The engine alone would share the primary screen.
        QTest::newRow("dropped unanswered") << QStringLiteral("drop") << QStringLiteral("rejected");
    }

    void theHandlerMayAnswerAtOnce()
    {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        m_handler_answer = answer;
        QVERIFY(clickElement(m_view.get(), QStringLiteral("share")));
        const QVariantMap result = answer_of_page();
        QCOMPARE(m_events.value(0), QStringLiteral("choice"));
        if (state == u"rejected") {
            QVERIFY2(is_declined(result), described(result));
            return;
        }
        QCOMPARE(result.value(QStringLiteral("state")).toString(), state);
        QCOMPARE(result.value(QStringLiteral("surface")).toString(), QStringLiteral("monitor"));
    }

    void closesWhenThePageGoes()
    {
        // The engine crashes on an answer for a page that has gone; the
        // picker goes with the page and the request is declined first.
        QPointer<ScreenPicker> picker = ask_to_share();
        QVERIFY(picker);
        m_view.reset();
        QTRY_VERIFY(!picker);
        // The engine still serves another page's request afterwards.
        init();
        QVERIFY(ask_to_share());
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestScreenPicker)
#include "TestScreenPicker.moc"
