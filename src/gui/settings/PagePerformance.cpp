#include "gui/settings/PagePerformance.h"

#include "accounts/IdleSuspension.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/SleepChoices.h"
#include "gui/application/ApplicationWindow.h"
#include "gui/settings/AccountMemoryTable.h"
#include "ui_PagePerformance.h"

namespace {

struct Box
{
    QCheckBox *Ui::PagePerformance::*box;
    const QString &key;
    bool defaultValue;
};

// Each key ends with its box's object name.
const Box BOXES[] = {
    {&Ui::PagePerformance::persistent_cookies, SettingsKeys::PERFORMANCE_PERSISTENT_COOKIES, true},
    {&Ui::PagePerformance::in_process_gpu, SettingsKeys::PERFORMANCE_IN_PROCESS_GPU, false},
    {&Ui::PagePerformance::disable_gpu, SettingsKeys::PERFORMANCE_DISABLE_GPU, false},
    {&Ui::PagePerformance::disable_gpu_vsync, SettingsKeys::PERFORMANCE_DISABLE_GPU_VSYNC, false},
    {&Ui::PagePerformance::software_rendering, SettingsKeys::PERFORMANCE_SOFTWARE_RENDERING, false},
    {&Ui::PagePerformance::single_process, SettingsKeys::PERFORMANCE_SINGLE_PROCESS, false},
    {&Ui::PagePerformance::process_per_site, SettingsKeys::PERFORMANCE_PROCESS_PER_SITE, true},
    {&Ui::PagePerformance::scroll_animator, SettingsKeys::WEB_SCROLL_ANIMATOR, false},
    {&Ui::PagePerformance::background_throttling, SettingsKeys::WEB_BACKGROUND_THROTTLING, true},
    {&Ui::PagePerformance::disable_animations, SettingsKeys::WEB_DISABLE_ANIMATIONS, false},
    {&Ui::PagePerformance::disable_pinch, SettingsKeys::WEB_DISABLE_PINCH, false},
};

// "50 MB" gives "50".
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

QString lines(std::initializer_list<QString> parts)
{
    return QStringList(parts).join(u'\n');
}

} // namespace

const QStringList PagePerformance::CACHE_TYPES
    = {QStringLiteral("DiskHttpCache"), QStringLiteral("MemoryHttpCache"), QStringLiteral("NoCache")};

const QList<QPair<QString, QVariant>> &PagePerformance::_default_settings()
{
    static const QList<QPair<QString, QVariant>> defaults = [] {
        QList<QPair<QString, QVariant>> list {
            {SettingsKeys::PERFORMANCE_CACHE_TYPE, QStringLiteral("DiskHttpCache")},
            {SettingsKeys::PERFORMANCE_CACHE_SIZE_MAX, QStringLiteral("0")},
        };
        for (const Box &entry : BOXES)
            list.append({entry.key, entry.defaultValue});
        list.append({SettingsKeys::PERFORMANCE_JS_MEMORY_LIMIT_INDEX, 0});
        list.append({SettingsKeys::PERFORMANCE_SUSPEND_AFTER, 0});
        list.append({SettingsKeys::PERFORMANCE_SUSPEND_CHECK, 15});
        list.append({SettingsKeys::PERFORMANCE_SUSPEND_MEMORY_CAP, 0});
        return list;
    }();
    return defaults;
}

PagePerformance::PagePerformance(ApplicationWindow *application, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PagePerformance)
    , m_application(application)
{
    ui->setupUi(this);
    Browser *container = m_application ? m_application->account_container() : nullptr;
    if (container) {
        accounts_table = new AccountMemoryTable(container, ui->group_accounts);
        ui->layout_group_accounts->addWidget(accounts_table);
    } else {
        ui->group_accounts->hide();
    }
    ui->label_sleep_note->setText(ui->label_sleep_note->text() + u' ' + SleepChoices::ringing_note());
    _load_settings();
    _connect_signals();
    _set_tool_tips();
}

PagePerformance::~PagePerformance()
{
    delete ui;
}

void PagePerformance::_load_settings()
{
    ui->cache_type->clear();
    ui->cache_type->addItems(CACHE_TYPES);
    ui->cache_type->setCurrentIndex(std::max(
        0,
        int(CACHE_TYPES.indexOf(
            SettingsManager::get(SettingsKeys::PERFORMANCE_CACHE_TYPE, CACHE_TYPES.first()).toString()))));

    // By the number alone, so that a translated unit still matches.
    const QString size = SettingsManager::get(SettingsKeys::PERFORMANCE_CACHE_SIZE_MAX, QStringLiteral("0"))
                             .toString()
                             .trimmed();
    for (int i = 0; i < ui->cache_size_max->count(); ++i) {
        if (digitsOf(ui->cache_size_max->itemText(i)) == size)
            ui->cache_size_max->setCurrentIndex(i);
    }

    for (const Box &entry : BOXES)
        (ui->*entry.box)->setChecked(SettingsManager::get(entry.key, entry.defaultValue).toBool());

    // Blocked, so that loading (after "Restore defaults" too) never writes.
    const QSignalBlocker blocker(ui->js_memory_limit);
    const int index = std::clamp(SettingsManager::getInt(SettingsKeys::PERFORMANCE_JS_MEMORY_LIMIT_INDEX, 0),
                                 0, ui->js_memory_limit->count() - 1);
    ui->js_memory_limit->setCurrentIndex(index);

    SleepChoices::fill_default(ui->suspend_after, IdleSuspension::default_minutes());
    SleepChoices::fill_check(ui->suspend_check, IdleSuspension::check_minutes());
    SleepChoices::fill_memory_cap(ui->suspend_memory_cap, IdleSuspension::memory_cap_mb());
}

