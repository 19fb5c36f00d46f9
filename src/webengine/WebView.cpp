#include "webengine/WebView.h"

#include "webengine/AccountProfile.h"

#include "accounts/AccountStates.h"
#include "compat/EngineAccessibility.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "debug/engine/CrashDumpHandler.h"
#include "desktop/ResumeMonitor.h"
#include "downloads/DownloadManager.h"
#include "notifications/NotificationService.h"
#include "spelling/DictionariesManager.h"
#include "webengine/CallPage.h"
#include "webengine/PageController.h"
#include "webengine/TaveloBridge.h"
#include "webengine/UnreadTitle.h"
#include "webengine/WebClient.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <algorithm>
#include <stdexcept>

namespace {

// Throws with the file's name and the reason when it cannot be opened. insert_webrtc_shield and
// create_page catch that and print it, so the page is still made without the script.
QString readDataFile(const QString &relativePath)
{
    QFile file(APP_PATH() + u'/' + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
    return QString::fromUtf8(file.readAll());
}

// Replaces the "{name}" placeholders in one pass, so text that was put in is
// never scanned again. (A plain scan: every account page runs this at start.)
QString substitute(const QString &text, const QHash<QString, QString> &values)
{
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    // Braces that enclose no known name stay as they are. In "f(){ x={name}; }" the first brace
    // reaches to the first "}" and encloses " x={name", which is no name, so the search goes on
    // one character later, finds "{name}" and replaces just that.
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open + 1)) {
        const qsizetype close = text.indexOf(u'}', open + 1);
        // With no closing brace after this one, no later opening brace can have one either, so the
        // rest is copied as it stands.
        if (close < 0)
            break;
        const QStringView name = QStringView(text).mid(open + 1, close - open - 1);
        const bool isName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || c == u'_';
        });
        const auto found = isName ? values.constFind(name.toString()) : values.constEnd();
        if (found == values.constEnd())
            continue;
        // Copies everything since the last replacement, including braces passed over on the way.
        out += QStringView(text).mid(last, open - last);
        out += found.value();
        last = close + 1;
        open = close;
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString WebView::account_label() const
{
    AccountStates *states = AccountStates::instance();
    if (user && states->tracks(user->id()))
        return states->label(user->id());
    return AccountStates::label_of(user, page_index);
}

WebView::WebView(const UserPtr &user_, int page_index_, QWidget *parent)
    : QWebEngineView(parent)
    , user(user_)
    , page_index(page_index_)
{
    notification_service = new NotificationService(this);
    _reload_timer.setSingleShot(true);
    _reload_timer.setInterval(5000);
    connect(&_reload_timer, &QTimer::timeout, this, &WebView::load_page);
    _render_crash_reload_timer.setSingleShot(true);
    _render_crash_reload_timer.setInterval(1000);
    connect(&_render_crash_reload_timer, &QTimer::timeout, this, &WebView::load_page);
    connect(DictionariesManager::instance(), &DictionariesManager::changed, this,
            &WebView::configure_spellcheck);
    // After a suspend or an outage a failed or unfinished page loads again
    // at once instead of waiting for its own retry.
    connect(ResumeMonitor::instance(), &ResumeMonitor::resumed, this, &WebView::retry_now);

    if (user && user->enable())
        set_up();
}

WebView::~WebView()
{
    // Done here and not left to the deletion of child objects, which would take the profile, the
    // older child, before the page that still uses it.
    shutdown();
}

void WebView::set_up()
{
    if (user)
        m_zoom = user->zoomFactor();
    configure_signals();
    create_profile();
    create_page();
    compat::EngineAccessibility::engineStarted();
    if (!_gesture_filter_installed) {
        qApp->installEventFilter(this);
        _gesture_filter_installed = true;
    }
}

void WebView::configure_signals()
{
    // The view outlives its pages and profiles. Connecting again at each enabling would run every
    // handler twice for one signal.
    if (_signals_configured)
        return;
    _signals_configured = true;
    connect(this, &QWebEngineView::titleChanged, this, &WebView::handle_title_changed);
    connect(this, &QWebEngineView::loadStarted, this, [this] { _loading = true; });
    connect(this, &QWebEngineView::loadFinished, this, &WebView::handle_load_finished);
    connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &WebView::apply_theme);
}

