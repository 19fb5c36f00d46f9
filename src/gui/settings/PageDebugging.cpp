#include "gui/settings/PageDebugging.h"

#include "config/SettingsManager.h"
#include "debug/RuntimeEnvironmentDebug.h"
#include "debug/engine/CrashDumpHandler.h"
#include "gui/dialogs/AlertManager.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

} // namespace

PageDebugging::PageDebugging(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PageDebugging"));
    auto *main = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    main->addLayout(row);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(550);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addStretch(1);
    row->addWidget(scroll, 5);
    row->addStretch(1);

    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(15);
    scroll->setWidget(content);

    auto *title = new QLabel(tr("Debugging"), content);
    title->setObjectName(QStringLiteral("label"));
    QFont font = title->font();
    font.setPointSize(11);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    auto *logs = new QGroupBox(tr("Debug logs"), content);
    logs->setObjectName(QStringLiteral("groupBox_debug_logs"));
    auto *logsLayout = new QVBoxLayout(logs);
    debug_logs_path = new QLineEdit(logs);
    debug_logs_path->setObjectName(QStringLiteral("debug_logs_path"));
    debug_logs_path->setReadOnly(true);
    debug_logs_path->setAccessibleName(tr("Crash report folder"));
    logsLayout->addWidget(debug_logs_path);
    label_debug_logs_hint = new QLabel(logs);
    label_debug_logs_hint->setObjectName(QStringLiteral("label_debug_logs_hint"));
    label_debug_logs_hint->setWordWrap(true);
    label_debug_logs_hint->setTextFormat(Qt::PlainText);
    logsLayout->addWidget(label_debug_logs_hint);
    auto *logButtons = new QHBoxLayout;
    btn_open_debug_logs = button("btn_open_debug_logs", tr("Open folder"), logs);
    btn_delete_old_debug_logs = button("btn_delete_old_debug_logs", tr("Delete old"), logs);
    btn_delete_all_debug_logs = button("btn_delete_all_debug_logs", tr("Delete all"), logs);
    logButtons->addWidget(btn_open_debug_logs);
    logButtons->addWidget(btn_delete_old_debug_logs);
    logButtons->addWidget(btn_delete_all_debug_logs);
    logsLayout->addLayout(logButtons);
    btn_reset_settings = button("btn_reset_settings", tr("Reset settings"), logs);
    logsLayout->addWidget(btn_reset_settings);
    layout->addWidget(logs);

    auto *runtime = new QGroupBox(tr("Runtime environment"), content);
    runtime->setObjectName(QStringLiteral("groupBox_runtime"));
    auto *runtimeLayout = new QVBoxLayout(runtime);
    label_runtime_hint
        = new QLabel(tr("Environment details relevant for bug reports: Qt, the toolkit binding, the "
                        "runtime, Flatpak and desktop session information."),
                     runtime);
    label_runtime_hint->setObjectName(QStringLiteral("label_runtime_hint"));
    label_runtime_hint->setWordWrap(true);
    runtimeLayout->addWidget(label_runtime_hint);
    runtime_environment = new QTextEdit(runtime);
    runtime_environment->setObjectName(QStringLiteral("runtime_environment"));
    runtime_environment->setReadOnly(true);
    runtime_environment->setAcceptRichText(false);
    runtime_environment->setMinimumHeight(240);
    runtime_environment->setLineWrapMode(QTextEdit::NoWrap);
    runtime_environment->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    runtime_environment->setAccessibleName(tr("Runtime environment"));
    runtimeLayout->addWidget(runtime_environment);
    auto *runtimeButtons = new QHBoxLayout;
    btn_refresh_runtime = button("btn_refresh_runtime", tr("Refresh"), runtime);
    btn_copy_runtime = button("btn_copy_runtime", tr("Copy details"), runtime);
    runtimeButtons->addWidget(btn_refresh_runtime);
    runtimeButtons->addWidget(btn_copy_runtime);
    runtimeLayout->addLayout(runtimeButtons);
    layout->addWidget(runtime);
    layout->addStretch(1);

    connect(btn_open_debug_logs, &QPushButton::clicked, this, &PageDebugging::_handle_open_debug_logs);
    connect(btn_delete_old_debug_logs, &QPushButton::clicked, this,
            &PageDebugging::_handle_delete_old_debug_logs);
    connect(btn_delete_all_debug_logs, &QPushButton::clicked, this,
            &PageDebugging::_handle_delete_all_debug_logs);
    connect(btn_reset_settings, &QPushButton::clicked, this, &PageDebugging::_handle_reset_settings);
    connect(btn_refresh_runtime, &QPushButton::clicked, this, &PageDebugging::_refresh_runtime_environment);
    connect(btn_copy_runtime, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(runtime_environment->toPlainText()); });

    _refresh_debug_logs_ui();
    _refresh_runtime_environment();
}