void PagePerformance::_connect_signals()
{
    connect(ui->cache_type, &QComboBox::textActivated, this,
            [](const QString &text) { SettingsManager::set(SettingsKeys::PERFORMANCE_CACHE_TYPE, text); });
    connect(ui->cache_size_max, &QComboBox::textActivated, this, [](const QString &text) {
        SettingsManager::set(SettingsKeys::PERFORMANCE_CACHE_SIZE_MAX, digitsOf(text));
    });
    for (const Box &entry : BOXES) {
        const QString key = entry.key;
        connect(ui->*entry.box, &QCheckBox::clicked, this,
                [key](bool checked) { SettingsManager::set(key, checked); });
    }
    connect(ui->js_memory_limit, &QComboBox::currentIndexChanged, this,
            [](int index) { SettingsManager::set(SettingsKeys::PERFORMANCE_JS_MEMORY_LIMIT_INDEX, index); });
    const auto storeChoice = [this](QComboBox *box, const QString &key) {
        connect(box, &QComboBox::activated, this, [this, box, key](int index) {
            SettingsManager::set(key, box->itemData(index).toInt());
            apply_sleep_settings();
        });
    };
    storeChoice(ui->suspend_after, SettingsKeys::PERFORMANCE_SUSPEND_AFTER);
    storeChoice(ui->suspend_check, SettingsKeys::PERFORMANCE_SUSPEND_CHECK);
    storeChoice(ui->suspend_memory_cap, SettingsKeys::PERFORMANCE_SUSPEND_MEMORY_CAP);
    connect(ui->btn_restore, &QPushButton::clicked, this, &PagePerformance::_restore_defaults);
}

void PagePerformance::_restore_defaults()
{
    for (const auto &[key, value] : _default_settings())
        SettingsManager::set(key, value);
    _load_settings();
    apply_sleep_settings();
}

void PagePerformance::apply_sleep_settings()
{
    if (Browser *container = m_application ? m_application->account_container() : nullptr)
        container->suspension->check();
}

void PagePerformance::_set_tool_tips()
{
    ui->cache_type->setToolTip(
        lines({tr("Defines where the HTTP cache will be stored."), tr("Disk: faster after restart."),
               tr("Memory: faster, but lost on exit."), tr("No cache: lower disk usage, slower.")}));
    ui->cache_size_max->setToolTip(
        lines({tr("Maximum HTTP cache size."), tr("0 MB uses the default Chromium behavior.")}));
    ui->persistent_cookies->setToolTip(
        lines({tr("Keeps cookies between restarts."), tr("Disabling may cause frequent logouts.")}));
    ui->in_process_gpu->setToolTip(lines({tr("Runs GPU and rendering in the same process."),
                                          tr("May reduce memory usage, but can cause instability.")}));
    ui->disable_gpu->setToolTip(lines({tr("Disables GPU hardware acceleration."),
                                       tr("Recommended only for old GPUs or problematic drivers.")}));
    ui->disable_gpu_vsync->setToolTip(lines(
        {tr("Disables GPU VSync."), tr("May reduce latency, but can increase power usage and tearing.")}));
    ui->software_rendering->setToolTip(
        lines({tr("Forces software rendering."), tr("Use only in case of graphical issues."),
               tr("May significantly reduce performance.")}));
    ui->single_process->setToolTip(
        lines({tr("Runs the entire Chromium engine in a single process."),
               tr("Reduces memory usage, but may cause crashes."), tr("Experimental usage.")}));
    ui->process_per_site->setToolTip(lines({tr("Uses a separate process per site."),
                                            tr("Safer and more stable."), tr("May increase memory usage.")}));
    ui->js_memory_limit->setToolTip(
        lines({tr("JavaScript (V8) memory limit."), tr("Automatic is the safest option."),
               tr("Higher values allow heavier pages."), QString(), tr("Restart required.")}));
    ui->scroll_animator->setToolTip(
        lines({tr("Enables smooth scrolling animations."), tr("Disabling may reduce CPU usage.")}));
    ui->background_throttling->setToolTip(
        lines({tr("Allows background tabs to reduce resource usage."),
               tr("Disabling keeps timers active, but uses more resources.")}));
    ui->disable_animations->setToolTip(lines(
        {tr("Disables CSS and JavaScript animations."), tr("May improve performance on slower machines.")}));
    ui->disable_pinch->setToolTip(lines({tr("Disables pinch-to-zoom gesture on touchpads."),
                                         tr("Useful if accidental zooming occurs during scrolling.")}));
    ui->suspend_after->setToolTip(lines({tr("An account not shown for this long gives its memory back."),
                                         tr("Its button keeps the last unread count; opening it wakes it."),
                                         tr("Each account card can choose otherwise.")}));
    ui->suspend_check->setToolTip(lines({tr("How often a sleeping account wakes in the background"),
                                         tr("to bring its unread count up to date, then sleeps again.")}));
    ui->suspend_memory_cap->setToolTip(
        lines({tr("When Tavelo as a whole uses more memory than this,"),
               tr("the accounts idle the longest go to sleep first."),
               tr("Accounts set to never sleep on their card are kept awake.")}));
    ui->btn_restore->setToolTip(
        lines({tr("Restores all performance settings"), tr("to safe default values.")}));
}
