#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/Constants.h"
#include "app/SetupManager.h"
#include "app/SingleApplication.h"
#include "app/TranslationManager.h"
#include "controllers/Browser.h"
#include "controllers/MainWindow.h"
#include "resources/TrayIcon.h"
#include "services/ProxyManager.h"
#include "services/SettingsManager.h"
#include "services/ThemeManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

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
    if (!SettingsManager::get(QStringLiteral("website/open_page"), true).toBool())
        return;
    QDesktopServices::openUrl(QUrl(PROJECT_PAGE_URL));
    SettingsManager::set(QStringLiteral("website/open_page"), false);
}

} // namespace

void Startup::connectChatLinks(SingleApplication &app)
{
    // Whichever window is top-level when a link arrives opens it.
    QObject::connect(&app, &SingleApplication::messageReceived, &app, [](const QString &link) {
        if (MainWindow *window = MainWindow::topLevelWindow())
            window->xdgOpenChat(link);
    });
}

int Startup::run(int argc, char **argv)
{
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
            Console::printLine(QStringLiteral("Configurando %1 para %2").arg(key, value));
            SettingsManager::set(key, value);
        }
        // Nothing else would write the file before the event loop runs.
        SettingsManager::_get_settings()->sync();
    }

    SetupManager::apply(arguments);
    TranslationManager::apply();

    // The web engine shares OpenGL contexts with the widgets it lives in.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A second start hands its link over and ends inside the constructor.
    SingleApplication app(APP_ID, argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setDesktopFileName(APP_DESKTOP_ID);
    QApplication::setOrganizationDomain(APP_DOMAIN);
    QApplication::setWindowIcon(TrayIcon::getIcon());
    // The window lives in the tray when closed; only the quit commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    SetupManager::apply_qt_scale_factor_rounding_policy();

    connectChatLinks(app);

    ThemeManager::start();

    MainWindow window;
    app.setWindow(&window);
    app.setActivationWindow(&window);
    window.load_settings();
    ProxyManager::apply();

    openProjectPageOnFirstRun();

    const bool startHidden = SettingsManager::get(QStringLiteral("system/start_background"), false).toBool()
        || commandLine.hideStart;
    if (startHidden)
        window.hide();
    else
        window.show();

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, &ThemeManager::stop);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, window.browser, &Browser::shutdown);

    const int status = QApplication::exec();
    ThemeManager::stop();
    window.browser->shutdown();
    // Views given up during shut-down go now, while the engine is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsManager::_get_settings()->sync();
    return status;
}
