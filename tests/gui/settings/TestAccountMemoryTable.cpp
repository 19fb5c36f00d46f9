#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/AccountStates.h"
#include "accounts/IdleSuspension.h"
#include "accounts/ProcessMemory.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/settings/AccountMemoryTable.h"
#include "gui/settings/PagePerformance.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "ui_Settings.h"
#include "webengine/WebView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <memory>

using namespace WebEngineTest;

// The Performance page's table of accounts in the real window with two
// accounts on the fake client: names, states and their renderers' memory as
// measured, one account put to sleep from the table and woken again.
class TestAccountMemoryTable : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;

    AccountMemoryTable *openTable()
    {
        if (m_window->app_settings)
            m_window->close_settings();
        auto *page = WindowFixture::openPage<PagePerformance>(m_window.get(),
                                                              QStringLiteral("btn_page_performance"));
        return page ? page->accounts_table : nullptr;
    }

    static QString cell(AccountMemoryTable *table, int row, int column)
    {
        const QTableWidgetItem *item = table->table->item(row, column);
        return item ? item->text() : QString();
    }

    // What the table shows once a measurement taken from now arrived.
    static bool measured(AccountMemoryTable *table)
    {
        QSignalSpy refreshed(table, &AccountMemoryTable::refreshed);
        table->refresh();
        return refreshed.wait(10000);
    }

    // "123 MB" gives 123.
    static double megabytes(const QString &text) { return QLocale().toDouble(text.section(u' ', 0, 0)); }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user(QStringLiteral("Work")));
        QVERIFY(User::create_new_user(QStringLiteral("Family")));
        m_window = WindowFixture::open(WindowFixture::Options().size(1000, 700));
        QVERIFY(m_window);
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void eachAccountWithItsStateAndMemory()
    {
        AccountMemoryTable *table = openTable();
        QVERIFY(table);
        QVERIFY(table->isVisible());
        QVERIFY(table->refreshing());
        QVERIFY(measured(table));
        QCOMPARE(table->table->rowCount(), 2);
        QCOMPARE(cell(table, 0, AccountMemoryTable::NameColumn), QStringLiteral("Work"));
        QCOMPARE(cell(table, 1, AccountMemoryTable::NameColumn), QStringLiteral("Family"));
        QCOMPARE(cell(table, 0, AccountMemoryTable::StateColumn), QStringLiteral("Awake, on screen"));
        QCOMPARE(cell(table, 1, AccountMemoryTable::StateColumn), QStringLiteral("Awake"));

        // Each renderer as the system counts it, the whole program more
        // than both together.
        double renderers = 0;
        for (int row = 0; row < 2; ++row) {
            const QString text = cell(table, row, AccountMemoryTable::MemoryColumn);
            QVERIFY2(text.endsWith(QStringLiteral(" MB")), qPrintable(text));
            const double mb = megabytes(text);
            const qint64 pid = m_window->browser->web_views().at(row)->renderer_pid();
            QVERIFY(pid > 0);
            QVERIFY2(qAbs(mb - ProcessMemory::pss_kib(pid) / 1024.0) < 20, qPrintable(text));
            renderers += mb;
        }
        const QString total = table->total_label->text();
        QVERIFY2(total.startsWith(QStringLiteral("Tavelo in all: ")), qPrintable(total));
        QVERIFY2(megabytes(total.section(QStringLiteral(": "), 1)) > renderers, qPrintable(total));

        // The account on screen cannot be put to sleep, the other can.
        QVERIFY(!table->action_button(0)->isEnabled());
        QCOMPARE(table->action_button(0)->toolTip(), QStringLiteral("The account on screen stays awake."));
        QVERIFY(table->action_button(1)->isEnabled());
        QCOMPARE(table->action_button(1)->text(), QStringLiteral("Sleep now"));
        QCOMPARE(table->action_button(1)->accessibleName(), QStringLiteral("Put Family to sleep now"));
    }

    void oneAccountPutToSleepAndWoken()
    {
        // Never by itself: only the table puts it to sleep.
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 0);
        AccountMemoryTable *table = openTable();
        QVERIFY(table && measured(table));
        Browser *browser = m_window->browser;
        WebView *family = browser->web_views().at(1);
        const QString id = family->user->id();

        table->action_button(1)->click();
        QCOMPARE(browser->suspension->state(id), IdleSuspension::State::Asleep);
        QVERIFY(family->is_suspended());
        QCOMPARE(cell(table, 1, AccountMemoryTable::StateColumn), QStringLiteral("Asleep"));
        QCOMPARE(cell(table, 1, AccountMemoryTable::MemoryColumn), QStringLiteral("Not running"));
        QCOMPARE(table->action_button(1)->text(), QStringLiteral("Wake"));
        QVERIFY(browser->button_for(family->user)->asleep());
        QVERIFY(table->status_label->isHidden());
        // The account set to never sleep stays asleep through its next
        // look: the user asked for it.
        browser->suspension->check();
        QCOMPARE(browser->suspension->state(id), IdleSuspension::State::Asleep);
        QVERIFY(measured(table));
        QCOMPARE(cell(table, 0, AccountMemoryTable::StateColumn), QStringLiteral("Awake, on screen"));

        table->action_button(1)->click();
        QCOMPARE(browser->suspension->state(id), IdleSuspension::State::Awake);
        QVERIFY(!family->is_suspended());
        QVERIFY(waitForClient(family->page()));
        QVERIFY(!browser->button_for(family->user)->asleep());
        QTRY_VERIFY_WITH_TIMEOUT(
            measured(table) && cell(table, 1, AccountMemoryTable::MemoryColumn).endsWith(u" MB"), 20000);
        QCOMPARE(cell(table, 1, AccountMemoryTable::StateColumn), QStringLiteral("Awake"));
        QCOMPARE(table->action_button(1)->text(), QStringLiteral("Sleep now"));
    }

    // In a call an account stays awake, and the table says why.
    void sleepIsRefusedDuringACall()
    {
        AccountMemoryTable *table = openTable();
        QVERIFY(table && measured(table));
        WebView *family = m_window->browser->web_views().at(1);
        const QString id = family->user->id();
        QObject call_window;
        AccountStates::instance()->report_call_window(id, &call_window, true);
        table->action_button(1)->click();
        QCOMPARE(m_window->browser->suspension->state(id), IdleSuspension::State::Awake);
        QVERIFY(!table->status_label->isHidden());
        QCOMPARE(table->status_label->text(), QStringLiteral("Family is in a call and stays awake until it ends."));
        AccountStates::instance()->report_call_window(id, &call_window, false);
        table->action_button(1)->click();
        QCOMPARE(m_window->browser->suspension->state(id), IdleSuspension::State::Asleep);
        table->action_button(1)->click();
        QVERIFY(waitForClient(family->page()));
    }

    void onlyWhileOnScreen()
    {
        AccountMemoryTable *table = openTable();
        QVERIFY(table->refreshing());
        m_window->app_settings->ui->btn_page_general->click();
        QVERIFY(!table->isVisible());
        QVERIFY(!table->refreshing());
        m_window->app_settings->ui->btn_page_performance->click();
        QVERIFY(table->refreshing());
        m_window->close_settings();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestAccountMemoryTable)
#include "TestAccountMemoryTable.moc"
