#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/SingleApplication.h"
#include "app/TerminationSignals.h"
#include "app/TranslationManager.h"
#include "config/Database.h"
#include "config/PrivateFiles.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "config/WriteFailures.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "debug/FatalSignalLog.h"
#include "debug/engine/CrashDumpHandler.h"
#include "desktop/AutostartManager.h"
#include "environment/SetupManager.h"
#include "gui/accounts/Browser.h"
#include "gui/application/ApplicationWindow.h"
#include "gui/dialogs/AlertManager.h"
#include "gui/dialogs/DialogDumpHandler.h"
#include "gui/frame/ClientSideRendering.h"
#include "gui/onboarding/OnboardingDialog.h"
#include "gui/window/ApplicationStyle.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/DatabaseRecovery.h"
#include "models/User.h"
#include "notifications/IconRenderer.h"
#include "proxy/ProxyManager.h"
#include "proxy/ProxyRouter.h"
#include "resources/TrayIcon.h"
#include "theme/ThemeManager.h"
#include "tray/LauncherEntry.h"
#include "webengine/AccountProfile.h"
#include "webengine/WebView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QUrl>
#include <memory>

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void openProjectPageOnFirstRun()
{
    if (!SettingsManager::get(SettingsKeys::WEBSITE_OPEN_PAGE, true).toBool())
        return;
    QDesktopServices::openUrl(QUrl(PROJECT_PAGE_URL));
    SettingsManager::set(SettingsKeys::WEBSITE_OPEN_PAGE, false);
}

} // namespace

QStringList Startup::missingDataFiles()
{
    static const QStringList required = {
        QStringLiteral("webengine/theme_controller.js"),
        QStringLiteral("webengine/webrtc_shield.js"),
    };
    QStringList missing;
    for (const QString &file : required) {
        if (!QFileInfo(QDir(APP_PATH()).filePath(file)).isFile())
            missing << file;
    }
    return missing;
}

bool Startup::checkAccountsDatabase()
{
    const QString profilesRoot = QFileInfo(AccountProfile::profile_paths(User::USER_DEFAULT).second).path();
    const DatabaseRecovery::Result result = DatabaseRecovery::check(profilesRoot);
    const QString file = QDir::toNativeSeparators(Database::DATABASE_FILE());
    switch (result.state) {
    case DatabaseRecovery::State::Healthy:
        return true;
    case DatabaseRecovery::State::Recovered:
        AlertManager::warning(
            nullptr, QCoreApplication::translate("Startup", "Accounts database replaced"),
            (result.restored_ids.isEmpty()
                 ? QCoreApplication::translate(
                     "Startup",
                     "Tavelo could not read its accounts database. The file was kept as:\n{kept}\n\n"
                     "No account's sign-in was found on this computer, so Tavelo starts with a new "
                     "account.")
                 : QCoreApplication::translate(
                     "Startup",
                     "Tavelo could not read its accounts database. The file was kept as:\n{kept}\n\n"
                     "A new database was made with the {count} accounts whose sign-in is still on this "
                     "computer; their names and icon colours are back to the standard ones."))
                .replace(QStringLiteral("{kept}"), QDir::toNativeSeparators(result.kept_as))
                .replace(QStringLiteral("{count}"), QString::number(result.restored_ids.size())));
        return true;
    case DatabaseRecovery::State::ReadOnly:
        AlertManager::warning(nullptr,
                              QCoreApplication::translate("Startup", "Accounts database is read-only"),
                              QCoreApplication::translate(
                                  "Startup",
                                  "Tavelo cannot store changes in its accounts database:\n{file}\n({error})"
                                  "\n\nYour accounts open as they are, but new accounts, names and zoom "
                                  "levels are not kept until the file can be written again.")
                                  .replace(QStringLiteral("{file}"), file)
                                  .replace(QStringLiteral("{error}"), result.error));
        return true;
    case DatabaseRecovery::State::Locked:
        Console::printError(QStringLiteral("Accounts database locked: %1 (%2)").arg(file, result.error));
        AlertManager::critical(
            nullptr, QCoreApplication::translate("Startup", "Accounts database in use"),
            QCoreApplication::translate("Startup",
                                        "Another program is using Tavelo's accounts database:\n{file}\n\n"
                                        "Close that program and start Tavelo again.")
                .replace(QStringLiteral("{file}"), file));
        return false;
    case DatabaseRecovery::State::Failed:
        Console::printError(QStringLiteral("Accounts database unusable: %1 (%2)").arg(file, result.error));
        AlertManager::critical(nullptr,
                               QCoreApplication::translate("Startup", "Accounts database unreadable"),
                               QCoreApplication::translate(
                                   "Startup",
                                   "Tavelo cannot read its accounts database and could not keep it aside:"
                                   "\n{file}\n({error})\n\nNothing was changed.")
                                   .replace(QStringLiteral("{file}"), file)
                                   .replace(QStringLiteral("{error}"), result.error));
        return false;
    }
    return true;
}

