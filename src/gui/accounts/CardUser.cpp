#include "gui/accounts/CardUser.h"

#include "accounts/Accounts.h"
#include "accounts/DoNotDisturb.h"
#include "accounts/IdleSuspension.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/accounts/QuietHoursEditor.h"
#include "gui/accounts/SleepChoices.h"
#include "gui/accounts/SoundChooser.h"
#include "gui/calls/MediaAnswersEditor.h"
#include "gui/dialogs/AlertManager.h"
#include "resources/UserIcon.h"
#include "ui_CardUser.h"
#include "webengine/AccountProfile.h"
#include "webengine/WebView.h"

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

CardUser::CardUser(const UserPtr &user_, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CardUser)
    , user(user_)
{
    ui->setupUi(this);
    _setup_ui();
    _setup_signals();
    _load_data();
    _update_user_icon();
}

CardUser::~CardUser()
{
    delete ui;
}

QStringList CardUser::user_agent_names()
{
    QStringList names;
    for (const auto &[name, text] : AccountProfile::USER_AGENTS)
        names << name;
    return names;
}

QString CardUser::notification_key(const UserPtr &user)
{
    return SettingsKeys::account_notification(user->id());
}

QString CardUser::user_agent_key(const UserPtr &user)
{
    return SettingsKeys::account_user_agent(user->id());
}

