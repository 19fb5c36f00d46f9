#include "gui/dialogs/DownloadDialog.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "downloads/DownloadManager.h"
#include "downloads/DownloadNamingService.h"
#include "lock/AppLock.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <utility>

namespace {

QIcon themed(const QString &name, QStyle *style, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, style->standardIcon(fallback));
}

} // namespace

DownloadDialog::DownloadDialog(QWebEngineDownloadRequest *download, const QString &folder,
                               const QString &fileName, QWidget *parent)
    : QDialog(parent)
    , m_download(download)
    , m_folder(folder)
    , m_fileName(fileName)
{
    setWindowTitle(tr("Download"));
    setModal(true);
    setMinimumWidth(420);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QFrame(this);
    container->setObjectName(QStringLiteral("Container"));
    outer->addWidget(container);
    auto *layout = new QVBoxLayout(container);
    layout->setSpacing(10);

    title = new QLabel(fileName, container);
    title->setObjectName(QStringLiteral("Title"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 1);
    title->setFont(font);
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);

    directory = new QLabel(folder, container);
    directory->setObjectName(QStringLiteral("Directory"));
    directory->setWordWrap(true);
    directory->setTextFormat(Qt::PlainText);
    directory->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(directory);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addStretch(1);
    QStyle *appStyle = style();
    btn_save = new QPushButton(themed(QStringLiteral("document-save"), appStyle, QStyle::SP_DialogSaveButton),
                               tr("Save"), container);
    btn_save->setDefault(true);
    btn_open = new QPushButton(themed(QStringLiteral("document-open"), appStyle, QStyle::SP_DialogOpenButton),
                               tr("Open"), container);
    btn_more = new QToolButton(container);
    btn_more->setText(tr("More"));
    btn_more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btn_more);
    action_save_as = menu->addAction(
        themed(QStringLiteral("document-save-as"), appStyle, QStyle::SP_DialogSaveButton), tr("Save as"));
    action_open_folder = menu->addAction(
        themed(QStringLiteral("folder-open"), appStyle, QStyle::SP_DirOpenIcon), tr("Open folder"));
    menu->addSeparator();
    action_cancel = menu->addAction(appStyle->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"));
    btn_more->setMenu(menu);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_open);
    buttons->addWidget(btn_more);
    layout->addLayout(buttons);

    setStyleSheet(QStringLiteral("QFrame#Container { background-color: palette(window); border-radius: 10px;"
                                 " padding: 14px; }"
                                 " QToolButton { padding: 5px 10px; font-size: 14px; border-radius: 6px; }"));
    adjustSize();

    connect(btn_save, &QPushButton::clicked, this, [this] { save(false); });
    connect(btn_open, &QPushButton::clicked, this, [this] { save(true); });
    connect(action_save_as, &QAction::triggered, this, &DownloadDialog::saveAs);
    connect(action_open_folder, &QAction::triggered, this, &DownloadDialog::openFolder);
    connect(action_cancel, &QAction::triggered, this, &DownloadDialog::cancel);

    // The file's name is the page's business: it goes out of sight with the
    // accounts, unanswered (the download waits paused), and comes back with
    // them.
    AppLock *lock = AppLock::instance();
    connect(lock, &AppLock::locked, this, &DownloadDialog::hide_for_lock);
    connect(lock, &AppLock::unlocked, this, [this] {
        if (std::exchange(m_hidden_by_lock, false))
            show();
    });
}

void DownloadDialog::show_unless_locked()
{
    if (AppLock::instance()->is_locked())
        m_hidden_by_lock = true;
    else
        show();
}

void DownloadDialog::hide_for_lock()
{
    if (!isVisible())
        return;
    // What the dialog opened goes first: its menu, and a Save as dialog
    // (whose own loop ends empty, so nothing is saved behind the lock).
    for (QMenu *menu : findChildren<QMenu *>())
        menu->hide();
    for (QFileDialog *chooser : findChildren<QFileDialog *>())
        chooser->reject();
    m_hidden_by_lock = true;
    hide();
}

void DownloadDialog::save(bool open)
{
    // Nothing goes to the desktop while locked, whatever pressed the button.
    if (open && AppLock::instance()->is_locked())
        return;
    if (m_download) {
        m_answered = true;
        DownloadManager::deliver(m_download, m_folder, m_fileName, open);
    }
    close();
}

void DownloadDialog::saveAs()
{
    if (!m_download)
        return;
    const QString suffix = QFileInfo(m_fileName).suffix();
    const QString filter = suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix;
    QFileDialog::Options options;
    if (SettingsManager::get(SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG, false).toBool())
        options |= QFileDialog::DontUseNativeDialog;
    const QString chosen = QFileDialog::getSaveFileName(
        this, tr("Save file"), QDir(m_folder).filePath(m_fileName), filter, nullptr, options);
    if (chosen.isEmpty() || AppLock::instance()->is_locked())
        return;
    const QFileInfo info(chosen);
    m_folder = info.absolutePath();
    m_fileName = DownloadNamingService::normalized_file_name(info.fileName(), m_download->mimeType(),
                                                             m_download->url().toString());
    save(false);
}

void DownloadDialog::openFolder()
{
    if (AppLock::instance()->is_locked())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}

void DownloadDialog::cancel()
{
    if (m_download) {
        m_answered = true;
        DownloadManager::discard(m_download);
    }
    close();
}

void DownloadDialog::closeEvent(QCloseEvent *event)
{
    // Closed by its frame: the download is not answered and no file is kept.
    if (!m_answered && m_download) {
        m_answered = true;
        DownloadManager::discard(m_download);
    }
    QDialog::closeEvent(event);
}

void DownloadDialog::install()
{
    DownloadManager::set_ask(
        [](QWebEngineDownloadRequest *download, const QString &folder, const QString &name, QWidget *parent) {
            auto *dialog = new DownloadDialog(download, folder, name, parent);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->show_unless_locked();
        });
}
