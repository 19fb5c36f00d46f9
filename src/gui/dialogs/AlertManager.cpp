#include "gui/dialogs/AlertManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "lock/AppLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace {

// Titles and texts may carry account names: always plain text, so a name can
// never turn into markup.
QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &message, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, message, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    const int answer = box.exec();
    // The lock closes the box; a button pressed in the same moment is no
    // answer from the owner.
    if (AppLock::instance()->is_locked())
        return QMessageBox::NoButton;
    return QMessageBox::StandardButton(answer);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("AlertManager", text);
}

} // namespace

void AlertManager::information(QWidget *parent, const QString &title, const QString &message)
{
    show(parent, QMessageBox::Information, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

void AlertManager::warning(QWidget *parent, const QString &title, const QString &message)
{
    show(parent, QMessageBox::Warning, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

void AlertManager::critical(QWidget *parent, const QString &title, const QString &message)
{
    show(parent, QMessageBox::Critical, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

bool AlertManager::question(QWidget *parent, const QString &title, const QString &message)
{
    // Nothing is asked over the lock screen, and nothing agreed to.
    if (AppLock::instance()->is_locked())
        return false;
    return show(parent, QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No)
        == QMessageBox::Yes;
}

void AlertManager::limit_users(QWidget *parent)
{
    // The stored value as it stands: the same one the account record checks.
    const QString limit = SettingsManager::get(SettingsKeys::USERS_SIZE, LIMITE_USERS).toString();
    information(parent, tr("Information"),
                tr("Limit of {} users reached.\nIt is not possible to create more users!")
                    .replace(QStringLiteral("{}"), limit));
}

void AlertManager::no_active_account(QWidget *parent)
{
    information(parent, tr("Attention"), tr("No active account!"));
}

void AlertManager::write_failed(QWidget *parent, WriteFailures::Store store, const QString &path,
                                const QString &reason, const QString &kept)
{
    QString title;
    QString message;
    switch (store) {
    case WriteFailures::Store::Settings:
        title = tr("Settings not saved");
        message = tr("Tavelo could not save its settings to:\n{path}\n({reason})\n\n"
                     "The disk may be full or the folder read-only. The file keeps the settings it had; "
                     "your changes stay while Tavelo runs and are saved as soon as the file can be "
                     "written again.");
        break;
    case WriteFailures::Store::Database:
        title = tr("Account changes not saved");
        message = tr("Tavelo could not write to its accounts database:\n{path}\n({reason})\n\n"
                     "The disk may be full or the folder read-only. The database keeps its last saved "
                     "state; the latest change (a new account, a name, a zoom level) is not kept.");
        break;
    case WriteFailures::Store::Download:
        title = tr("Download not saved");
        message = kept.isEmpty() ? tr("Tavelo could not finish the download:\n{path}\n({reason})\n\n"
                                      "The part already downloaded was removed.")
                                 : tr("Tavelo could not save the download as:\n{path}\n({reason})\n\n"
                                      "The downloaded file was kept at:\n{kept}");
        break;
    }
    warning(parent, title,
            message.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path))
                .replace(QStringLiteral("{reason}"), reason)
                .replace(QStringLiteral("{kept}"), QDir::toNativeSeparators(kept)));
}
