#include "gui/onboarding/OnboardingDialog.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "environment/SetupManager.h"
#include "gui/onboarding/OnboardingWizardDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

QString OnboardingDialog::_current_environment()
{
    return SetupManager::is_flatpak() ? QStringLiteral("flatpak") : QStringLiteral("local");
}

bool OnboardingDialog::should_show()
{
    if (!SettingsManager::get(SettingsKeys::ONBOARDING_COMPLETED, false).toBool())
        return true;
    if (SettingsManager::get(SettingsKeys::ONBOARDING_VERSION, 0).toInt() != VERSION)
        return true;
    return SettingsManager::get(SettingsKeys::ONBOARDING_LAST_ENVIRONMENT, QString()).toString()
        != _current_environment();
}

void OnboardingDialog::run(QWidget *parent)
{
    if (!should_show())
        return;
    _OnboardingWizardDialog wizard(parent);
    if (wizard.exec() != QDialog::Accepted)
        return;
    wizard.apply_selected_settings();
    _mark_as_completed();
}

void OnboardingDialog::_mark_as_completed()
{
    SettingsManager::set(SettingsKeys::ONBOARDING_COMPLETED, true);
    SettingsManager::set(SettingsKeys::ONBOARDING_VERSION, VERSION);
    SettingsManager::set(SettingsKeys::ONBOARDING_LAST_ENVIRONMENT, _current_environment());
}

void OnboardingDialog::_open_flatseal_with_fallback()
{
    // Inside a sandbox there may be nothing that opens web pages; the address
    // is then at hand to paste wherever the user likes.
    if (!QDesktopServices::openUrl(QUrl(FLATSEAL_PAGE_URL)))
        QApplication::clipboard()->setText(FLATSEAL_PAGE_URL);
}

void OnboardingDialog::show_flatpak_permissions_dialog(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("OnboardingDialog", "Flatpak sandbox"),
                    QCoreApplication::translate("OnboardingDialog", "Tavelo is running in Flatpak sandbox."),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(QCoreApplication::translate(
        "OnboardingDialog",
        "Some features like opening files or drag-and-drop may require additional permissions."));
    QPushButton *instructions = box.addButton(QCoreApplication::translate("OnboardingDialog", "Instructions"),
                                              QMessageBox::ActionRole);
    QPushButton *copy = box.addButton(QCoreApplication::translate("OnboardingDialog", "Copy command"),
                                      QMessageBox::ActionRole);
    box.addButton(QCoreApplication::translate("OnboardingDialog", "Close"), QMessageBox::RejectRole);
    instructions->setObjectName(QStringLiteral("instructions"));
    copy->setObjectName(QStringLiteral("copy_command"));
    box.exec();
    if (box.clickedButton() == instructions)
        _open_flatseal_with_fallback();
    else if (box.clickedButton() == copy)
        QApplication::clipboard()->setText(FLATPAK_OVERRIDE_COMMAND);
}