void WebView::create_profile()
{
    profile = AccountProfile::create(user->id(), this);
    _cache_path = profile->cachePath();
    _storage_path = profile->persistentStoragePath();

    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                if (!m_proxy_probe.isEmpty() && download->url() == m_proxy_probe) {
                    if (download->state() == QWebEngineDownloadRequest::DownloadRequested)
                        download->cancel();
                    emit proxy_change_noticed();
                    return;
                }
                DownloadManager::on_downloadRequested(download, this);
                m_downloads.removeIf([](const QPointer<QWebEngineDownloadRequest> &each) {
                    return !each || each->isFinished();
                });
                m_downloads << download;
            });

    profile->setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> notification) {
        notification_service->notify({user->id(), page_index, account_label(), notification_service},
                                     std::move(notification));
    });
    configure_spellcheck();
}

void WebView::create_page()
{
    whatsapp_page = new PageController(profile, this);
    whatsapp_page->user_id = user->id();
    whatsapp_page->watch_media();
    connect(whatsapp_page, &PageController::call_window_opened, this, &WebView::call_window_opened);
    connect(whatsapp_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                handle_render_process_terminated(int(status), exitCode);
            });
    // Before anything asks the view for its page: asked first, the view
    // would make a page of its own on the engine's default profile.
    setPage(whatsapp_page);
    load_page();
    // A data file gone while running must not take the program down; the
    // page then works without the theme controller.
    try {
        insert_theme_controller();
    } catch (const std::exception &error) {
        Console::printLine(QStringLiteral("Error injecting web theme controller: %1")
                               .arg(QString::fromStdString(error.what())));
    }
}

void WebView::insert_theme_controller()
{
    // Each page gets its own bridge; tear_down deletes it after the page that holds its channel.
    _web_channel_bridge = new TaveloBridge(this);
    // The channel is offered in the same world the controller script runs in below; in another
    // world the script would not find it.
    whatsapp_page->setWebChannel(_web_channel_bridge->channel(), QWebEngineScript::MainWorld);

    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        throw std::runtime_error("qwebchannel.js: " + library.errorString().toStdString());
    // The web channel library and the color scheme are written into the controller's text, so one
    // script carries all it needs. The scheme is the one of this moment and stays in the script
    // for later reloads; that is why the bridge has the theme applied again when the controller
    // reports success.
    const QString controller = readDataFile(QStringLiteral("webengine/theme_controller.js"));
    const QString source
        = substitute(controller,
                     {{QStringLiteral("qwebchannel_js_code"), QString::fromUtf8(library.readAll())},
                      {QStringLiteral("current_color_scheme"),
                       compat::colorSchemeName(ThemeManager::get_current_color_scheme())}});

    QWebEngineScript script;
    script.setName(QStringLiteral("tavelo_web_theme_controller"));
    script.setSourceCode(source);
    // Late enough for the document's elements to exist, and in the main frame alone, unlike the
    // scripts that run at document creation.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::MainWorld);
    profile->scripts()->insert(script);
    // Inserting gives no result, so the script is looked up by its name to learn whether it is
    // there.
    if (profile->scripts()->find(script.name()).isEmpty())
        Console::printLine(QStringLiteral("Error injecting web theme controller: the script was not added"));
}

void WebView::load_page()
{
    // A sleeping page loads the client afresh when it wakes.
    if (_shutting_down || !user || !user->enable() || !whatsapp_page || is_suspended())
        return;
    if (page() != whatsapp_page)
        setPage(whatsapp_page);
    // Set before the load begins, so that retry_now sees a load under way even before the engine
    // reports its start.
    _loading = true;
    whatsapp_page->load(WebClient::url());
    // The view's own record of the zoom is applied with each load started here, so a reload after
    // a failure or crash keeps the user's zoom.
    whatsapp_page->setZoomFactor(m_zoom);
}

void WebView::set_zoom_factor_page(std::optional<double> step)
{
    // Without a step the zoom goes back to 1.0. A step is added to the present zoom and the sum is
    // held within the limits: 4.9 with a step of 0.25 would be 5.15 and becomes 5.0.
    if (!whatsapp_page)
        return;
    // The engine's own limits.
    m_zoom = std::clamp(step ? m_zoom + *step : 1.0, 0.25, 5.0);
    whatsapp_page->setZoomFactor(m_zoom);
}

void WebView::configure_spellcheck()
{
    // Also called when the dictionaries change, at which time a disabled account has no profile to
    // set.
    if (!user || !user->enable() || !profile)
        return;
    profile->setSpellCheckEnabled(DictionariesManager::enabled());
    profile->setSpellCheckLanguages(DictionariesManager::get_current_dicts());
}