QString PageDebugging::crashFolder() const
{
    const QString folder = CrashDumpHandler::crash_handler().dump_dir;
    QDir().mkpath(folder);
    return folder;
}

void PageDebugging::_refresh_debug_logs_ui()
{
    const QString folder = crashFolder();
    debug_logs_path->setText(folder);
    const int count = int(QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files).size());
    const bool log = QFile::exists(QDir(folder).filePath(CrashDumpHandler::fatalLogName()));
    QString details = tr("Files: {count} crash report(s){log}.");
    details.replace(QStringLiteral("{log}"),
                    log ? QStringLiteral(" + ") + CrashDumpHandler::fatalLogName() : QString());
    details.replace(QStringLiteral("{count}"), QString::number(count));
    QString hint = tr(
        "Crash reports are stored in this folder. You can open the directory or clean old files.\n{details}");
    hint.replace(QStringLiteral("{details}"), details);
    label_debug_logs_hint->setText(hint);
}

void PageDebugging::_refresh_runtime_environment()
{
    runtime_environment->setPlainText(RuntimeEnvironmentDebug().to_json());
}

void PageDebugging::_handle_open_debug_logs()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(crashFolder()));
}

void PageDebugging::_handle_delete_old_debug_logs()
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-OLD_REPORT_DAYS);
    int deleted = 0;
    const QDir folder(crashFolder());
    for (const QFileInfo &report : folder.entryInfoList({QStringLiteral("*.zip")}, QDir::Files)) {
        if (report.lastModified() < cutoff && QFile::remove(report.absoluteFilePath()))
            ++deleted;
    }
    AlertManager::information(this, tr("Debug logs"),
                              tr("Deleted {count} old crash report(s) (older than 30 days).")
                                  .replace(QStringLiteral("{count}"), QString::number(deleted)));
    _refresh_debug_logs_ui();
}

void PageDebugging::_handle_delete_all_debug_logs()
{
    if (!AlertManager::question(this, tr("Debug logs"), tr("Delete all crash reports and debug logs?")))
        return;
    int deleted = 0;
    const QDir folder(crashFolder());
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (QFile::remove(file.absoluteFilePath()))
            ++deleted;
    }
    AlertManager::information(
        this, tr("Debug logs"),
        tr("Deleted {count} file(s).").replace(QStringLiteral("{count}"), QString::number(deleted)));
    _refresh_debug_logs_ui();
}

void PageDebugging::_handle_reset_settings()
{
    if (!AlertManager::question(
            this, tr("Reset settings"),
            tr("This will delete your current settings file (.config) and requires restart. "
               "Continue?")))
        return;
    QSettings *settings = SettingsManager::_get_settings();
    const QString fileName = settings->fileName();
    settings->clear();
    settings->sync();
    QFile file(fileName);
    if (file.exists() && !file.remove()) {
        AlertManager::warning(this, tr("Reset settings"),
                              tr("Could not remove settings file:\n{error}")
                                  .replace(QStringLiteral("{error}"), file.errorString()));
        return;
    }
    SettingsManager::drop_settings();
    AlertManager::information(this, tr("Reset settings"),
                              tr("Settings were reset successfully. Please restart Tavelo."));
}