void CardUser::_setup_ui()
{
    // The form cannot name a member after a C++ keyword; the widget's own
    // name is the one the style sheet and the tests know.
    ui->delete_->setObjectName(QStringLiteral("delete"));
    if (user->id() == User::USER_DEFAULT) {
        ui->delete_->hide();
        ui->icon->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    ua_selector = new QComboBox(this);
    ua_selector->setObjectName(QStringLiteral("ua_selector"));
    ua_selector->setToolTip(tr("Select User-Agent for this account"));
    ua_selector->setAccessibleName(ua_selector->toolTip());
    ua_selector->addItems(user_agent_names());
    const int stored = ua_selector->findText(
        SettingsManager::get(user_agent_key(user), QStringLiteral("Default")).toString());
    ua_selector->setCurrentIndex(qMax(0, stored));
    ui->gridLayout->addWidget(ua_selector, 2, 0, 1, 3);
    quiet_hours = new QuietHoursEditor(this);
    ui->gridLayout->addWidget(quiet_hours, 3, 0, 1, 3);
    sound = new SoundChooser(this);
    ui->gridLayout->addWidget(sound, 4, 0, 1, 3);
    sleep_selector = new QComboBox(this);
    sleep_selector->setObjectName(QStringLiteral("sleep_selector"));
    sleep_selector->setToolTip(tr("Put this account to sleep when it has not been shown for a while; "
                                  "it keeps its unread count and wakes when you open it"));
    sleep_selector->setAccessibleName(tr("Sleep when idle"));
    ui->gridLayout->addWidget(sleep_selector, 5, 0, 1, 3);
    // Said where the choice is made: a sleeping account has no page to ring.
    auto *sleep_note = new QLabel(SleepChoices::ringing_note(), this);
    sleep_note->setObjectName(QStringLiteral("sleep_note"));
    sleep_note->setWordWrap(true);
    ui->gridLayout->addWidget(sleep_note, 6, 0, 1, 3);
    media_answers = new MediaAnswersEditor(user->id(), this);
    ui->gridLayout->addWidget(media_answers, 7, 0, 1, 3);
    // A translation's longest choice must not widen the card past the page.
    for (QComboBox *box : {ua_selector, sleep_selector}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
}

void CardUser::_setup_signals()
{
    connect(ui->name, &QLineEdit::editingFinished, this,
            [this] { Accounts::rename(user, ui->name->text()); });
    connect(ui->icon, &QPushButton::clicked, this, [this] {
        regenerate_user_icon(user);
        _update_user_icon();
    });
    connect(ui->icon, &QWidget::customContextMenuRequested, this, &CardUser::show_icon_menu);
    connect(ui->silence, &QPushButton::clicked, this, [this] {
        set_user_notifications(user, !ui->silence->isChecked());
        _update_user_icon();
    });
    connect(ui->disable, &QPushButton::clicked, this, [this] {
        set_user_enabled(user, !ui->disable->isChecked());
        _update_user_icon();
    });
    connect(ui->delete_, &QPushButton::clicked, this, [this] {
        delete_user(this, user, [this] {
            close();
            emit deleted();
            deleteLater();
        });
    });
    connect(ua_selector, &QComboBox::currentTextChanged, this,
            [this](const QString &name) { set_user_agent(this, user, name); });
    connect(quiet_hours, &QuietHoursEditor::edited, this, [this](const QuietHours &hours) {
        set_quiet_hours(user, hours);
        _update_user_icon();
    });
    connect(sleep_selector, &QComboBox::activated, this,
            [this](int index) { Accounts::set_idle_choice(user, sleep_selector->itemData(index).toInt()); });
    connect(sound, &SoundChooser::edited, this,
            [this](const NotificationSound &chosen) { chosen.save(user->id()); });
    // A period that starts or ends while the page is open.
    connect(DoNotDisturb::instance(), &DoNotDisturb::changed, this, &CardUser::_update_user_icon);
}

void CardUser::_load_data()
{
    ui->name->setText(user->name());
    ui->disable->setChecked(!user->enable());
    ui->silence->setChecked(!SettingsManager::get(notification_key(user), true).toBool());
    quiet_hours->setValue(QuietHours::load(user->id()));
    sound->setValue(NotificationSound::load(user->id()));
    SleepChoices::fill_account(sleep_selector, IdleSuspension::account_choice(user->id()));
}

void CardUser::_update_user_icon()
{
    UserIcon::Type type = UserIcon::Type::Default;
    if (!user->enable())
        type = UserIcon::Type::Disable;
    else if (DoNotDisturb::instance()->silenced(user->id()))
        type = UserIcon::Type::Silence;
    ui->icon->setIcon(UserIcon::get_icon(user->icon(), type));
}

void CardUser::show_icon_menu(const QPoint &pos)
{
    // Kept until the next one, as the sidebar's account menu is.
    delete m_icon_menu.data();
    m_icon_menu = create_icon_context_menu(this, user);
    // Either entry changes the colours this card shows.
    for (QAction *action : m_icon_menu->actions())
        connect(action, &QAction::triggered, this, &CardUser::_update_user_icon);
    m_icon_menu->popup(ui->icon->mapToGlobal(pos));
}

void CardUser::set_user_enabled(const UserPtr &user, bool enabled)
{
    Accounts::set_enabled(user, enabled);
}

void CardUser::set_user_notifications(const UserPtr &user, bool enabled)
{
    Accounts::set_notifications(user, enabled);
}

void CardUser::set_quiet_hours(const UserPtr &user, const QuietHours &hours)
{
    Accounts::set_quiet_hours(user, hours);
}

bool CardUser::delete_user(QWidget *parent, const UserPtr &user, const std::function<void()> &after)
{
    if (!AlertManager::question(parent, tr("Confirm exclusion"),
                                tr("Are you sure you want to delete this item?")))
        return false;
    if (!Accounts::remove(user))
        return false;
    if (after)
        after();
    return true;
}

void CardUser::regenerate_user_icon(const UserPtr &user)
{
    Accounts::set_icon(user, UserIcon::get_new_icon_svg());
}

void CardUser::restore_default_icon(const UserPtr &user)
{
    Accounts::set_icon(user, UserIcon::ICON_DEFAULT);
}

void CardUser::set_user_agent(QWidget *parent, const UserPtr &user, const QString &name)
{
    SettingsManager::set(user_agent_key(user), name);
    AlertManager::information(parent, tr("User-Agent Changed"),
                              tr("Please restart this session (or the application) to apply the new "
                                 "User-Agent."));
}

QMenu *CardUser::create_icon_context_menu(QWidget *parent, const UserPtr &user)
{
    auto *menu = new QMenu(parent);
    menu->addAction(tr("Generate new colors for the icon"), menu, [user] { regenerate_user_icon(user); });
    menu->addAction(tr("Restore standard"), menu, [user] { restore_default_icon(user); });
    return menu;
}

QMenu *CardUser::create_page_button_context_menu(QWidget *parent, const UserPtr &user)
{
    auto *menu = new QMenu(parent);

    QAction *silence = menu->addAction(tr("Do not disturb"));
    silence->setCheckable(true);
    silence->setChecked(!SettingsManager::get(notification_key(user), true).toBool());
    connect(silence, &QAction::toggled, menu,
            [user](bool checked) { set_user_notifications(user, !checked); });

    QAction *disable = menu->addAction(tr("Disable"));
    disable->setCheckable(true);
    disable->setChecked(!user->enable());
    connect(disable, &QAction::toggled, menu, [user](bool checked) { set_user_enabled(user, !checked); });

    QMenu *agents = menu->addMenu(tr("User-Agent"));
    auto *group = new QActionGroup(agents);
    group->setExclusive(true);
    const QString stored = SettingsManager::get(user_agent_key(user), QStringLiteral("Default")).toString();
    for (const QString &name : user_agent_names()) {
        QAction *item = agents->addAction(name);
        item->setCheckable(true);
        item->setChecked(name == stored);
        group->addAction(item);
        QPointer<QWidget> owner(parent);
        connect(item, &QAction::triggered, menu, [owner, user, name, item] {
            if (item->isChecked())
                set_user_agent(owner, user, name);
        });
    }

    menu->addSeparator();
    menu->addAction(tr("Generate new colors for the icon"), menu, [user] { regenerate_user_icon(user); });
    menu->addAction(tr("Restore standard"), menu, [user] { restore_default_icon(user); });

    if (user->id() != User::USER_DEFAULT) {
        menu->addSeparator();
        QPointer<QWidget> owner(parent);
        menu->addAction(tr("Delete"), menu, [owner, user] { delete_user(owner, user); });
    }
    return menu;
}
