#include "MessageBoxAnswerer.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "environment/SetupManager.h"
#include "gui/onboarding/OnboardingDialog.h"

#include <QApplication>
#include <QClipboard>

// When the wizard is due, and the sandbox help box of the Flatpak button.
class TestOnboardingDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        for (const QString &key :
             {QStringLiteral("onboarding/completed"), QStringLiteral("onboarding/version"),
              QStringLiteral("onboarding/last_environment")})
            SettingsManager::remove(key);
        SetupManager::set_flatpak_for_testing(std::nullopt);
    }

    void shouldShow_data()
    {
        QTest::addColumn<QVariant>("completed");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("environment");
        QTest::addColumn<bool>("flatpak");
        QTest::addColumn<bool>("due");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << QVariant() << false << true;
        QTest::newRow("completed here")
            << QVariant(true) << QVariant(2) << QVariant(QStringLiteral("local")) << false << false;
        QTest::newRow("completed as text")
            << QVariant(QStringLiteral("true")) << QVariant(QStringLiteral("2"))
            << QVariant(QStringLiteral("local")) << false << false;
        QTest::newRow("older wizard")
            << QVariant(true) << QVariant(1) << QVariant(QStringLiteral("local")) << false << true;
        QTest::newRow("now inside Flatpak")
            << QVariant(true) << QVariant(2) << QVariant(QStringLiteral("local")) << true << true;
        QTest::newRow("completed inside Flatpak")
            << QVariant(true) << QVariant(2) << QVariant(QStringLiteral("flatpak")) << true << false;
        QTest::newRow("not completed")
            << QVariant(false) << QVariant(2) << QVariant(QStringLiteral("local")) << false << true;
        QTest::newRow("version unreadable") << QVariant(true) << QVariant(QStringLiteral("two"))
                                            << QVariant(QStringLiteral("local")) << false << true;
    }

    void shouldShow()
    {
        QFETCH(QVariant, completed);
        QFETCH(QVariant, version);
        QFETCH(QVariant, environment);
        QFETCH(bool, flatpak);
        QFETCH(bool, due);
        SetupManager::set_flatpak_for_testing(flatpak);
        if (completed.isValid())
            SettingsManager::set(QStringLiteral("onboarding/completed"), completed);
        if (version.isValid())
            SettingsManager::set(QStringLiteral("onboarding/version"), version);
        if (environment.isValid())
            SettingsManager::set(QStringLiteral("onboarding/last_environment"), environment);
        QCOMPARE(OnboardingDialog::should_show(), due);
    }

    void theSandboxHelpBoxCopiesTheCommand()
    {
        QApplication::clipboard()->clear();
        const auto answer = MessageBoxAnswerer::answerNextByText(QStringLiteral("Copy command"));
        OnboardingDialog::show_flatpak_permissions_dialog(nullptr);
        QVERIFY(answer->answered);
        QCOMPARE(answer->title, QStringLiteral("Flatpak sandbox"));
        QCOMPARE(answer->text, QStringLiteral("Tavelo is running in Flatpak sandbox."));
        QCOMPARE(answer->icon, QMessageBox::Warning);
        QCOMPARE(answer->buttons.size(), 3);
        QCOMPARE(QApplication::clipboard()->text(), FLATPAK_OVERRIDE_COMMAND);
        QCOMPARE(FLATPAK_OVERRIDE_COMMAND,
                 QStringLiteral("flatpak override --user --filesystem=home ") + APP_DESKTOP_ID);
    }

    void closingTheSandboxHelpBoxDoesNothing()
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const auto answer = MessageBoxAnswerer::answerNextByText(QStringLiteral("Close"));
        OnboardingDialog::show_flatpak_permissions_dialog(nullptr);
        QVERIFY(answer->answered);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }
};

TAVELO_TEST_MAIN(TestOnboardingDialog)
#include "TestOnboardingDialog.moc"
