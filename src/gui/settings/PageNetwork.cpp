#include "gui/settings/PageNetwork.h"

#include "accounts/AccountStates.h"
#include "accounts/Accounts.h"
#include "models/User.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyManager.h"
#include "ui_PageNetwork.h"
#include "webengine/AccountProfile.h"
#include "webengine/WebView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>

PageNetwork::PageNetwork(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageNetwork)
{
    ui->setupUi(this);
    ui->passwordStoreNote->hide();
    _insert_account_selector();
    _load_settings();

    connect(accountSelector, &QComboBox::currentIndexChanged, this, &PageNetwork::_load_settings);
    // The page stays made while the Accounts page renames, adds and removes.
    for (const auto signal : {&Accounts::added, &Accounts::removed})
        connect(Accounts::instance(), signal, this, &PageNetwork::fill_account_selector);
    connect(Accounts::instance(), &Accounts::changed, this, [this](const UserPtr &, Accounts::Change what) {
        if (what == Accounts::Change::Name)
            fill_account_selector();
    });
    // Picking a kind only describes it; the next save stores it.
    connect(ui->proxyComboBox, &QComboBox::textActivated, this, [this](const QString &kind) {
        ui->proxyDescription->setText(ProxyManager::get_proxy_description(kind));
    });
    connect(ui->proxyCheckBox, &QGroupBox::toggled, this, &PageNetwork::_save_settings);
    for (QLineEdit *edit : {ui->setHostName, ui->setPort, ui->setUser, ui->setPassword})
        connect(edit, &QLineEdit::editingFinished, this, &PageNetwork::_save_settings);
    connect(ui->webrtcShieldCheckBox, &QCheckBox::clicked, this, &PageNetwork::_save_settings);
    connect(ui->webrtcShieldCallsCheckBox, &QCheckBox::clicked, this, &PageNetwork::_save_settings);
    connect(ui->webrtcShieldCheckBox, &QCheckBox::toggled, this, &PageNetwork::show_shield_in_calls);
    connect(ui->setPassword, &QLineEdit::textChanged, this, [this] {
        if (!m_filling_password)
            m_password_changed = true;
    });
    connect(ui->btn_ok, &QPushButton::clicked, this, &PageNetwork::_apply);
    connect(ui->btn_restore, &QPushButton::clicked, this, &PageNetwork::_restore);
}

PageNetwork::~PageNetwork()
{
    delete ui;
}

void PageNetwork::_insert_account_selector()
{
    auto *row = new QWidget(ui->frame);
    row->setObjectName(QStringLiteral("accountSelectorRow"));
    row->setMinimumHeight(40);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 10);
    auto *label = new QLabel(tr("Settings for:"), row);
    accountSelector = new QComboBox(row);
    accountSelector->setObjectName(QStringLiteral("accountSelector"));
    label->setBuddy(accountSelector);
    layout->addWidget(label);
    layout->addWidget(accountSelector);
    layout->addStretch(1);

    fill_account_selector();
    ui->verticalLayout_2->insertWidget(1, row);
}

void PageNetwork::fill_account_selector()
{
    const QString chosen = accountSelector->currentData().toString();
    {
        // Naming the items anew changes no configuration shown.
        const QSignalBlocker blocker(accountSelector);
        accountSelector->clear();
        accountSelector->addItem(tr("Global (Default)"));
        for (const UserPtr &user : User::select()) {
            // Combo box items are plain text, so a name never renders as markup.
            const AccountStates *states = AccountStates::instance();
            const QString text = states->tracks(user->id())
                ? states->label(user->id())
                : AccountStates::label_of(user, int(user->row_id()));
            accountSelector->addItem(text, user->id());
        }
        accountSelector->setCurrentIndex(std::max(0, accountSelector->findData(chosen)));
    }
    if (_scope() != chosen)
        _load_settings();
}

QString PageNetwork::_scope() const
{
    return accountSelector->currentData().toString();
}

QString PageNetwork::_prefix() const
{
    return ProxyManager::prefix_for(_scope());
}

