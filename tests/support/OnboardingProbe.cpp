// The real start-up with a test at the keyboard: runs the program's own entry
// (Startup::run) and answers the first-run wizard as the environment variable
// TAVELO_PROBE_SCRIPT says, a comma-separated list of actions:
//   next, back, finish, close, check:<box>, uncheck:<box>, report, flatseal
// What it saw goes to standard output, one "probe:" line each. Once the
// window is up with nothing modal over it, it quits as the Quit command does.
// TAVELO_PROBE_FLATPAK=1 makes the program believe it runs inside Flatpak.

#include "app/Startup.h"
#include "environment/SetupManager.h"
#include "gui/accounts/Browser.h"
#include "gui/application/ApplicationWindow.h"
#include "gui/onboarding/OnboardingWizardDialog.h"
#include "gui/window/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstdio>

namespace {

bool s_wizardSeen = false;

void say(const QString &line)
{
    std::printf("probe: %s\n", qPrintable(line));
    std::fflush(stdout);
}

void report(_OnboardingWizardDialog *wizard)
{
    for (QCheckBox *box : wizard->findChildren<QCheckBox *>())
        say(QStringLiteral("box %1 checked=%2 enabled=%3")
                .arg(box->objectName())
                .arg(int(box->isChecked()))
                .arg(int(box->isEnabled())));
}

void answer(_OnboardingWizardDialog *wizard)
{
    s_wizardSeen = true;
    say(QStringLiteral("wizard shown"));
    say(QStringLiteral("step %1").arg(wizard->step_label->text()));
    const QStringList script = qEnvironmentVariable("TAVELO_PROBE_SCRIPT").split(u',', Qt::SkipEmptyParts);
    for (const QString &action : script) {
        if (action == u"next") {
            wizard->next_button->click();
            say(QStringLiteral("step %1").arg(wizard->step_label->text()));
        } else if (action == u"back") {
            wizard->back_button->click();
            say(QStringLiteral("step %1").arg(wizard->step_label->text()));
        } else if (action == u"finish") {
            wizard->finish_button->click();
        } else if (action == u"close") {
            wizard->close();
        } else if (action.startsWith(u"check:") || action.startsWith(u"uncheck:")) {
            auto *box = wizard->findChild<QCheckBox *>(action.section(u':', 1));
            if (!box)
                say(QStringLiteral("no box %1").arg(action));
            else if (box->isChecked() != action.startsWith(u"check:"))
                box->click();
        } else if (action == u"report") {
            report(wizard);
        } else if (action == u"flatseal") {
            QApplication::clipboard()->clear();
            wizard->flatseal_button->click();
            say(QStringLiteral("clipboard [%1]").arg(QApplication::clipboard()->text()));
        } else {
            say(QStringLiteral("unknown action %1").arg(action));
        }
    }
}

void watch()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (auto *wizard = qobject_cast<_OnboardingWizardDialog *>(QApplication::activeModalWidget())) {
            if (!s_wizardSeen)
                answer(wizard);
            return;
        }
        ApplicationWindow *window = ApplicationWindow::get();
        if (!window || !window->widget()->isVisible() || QApplication::activeModalWidget())
            return;
        timer->stop();
        say(s_wizardSeen ? QStringLiteral("wizard was shown") : QStringLiteral("wizard none"));
        Browser *container = window->account_container();
        say(QStringLiteral("flatpak button %1")
                .arg(container && container->btn_flatpak_help ? QStringLiteral("yes")
                                                              : QStringLiteral("no")));
        window->quit();
    });
    timer->start();
}

} // namespace

// Runs as soon as the program makes its application object.
Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("TAVELO_PROBE_FLATPAK") == u"1")
        SetupManager::set_flatpak_for_testing(true);
    return Startup::run(argc, argv);
}
