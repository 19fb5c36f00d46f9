#include "gui/settings/Settings.h"

#include "core/Constants.h"
#include "gui/settings/PageAbout.h"
#include "gui/settings/PageAccount.h"
#include "gui/settings/PageAppearance.h"
#include "gui/settings/PageCustomizations.h"
#include "gui/settings/PageDebugging.h"
#include "gui/settings/PageGeneral.h"
#include "gui/settings/PageLock.h"
#include "gui/settings/PageNetwork.h"
#include "gui/settings/PageNotifications.h"
#include "gui/settings/PagePerformance.h"
#include "ui_Settings.h"

#include <QDesktopServices>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>

Settings::Settings(ApplicationWindow *application, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Settings)
{
    ui->setupUi(this);
    pages = ui->pages;
    pages->layout()->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, 0, 0);
    pages->layout()->setSpacing(0);

    _add_page(new PageGeneral, ui->btn_page_general);
    _add_page(new PageAccount, ui->btn_account);
    _add_page(new PageLock, ui->btn_page_lock);
    _add_page(new PageAppearance, ui->btn_page_appearence);
    _add_page(new PageCustomizations(application), ui->btn_page_customizations);
    auto *notifications = new PageNotifications;
    _add_page(notifications, ui->btn_page_notifications);
    _add_page(new PageNetwork, ui->btn_page_network);
    _add_page(new PagePerformance(application), ui->btn_page_performance);
    _add_page(new PageDebugging, ui->btn_page_debug);
    _add_page(new PageAbout, ui->btn_page_help);

    connect(notifications, &PageNotifications::accounts_page_requested, this,
            [this] { ui->btn_account->click(); });
    connect(ui->btn_back, &QPushButton::clicked, this, &Settings::back_requested);
    connect(ui->btn_donate, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(DONATION_PAGE_URL)); });
    connect(ui->btn_quit, &QPushButton::clicked, this, &Settings::quit_requested);

    _select_default_page();
}

Settings::~Settings()
{
    delete ui;
}

void Settings::_add_page(QWidget *page, QPushButton *button)
{
    const int index = pages->addWidget(page);
    page_buttons.insert(index, button);
    connect(button, &QPushButton::clicked, this, [this, page] { switch_to_page(page); });
}

void Settings::switch_to_page(QWidget *page)
{
    _reset_button_styles();
    // A stack is as wide as its widest page; only the shown one should count,
    // or the wide Customizations page puts a horizontal scroll bar under
    // every other page of a window at its usual size.
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *each = pages->widget(i);
        const QSizePolicy::Policy policy = each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        each->setSizePolicy(policy, policy);
    }
    pages->setCurrentWidget(page);
    pages->updateGeometry();
    if (QPushButton *button = page_buttons.value(pages->indexOf(page)))
        button->setEnabled(false);
}

void Settings::_reset_button_styles()
{
    for (QPushButton *button : std::as_const(page_buttons))
        button->setEnabled(true);
}

void Settings::_select_default_page()
{
    if (pages->count() > 0)
        switch_to_page(pages->widget(0));
}

void Settings::open_about()
{
    ui->btn_page_help->click();
}