void Startup::connectChatLinks(SingleApplication &app)
{
    // Whichever window is top-level when a link arrives opens it.
    QObject::connect(&app, &SingleApplication::messageReceived, &app, [](const QString &link) {
        if (ApplicationWindow *window = ApplicationWindow::get())
            window->xdgOpenChat(link);
    });
}

void Startup::connectWriteFailures(SingleApplication &app)
{
    // Queued: a failure is found inside a write (a settings sync, a download
    // signal) and the message waits for the event loop, over the window.
    QObject::connect(
        WriteFailures::instance(), &WriteFailures::failed, &app,
        [&app](WriteFailures::Store store, const QString &path, const QString &reason, const QString &kept) {
            AlertManager::write_failed(app.getWindow(), store, path, reason, kept);
        },
        Qt::QueuedConnection);
}

void Startup::prepareCrashReports()
{
    // Opens the fatal-signal log and installs its handlers.
    CrashDumpHandler::crash_handler();
    // A report made while there are widgets says where it is.
    CrashDumpHandler::set_dialog([](const QString &report) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            DialogDumpHandler::show_dialog(report);
    });
    ProxyRouter::set_thread_setup(&FatalSignalLog::prepareThread);
}

int Startup::run(int argc, char **argv)
{
    // First of all: a fatal signal anywhere in what follows leaves its stack.
    prepareCrashReports();
    // A logout may come at any moment; from now on it waits for the event loop.
    TerminationSignals::install();
    // Before anything reads or writes them: files an older version left
    // readable by other users become the user's alone.
    PrivateFiles::tighten_at_start();
    // Before the arguments are read or handed to the toolkit.
    CommandLine::hideArguments(argc, argv);
    const QStringList arguments = argumentList(argc, argv);
    const QString program
        = arguments.isEmpty() ? QStringLiteral("tavelo") : QFileInfo(arguments.first()).fileName();

    const CommandLine commandLine = CommandLine::parse(arguments);
    if (!commandLine.error.isEmpty()) {
        Console::printError(CommandLine::usageText(program));
        Console::printError(QStringLiteral("%1: error: %2").arg(program, commandLine.error));
        return 2;
    }
    if (commandLine.help) {
        Console::printLine(CommandLine::helpText(program));
        return 0;
    }

    if (!commandLine.setSettings.isEmpty()) {
        for (const auto &[key, value] : commandLine.setSettings) {
            Console::printLine(
                QStringLiteral("Configurando %1 para %2").arg(key, CommandLine::shownValue(key, value)));
            SettingsManager::set(key, value);
        }
        // Nothing else would write the file before the event loop runs.
        SettingsManager::flush();
    }

    SetupManager::apply(arguments);
    TranslationManager::apply();
    // From here on an error nothing else catches leaves a report behind.
    CrashDumpHandler::crash_handler().install();

    // The web engine shares OpenGL contexts with the widgets it lives in.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A second start hands its link over and ends inside the constructor.
    SingleApplication app(APP_ID, argc, argv);
    // Over the style the user chose (-style, QT_STYLE_OVERRIDE) or the platform's.
    QApplication::setStyle(new ApplicationStyle(QStyleFactory::create(QApplication::style()->name())));
    ApplicationStyle::follow_theme();
    // Every account page needs these; without them a window would come up
    // broken. Say what is missing and where it was looked for, and stop.
    if (const QStringList missing = missingDataFiles(); !missing.isEmpty()) {
        Console::printError(QStringLiteral("Tavelo cannot start: data files are missing: %1")
                                .arg(missing.join(QStringLiteral(", "))));
        Console::printError(QStringLiteral("Looked for the data folder in: %1")
                                .arg(APP_PATH_CANDIDATES().join(QStringLiteral(", "))));
        return 1;
    }
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setDesktopFileName(APP_DESKTOP_ID);
    QApplication::setOrganizationDomain(APP_DOMAIN);
    QApplication::setWindowIcon(TrayIcon::getIcon());
    // The window lives in the tray when closed; only the quit commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    SetupManager::apply_qt_scale_factor_rounding_policy();
    // The one instance from here on (a second start ended above): pictures
    // of an earlier run's notifications have nothing left to show.
    IconRenderer::remove_left_overs();

    connectChatLinks(app);
    connectWriteFailures(app);

    // Until the window exists there is no state to store: a logout ends the
    // start at once, also from inside a message box, whose loop ends with
    // the application's.
    bool windowBuilt = false;
    bool endedBySession = false;
    QObject::connect(TerminationSignals::instance(), &TerminationSignals::received, &app,
                     [&windowBuilt, &endedBySession](int) {
                         if (windowBuilt)
                             return;
                         endedBySession = true;
                         QCoreApplication::exit(0);
                     });

    ThemeManager::start();
    // Before the first web profile: each profile takes the application proxy
    // when it first needs one.
    ProxyManager::start_router();
    // The credential store answers in its own time; ask it before any
    // account is shown, never while one is being switched to.
    ProxyManager::preload_passwords();

    // Accounts are read as the window is built: an unreadable database is
    // dealt with first, or the window would come up with no account at all.
    const bool databaseUsable = checkAccountsDatabase();
    if (endedBySession)
        return 0;
    if (!databaseUsable)
        return 1;

    windowBuilt = true;
    MainWindow window;
    // Read once: the frame cannot come or go while the program runs.
    std::unique_ptr<ClientSideRendering> frame;
    if (SettingsManager::get(SettingsKeys::SYSTEM_CSR, false).toBool())
        frame = std::make_unique<ClientSideRendering>(&window);
    QWidget *topLevel = frame ? static_cast<QWidget *>(frame.get()) : &window;
    app.setWindow(topLevel);
    app.setActivationWindow(topLevel);
    if (frame)
        frame->load_settings();
    else
        window.load_settings();
    ProxyManager::apply();
    // Locked before anything is shown: the window comes up with its lock
    // screen, never with an account's page for a moment.
    AppLock::start();
    LauncherEntry::start();
    AutostartManager::follow_setting();

    // A session that ends (logout, shutdown, a terminal's Ctrl+C) quits as the
    // Quit command does, never asking, so nothing of the state is lost.
    QObject::connect(TerminationSignals::instance(), &TerminationSignals::received, &window,
                     [&window](int) { window.quit_now(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &MainWindow::save_window_state);

    // A first run walks through the main choices over the shown window, and
    // never starts hidden: the window would have nothing to come back to.
    const bool onboarding = OnboardingDialog::should_show();
    if (onboarding) {
        topLevel->show();
        OnboardingDialog::run(topLevel);
    }

    // A quit during the onboarding (a logout, the tray's Quit) ended only
    // the wizard's loop: nothing more is opened or shown on the way out.
    const bool quitting = window.quit_requested();
    if (!quitting) {
        openProjectPageOnFirstRun();
        // A chat link clicked while the program was not running asks to see
        // that chat, as it would from a running instance.
        const QString chatLink = commandLine.chatLinks.value(0);
        const bool startHidden = !onboarding && chatLink.isEmpty()
            && (SettingsManager::get(SettingsKeys::SYSTEM_START_BACKGROUND, false).toBool()
                || commandLine.hideStart);
        // Hidden in the tray, or minimized where there is none to come back from.
        if (startHidden)
            window.go_to_background();
        else
            topLevel->show();
        if (!chatLink.isEmpty())
            ApplicationWindow::get()->xdgOpenChat(chatLink);
    }

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, &ThemeManager::stop);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, window.browser, &Browser::shutdown);

    const int status = quitting ? 0 : QApplication::exec();
    ThemeManager::stop();
    window.browser->shutdown();
    // Views given up during shut-down go now, while the engine is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsManager::flush();
    return status;
}