// A sleeping page runs no scripts (the engine refuses them); when it wakes,
// its client loads afresh and takes up the theme and customizations then.

void WebView::apply_custom_css()
{
    if (user && user->enable() && whatsapp_page && !is_suspended())
        whatsapp_page->apply_custom_css();
}

void WebView::close_conversation()
{
    if (user && user->enable() && whatsapp_page && !is_suspended())
        whatsapp_page->close_conversation();
}

void WebView::apply_theme(ThemeManager::Type theme, compat::ColorScheme scheme)
{
    if (whatsapp_page && !is_suspended())
        whatsapp_page->apply_theme(theme, scheme);
}

// Sends the current theme even when it has not changed, for a controller that has just started or
// a client that switched its theme by itself.
void WebView::reapply_theme()
{
    apply_theme(ThemeManager::get_current_theme(), ThemeManager::get_current_color_scheme());
}

void WebView::enable_page()
{
    if (_shutting_down)
        return;
    // Both are null after disable_page, so the account gets a new profile and page; an account
    // that already has them is just shown.
    if (!whatsapp_page && !profile)
        set_up();
    show();
}

void WebView::disable_page()
{
    if (_shutting_down)
        return;
    // The shutdown flag stays unset, so enable_page can build everything again. The HTTP cache is
    // emptied, while the stored sign-in is left alone.
    tear_down(true);
}

void WebView::shutdown()
{
    if (_shutting_down)
        return;
    // Set before anything is released, so that handlers called during the teardown return early.
    // It is never cleared here: the view cannot be enabled again, and the destructor's call after
    // an earlier shutdown does nothing.
    _shutting_down = true;
    tear_down(false);
}

void WebView::tear_down(bool clearCache)
{
    // The timers go first, so neither can start a load once the page is being released.
    _reload_timer.stop();
    _render_crash_reload_timer.stop();

    // Has to come before hide() below, after which isHidden() is true and the zoom would not be
    // stored.
    if (!isHidden() && whatsapp_page && user)
        user->setZoomFactor(m_zoom);

    if (whatsapp_page)
        whatsapp_page->triggerAction(QWebEnginePage::Stop);

    if (_gesture_filter_installed) {
        qApp->removeEventFilter(this);
        _gesture_filter_installed = false;
    }

    // Hidden while its page still exists: hiding tells the page, and a view
    // without one would make one on the default profile that outlives it.
    hide();
    if (whatsapp_page) {
        whatsapp_page->setDevToolsPage(nullptr);
        if (page() == whatsapp_page)
            setPage(nullptr);
        // Deleted at once and not by deleteLater: the engine requires a profile to outlive its
        // pages, and this profile is deleted at the end of this method.
        delete whatsapp_page.data();
    }
    whatsapp_page = nullptr;
    if (_web_channel_bridge)
        delete _web_channel_bridge.data();
    _web_channel_bridge = nullptr;

    if (_devtools_view) {
        _devtools_view->setPage(nullptr);
        _devtools_view->close();
    }
    // The developer tools page was made on the same profile, so it must be gone before the profile
    // as well. It goes before its parent view, which then no longer has it as a child.
    delete _devtools_page.data();
    delete _devtools_view.data();
    _devtools_page = nullptr;
    _devtools_view = nullptr;

    if (profile) {
        // The crash handler has to let go of the profile while it still exists.
        CrashDumpHandler::crash_handler().unregister_profile(profile);
        if (clearCache)
            profile->clearHttpCache();
        delete profile.data();
    }
    profile = nullptr;
}

void WebView::showEvent(QShowEvent *event)
{
    // A view whose page was released has nothing to show, and must not make
    // a page on the default profile to show it.
    if (whatsapp_page)
        QWebEngineView::showEvent(event);
    else
        QWidget::showEvent(event);
}

void WebView::hideEvent(QHideEvent *event)
{
    // The same split as in showEvent: the engine's handler would ask for a page.
    if (whatsapp_page)
        QWebEngineView::hideEvent(event);
    else
        QWidget::hideEvent(event);
}

void WebView::remove_files()
{
    // A disabled account has no profile in this run, and so no recorded
    // paths: its sign-in and storage must go all the same.
    if (user && !user->id().isEmpty()) {
        const auto [cache, storage] = AccountProfile::profile_paths(user->id());
        if (_cache_path.isEmpty())
            _cache_path = cache;
        if (_storage_path.isEmpty())
            _storage_path = storage;
    }
    const QStringList paths = {_cache_path, _storage_path};
    const auto removeAll = [paths] {
        for (const QString &path : paths) {
            if (!path.isEmpty())
                QDir(path).removeRecursively();
        }
    };
    removeAll();
    // The engine lets go of a released profile's files a moment later and may
    // still write to them until then; sweep once more after that.
    QTimer::singleShot(1500, qApp, removeAll);
    _cache_path.clear();
    _storage_path.clear();
}