void PageNetwork::_load_settings()
{
    const QString prefix = _prefix();
    if (ui->proxyComboBox->count() == 0) {
        for (const ProxyManager::Kind &kind : ProxyManager::PROXY_TYPES)
            ui->proxyComboBox->addItem(kind.key);
    }
    const ProxyManager::Configuration configuration = ProxyManager::configuration(_scope());
    ui->proxyComboBox->setCurrentIndex(std::max(0, ui->proxyComboBox->findText(configuration.kind)));
    ui->proxyDescription->setText(ProxyManager::get_proxy_description(ui->proxyComboBox->currentText()));

    ui->setHostName->setText(configuration.host_name);
    ui->setPort->setText(configuration.port);
    ui->setUser->setText(configuration.user);

    // Emptied as a load, not as an edit: a modified field would keep the
    // stored password from showing and be saved over it.
    fill_password_field(QString());
    m_password_changed = false;
    m_loaded_password.reset();
    const quint64 load = ++m_load_count;
    // Without a user name there is no password to show: the store (and the
    // unlock prompt of a locked keyring) is not bothered for that.
    if (ui->setUser->text().isEmpty() && !ProxyManager::knows_password(prefix)
        && !ProxyManager::has_file_password(_scope())) {
        m_loaded_password = QString();
    } else {
        load_password_field(prefix, load);
    }

    {
        const QSignalBlocker blocker(ui->proxyCheckBox);
        ui->proxyCheckBox->setChecked(configuration.enabled);
    }
    ui->webrtcShieldCheckBox->setChecked(AccountProfile::webrtc_shield());
    ui->webrtcShieldCallsCheckBox->setChecked(AccountProfile::webrtc_shield_in_calls());
    show_shield_in_calls();
}

void PageNetwork::load_password_field(const QString &prefix, quint64 load)
{
    // The store may take its time (a locked keyring asks the user): the
    // field fills in when it answers, unless the user typed meanwhile.
    ProxyManager::load_password(prefix, this, [this, load](const QString &password) {
        if (load != m_load_count)
            return;
        m_loaded_password = password;
        if (!m_password_changed)
            fill_password_field(password);
        _update_store_note();
    });
}

void PageNetwork::fill_password_field(const QString &password)
{
    const QScopedValueRollback<bool> filling(m_filling_password, true);
    ui->setPassword->setText(password);
}

void PageNetwork::_save_settings()
{
    ProxyManager::Configuration configuration;
    configuration.enabled = ui->proxyCheckBox->isChecked();
    configuration.kind = ui->proxyComboBox->currentText();
    configuration.host_name = ui->setHostName->text();
    configuration.port = ui->setPort->text();
    configuration.user = ui->setUser->text();
    ProxyManager::set_configuration(_scope(), configuration);
    _save_password(_scope());
    AccountProfile::set_webrtc_shield(ui->webrtcShieldCheckBox->isChecked());
    AccountProfile::set_webrtc_shield_in_calls(ui->webrtcShieldCallsCheckBox->isChecked());
}

void PageNetwork::_save_password(const QString &scope)
{
    const QString prefix = ProxyManager::prefix_for(scope);
    QPointer<PageNetwork> page(this);
    if (m_password_changed) {
        // The user's password replaces whatever an older version left in
        // the file, whether or not a store keeps it.
        const QString password = ui->setPassword->text();
        m_password_changed = false;
        m_loaded_password = password;
        ProxyManager::remove_file_password(scope);
        ProxyManager::set_password(prefix, password, this, [page](bool) {
            if (page)
                page->_update_store_note();
        });
    } else if (m_loaded_password && ProxyManager::has_file_password(scope)) {
        // A copy left in the file by an older version moves into the store,
        // and leaves the file only once the store holds it.
        ProxyManager::set_password(prefix, *m_loaded_password, nullptr, [page, scope](bool stored) {
            if (stored)
                ProxyManager::remove_file_password(scope);
            if (page)
                page->_update_store_note();
        });
    }
}

void PageNetwork::_apply()
{
    _save_settings();
    apply_global_proxy();
}

void PageNetwork::apply_global_proxy()
{
    ProxyManager::apply();
}

void PageNetwork::_restore()
{
    ProxyManager::set_configuration(_scope(), ProxyManager::Configuration());
    ProxyManager::remove_file_password(_scope());
    QPointer<PageNetwork> page(this);
    ProxyManager::set_password(_prefix(), QString(), this, [page](bool) {
        if (page)
            page->_update_store_note();
    });
    _load_settings();
    apply_global_proxy();
}

void PageNetwork::_update_store_note()
{
    ui->passwordStoreNote->setVisible(!CredentialStore::is_available());
}

void PageNetwork::show_shield_in_calls()
{
    // What the shield does to calls matters only while it is on.
    const bool shield = ui->webrtcShieldCheckBox->isChecked();
    ui->webrtcShieldCallsCheckBox->setEnabled(shield);
    ui->webrtcShieldCallsNote->setVisible(shield);
}