void WebView::open_devtools()
{
    if (!user || !user->enable() || !whatsapp_page)
        return;
    if (!_devtools_view) {
        _devtools_view = new QWebEngineView();
        // Closing the window just hides it, so the next call finds the same view and page again.
        _devtools_view->setAttribute(Qt::WA_DeleteOnClose, false);
        const QString name = user->name().isEmpty() ? tr("Account") : user->name();
        _devtools_view->setWindowTitle(QStringLiteral("DevTools - %1").arg(name));
        _devtools_view->resize(1100, 700);
    }
    if (!_devtools_page) {
        // On the account's profile, with the tools view as its parent; tear_down deletes it
        // together with that view.
        _devtools_page = new QWebEnginePage(profile, _devtools_view);
        _devtools_view->setPage(_devtools_page);
    }
    whatsapp_page->setDevToolsPage(_devtools_page);
    _devtools_view->show();
    _devtools_view->raise();
    _devtools_view->activateWindow();
}

void WebView::close_devtools()
{
    // Hiding is enough for suspend, which asks whether the tools are visible and not whether they
    // exist.
    if (_devtools_view)
        _devtools_view->hide();
}

void WebView::handle_title_changed(const QString &title)
{
    if (user)
        AccountStates::instance()->report_count(user->id(), UnreadTitle::count(title));
}

void WebView::handle_load_finished(bool ok)
{
    // Both flags are set before the early return, since retry_now relies on them whatever the
    // outcome of the load.
    _loading = false;
    _load_failed = !ok;
    if (ok || _shutting_down || !user || !user->enable() || !whatsapp_page)
        return;
    Console::printLine(QStringLiteral("You are not connected to the Internet."));
    // If the next load fails too, this runs again, so the page is tried about 5 seconds after each
    // failure until one succeeds or a check stops it.
    _reload_timer.start();
}

bool WebView::retry_now()
{
    // A page that loaded well is left alone. A load still under way counts like a failed one and
    // is started over; the result tells whether a load was requested.
    if (_shutting_down || !user || !user->enable() || !whatsapp_page || is_suspended()
        || !(_loading || _load_failed))
        return false;
    // Otherwise the waiting timer could start another load in the middle of this one.
    _reload_timer.stop();
    load_page();
    return true;
}

void WebView::handle_render_process_terminated(int terminationStatus, int exitCode)
{
    if (_shutting_down || !user || !user->enable() || !whatsapp_page)
        return;
    // A renderer that ended normally was ended by the engine itself: putting
    // an account to sleep discards its page, and the engine tells of that
    // too (from Qt 6.8 on), sometimes only after the account was woken again:
    // a reload then loads the woken client a second time, mid-load.
    if (terminationStatus == QWebEnginePage::NormalTerminationStatus && exitCode == 0)
        return;
    Console::printLine(QStringLiteral("Tab renderer crashed (status=%1, code=%2). Reloading...")
                           .arg(QString::number(terminationStatus), QString::number(exitCode)));
    // load_page checks the account and the page again when the timer fires, as the account may be
    // disabled or asleep by then.
    _render_crash_reload_timer.start();
}

bool WebView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture
        && SettingsManager::get(SettingsKeys::WEB_DISABLE_PINCH, false).toBool())
        return true;
    return QWebEngineView::event(event);
}

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == this || isAncestorOf(widget))
            && SettingsManager::get(SettingsKeys::WEB_DISABLE_PINCH, false).toBool())
            return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // popup() at the end returns while the menu is still open, so the menu has to delete itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    static const QStringList removed = {
        QStringLiteral("Back"),
        QStringLiteral("View page source"),
        QStringLiteral("Save page"),
        QStringLiteral("Forward"),
        QStringLiteral("Open link in new tab"),
        QStringLiteral("Save link"),
        QStringLiteral("Open link in new window"),
        QStringLiteral("Paste and match style"),
        QStringLiteral("Reload"),
        QStringLiteral("Copy image address"),
    };
    static const char *const renamed[] = {"Undo",       "Redo",       "Cut",
                                          "Copy",       "Paste",      "Select all",
                                          "Save image", "Copy image", "Copy link address"};
    // actions() gives a list of its own, so removing an entry from the menu does not disturb the
    // loop.
    for (QAction *action : menu->actions()) {
        // Taken once, without the shortcut marks, and before any renaming, so the comparisons
        // below still see the engine's label and not the translation.
        const QString text = action->text().remove(u'&');
        if (removed.contains(text)) {
            menu->removeAction(action);
            continue;
        }
        for (const char *source : renamed) {
            if (text == QLatin1String(source))
                action->setText(tr(source));
        }
        if (text == u"Copy link address") {
            // The engine's own handler is cut off first, or it would write to the clipboard as
            // well. The page is checked at the click, because it may have been released while the
            // menu was open.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] {
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                if (whatsapp_page)
                    clipboard->setText(whatsapp_page->link_context);
            });
        }
    }

    if (profile) {
        menu->addSeparator();
        QAction *spelling = menu->addAction(tr("Check Spelling"));
        spelling->setCheckable(true);
        // Ticked before the signal is connected, so showing the present state does not count as a
        // change by the user.
        spelling->setChecked(profile->isSpellCheckEnabled());
        connect(spelling, &QAction::toggled, this, [this](bool checked) {
            Console::printLine(QStringLiteral("Correção ortográfica: %1").arg(checked ? u"True" : u"False"));
            DictionariesManager::set_enabled(checked);
        });
        if (profile->isSpellCheckEnabled()) {
            QMenu *languages = menu->addMenu(tr("Select Language"));
            const QStringList chosen = profile->spellCheckLanguages();
            for (const QString &name : DictionariesManager::list()) {
                QAction *language = languages->addAction(name);
                language->setCheckable(true);
                language->setChecked(chosen.contains(name));
                // Ticking adds to the languages already checked, as the
                // settings page does: one text may hold two languages.
                connect(language, &QAction::triggered, this, [name](bool checked) {
                    Console::printLine((checked
                                            ? QStringLiteral("Linguagem selecionada via menu de contexto: %1")
                                            : QStringLiteral("Linguagem removida via menu de contexto: %1"))
                                           .arg(name));
                    DictionariesManager::set_lang_chosen(name, checked);
                });
            }
        }
    }
    menu->popup(event->globalPos());
}

bool WebView::suspend()
{
    if (is_suspended())
        return true;
    // Discarding throws away the document and its renderer, so a page stays awake while it is
    // visible, downloading, was heard a moment ago or has its developer tools open.
    if (_shutting_down || !whatsapp_page || isVisible() || has_work_in_progress()
        || (_devtools_view && _devtools_view->isVisible()))
        return false;
    _reload_timer.stop();
    _render_crash_reload_timer.stop();
    // The engine refuses a page that is visible (it says so on the console);
    // the state it ends in is the answer.
    whatsapp_page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    return is_suspended();
}

void WebView::wake()
{
    if (whatsapp_page && is_suspended())
        whatsapp_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

bool WebView::is_suspended() const
{
    // Asked of the page each time, so no flag of the view can disagree with the engine. Without a
    // page the answer is false, so callers that need a page check for it themselves.
    return whatsapp_page && whatsapp_page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

qint64 WebView::renderer_pid() const
{
    // 0 means there is no renderer to speak of, either for want of a page or because the page is
    // asleep.
    return whatsapp_page && !is_suspended() ? whatsapp_page->renderProcessPid() : 0;
}

bool WebView::has_work_in_progress() const
{
    for (const QPointer<QWebEngineDownloadRequest> &download : m_downloads) {
        // Entries whose download was deleted have turned null and do not count.
        if (download && !download->isFinished())
            return true;
    }
    return whatsapp_page && whatsapp_page->recentlyAudible();
}

void WebView::notice_proxy_change()
{
    if (!profile || _shutting_down || is_suspended())
        return;
    // Each profile reads the application proxy lazily, when it next resolves
    // a proxy, and that one resolution still uses the old proxy: after an
    // account switch the account's first request would leave through the
    // previous account's proxy. A download from a closed loopback port makes
    // the profile resolve once without anything leaving the machine (loopback
    // never goes through a proxy); the request is dropped when it comes back.
    QTcpServer port;
    // Port 0 lets the system choose a free port. It is closed again before the request goes out,
    // so this program does not answer there.
    if (!port.listen(QHostAddress::LocalHost, 0))
        return;
    // Noted before the request is made, because the profile's download handler recognizes the
    // probe by this address.
    m_proxy_probe = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port.serverPort()));
    port.close();
    page()->download(m_proxy_probe);
}
