#include "webengine/PageController.h"

#include "compat/engine/ForceDarkMode.h"
#include "compat/engine/PagePermissions.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "customizations/CustomizationsManager.h"
#include "lock/AppLock.h"
#include "proxy/ProxyManager.h"
#include "webengine/AddonsManager.h"
#include "webengine/CallPage.h"
#include "webengine/MediaPermissions.h"
#include "webengine/MediaWatch.h"
#include "webengine/NavigationGate.h"
#include "webengine/WebClient.h"
#include "webengine/WebView.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <utility>

namespace {

// A JavaScript string literal for any text: JSON encoding, with the two line
// separators that older engines do not accept inside literals escaped too.
QString jsString(const QString &text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    // Keeps the literal safe also if a script ever lands inside an HTML <script>.
    json.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return json;
}

} // namespace

PageController::PageController(QWebEngineProfile *profile, WebView *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        link_url = url;
        if (!url.isEmpty())
            link_context = url;
    });
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_loaded = false; });
    // A sleeping page has no document: what waits for the client waits for
    // the load that waking it starts.
    connect(this, &QWebEnginePage::lifecycleStateChanged, this, [this](LifecycleState state) {
        if (state == LifecycleState::Discarded)
            m_loaded = false;
    });
    connect(this, &QWebEnginePage::loadFinished, this, &PageController::_on_load_finished);
    // Only the client's own hosts get what they ask for (notifications at
    // once, the camera and the microphone once the user said so); anything
    // else is refused.
    compat::PagePermissions::answer(this, [this](const compat::PermissionRequest &request) {
        MediaPermissions::decide(request, user_id, dialog_parent());
    });
    compat::DesktopMedia::connect(this, [this](const compat::DesktopMediaChoice &choice) {
        MediaPermissions::choose_screen(choice, user_id, dialog_parent());
    });
    connect(AppLock::instance(), &AppLock::locked, this, [this] {
        if (m_page_dialog)
            m_page_dialog->reject();
    });
    // The engine keeps proxy credentials per profile: answering the router
    // with this account's own is what tells its connections from the others'.
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
                ProxyManager::answer_challenge(user_id, proxyHost, authenticator);
            });
}

PageController::~PageController()
{
    // Whoever shows its windows lets go of them now, while their page and
    // its profile are still whole.
    for (CallPage *call : call_pages())
        emit call->withdrawn();
}

void PageController::watch_media()
{
    if (!m_media_watch)
        m_media_watch = new MediaWatch(this, user_id);
}

CallPage *PageController::new_window()
{
    auto *page = new CallPage(profile(), this, user_id);
    connect(page, &CallPage::wanted, this, [this, page] { emit call_window_opened(page); });
    return page;
}

QList<CallPage *> PageController::call_pages() const
{
    return findChildren<CallPage *>(Qt::FindDirectChildrenOnly);
}

QWidget *PageController::dialog_parent() const
{
    return qobject_cast<QWidget *>(parent());
}

int PageController::run_page_dialog(QDialog &dialog)
{
    m_page_dialog = &dialog;
    return dialog.exec();
}

void PageController::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin)
    if (AppLock::instance()->is_locked())
        return;
    const auto *view = qobject_cast<const WebView *>(parent());
    QMessageBox box(QMessageBox::Information, view ? view->account_label() : QString(), msg, QMessageBox::Ok,
                    dialog_parent());
    box.setTextFormat(Qt::PlainText);
    run_page_dialog(box);
}

bool PageController::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin)
    if (AppLock::instance()->is_locked())
        return false;
    const auto *view = qobject_cast<const WebView *>(parent());
    QMessageBox box(QMessageBox::Question, view ? view->account_label() : QString(), msg,
                    QMessageBox::Ok | QMessageBox::Cancel, dialog_parent());
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(QMessageBox::Cancel);
    return run_page_dialog(box) == QMessageBox::Ok;
}

bool PageController::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                      const QString &defaultValue, QString *result)
{
    Q_UNUSED(securityOrigin)
    if (AppLock::instance()->is_locked())
        return false;
    const auto *view = qobject_cast<const WebView *>(parent());
    QInputDialog dialog(dialog_parent());
    dialog.setWindowTitle(view ? view->account_label() : QString());
    dialog.setLabelText(msg);
    // The page's words, never markup.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(defaultValue);
    if (run_page_dialog(dialog) != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.textValue();
    return true;
}

QStringList PageController::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                        const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(oldFiles)
    if (AppLock::instance()->is_locked())
        return {};
    QFileDialog dialog(dialog_parent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == FileSelectOpenMultiple ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    if (SettingsManager::get(SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG, false).toBool())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The page's accepted types (".pdf", "image/png", "image/*") as name patterns.
    QStringList patterns;
    const QMimeDatabase types;
    for (const QString &accepted : acceptedMimeTypes) {
        if (accepted.startsWith(u'.')) {
            patterns << u'*' + accepted;
        } else if (accepted.endsWith(QStringLiteral("/*"))) {
            const QString family = accepted.chopped(1);
            for (const QMimeType &type : types.allMimeTypes()) {
                if (type.name().startsWith(family))
                    patterns << type.globPatterns();
            }
        } else {
            patterns << types.mimeTypeForName(accepted).globPatterns();
        }
    }
    patterns.removeDuplicates();
    if (!patterns.isEmpty())
        dialog.setNameFilter(patterns.join(u' '));
    if (run_page_dialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

int PageController::pageIndex() const
{
    const auto *view = qobject_cast<const WebView *>(parent());
    return view ? view->page_index : 0;
}

bool PageController::isAllowedOrigin(const QUrl &origin)
{
    return MediaPermissions::allowed_origin(origin);
}

bool PageController::isNavigableScheme(const QString &scheme)
{
    return NavigationGate::isNavigableScheme(scheme);
}

bool PageController::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (!NavigationGate::allowsNavigation(url)) {
        // The engine hands addresses of schemes it cannot show to the
        // desktop's handler; from a page that is a way to run local files and
        // custom handlers, so those navigations stop here.
        if (!isNavigableScheme(scheme))
            Console::printLine(
                QStringLiteral("Refused to open an address with the scheme \"%1\" from a page.").arg(scheme));
        return false;
    }
    if (scheme == u"mailto") {
        // Handed over here rather than by the engine, so that only the
        // fields a mail may be started with reach the mail program.
        openExternally(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *PageController::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    return new_window();
}

QUrl PageController::normalize_url(const QUrl &url)
{
    QUrl normalized = url;
    if (url.hasQuery()) {
        // Decode every %XX as UTF-8 while "+" stays a plus.
        const QByteArray raw = url.query(QUrl::FullyEncoded).toUtf8();
        normalized.setQuery(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)), QUrl::DecodedMode);
    }
    return normalized;
}

bool PageController::openExternally(const QUrl &url)
{
    if (!NavigationGate::allowsDesktop(url)) {
        Console::printLine(QStringLiteral("Refused to open an address with the scheme \"%1\" from a page.")
                               .arg(url.scheme().toLower()));
        return false;
    }
    return QDesktopServices::openUrl(NavigationGate::forDesktop(url));
}

void PageController::_on_load_finished(bool ok)
{
    m_loaded = ok;
    if (!ok)
        return;
    AddonsManager::inject_addons(this);
    apply_customizations();
    // The page may have been sent elsewhere meanwhile: only the client's
    // own hosts may notify.
    if (isAllowedOrigin(url()))
        compat::PagePermissions::grantNotifications(this, url());
    if (!m_pendingChatLink.isEmpty())
        runChatLink(std::exchange(m_pendingChatLink, QString()));
}

void PageController::apply_customizations()
{
    apply_custom_css();
    apply_custom_js();
}

void PageController::apply_custom_css()
{
    const auto entries
        = CustomizationsManager::build_effective_ordered_assets(CustomizationsManager::TYPE_CSS, user_id);
    runJavaScript(CustomizationsManager::css_injection_script(entries));
}

void PageController::apply_custom_js()
{
    const auto entries
        = CustomizationsManager::build_effective_ordered_assets(CustomizationsManager::TYPE_JS, user_id);
    runJavaScript(CustomizationsManager::js_injection_script(entries));
}

void PageController::apply_theme(ThemeManager::Type theme, compat::ColorScheme scheme)
{
    Q_UNUSED(theme)
    if (_force_dark_mode_fallback_active) {
        fall_back_to_force_dark_mode();
        return;
    }
    const QString script = QStringLiteral(R"js((function (scheme) {
    try {
        var controller = window._taveloWAWebThemeController;
        if (!controller)
            return true;
        if (typeof controller.has_failed !== "function" || typeof controller.is_ready !== "function"
            || typeof controller.applyTaveloColorSchemeToWAWeb !== "function" || controller.has_failed())
            return false;
        if (!controller.is_ready())
            return true;
        controller.currentColorScheme = scheme;
        return controller.applyTaveloColorSchemeToWAWeb() === true;
    } catch (e) {
        console.error("[Tavelo WAWeb Theme Controller]", e);
        return false;
    }
})(%1);)js")
                               .arg(jsString(compat::colorSchemeName(scheme)));
    // No result at all means the script never ran (the page navigated away or
    // is going), which says nothing about the controller.
    runJavaScript(script, [self = this, alive = std::weak_ptr<const bool>(m_alive)](const QVariant &result) {
        if (!alive.expired() && result.isValid())
            self->on_apply_theme_result(result.toBool());
    });
}

void PageController::on_apply_theme_result(bool result, const QString &message)
{
    if (result)
        return;
    QString text
        = message.isEmpty() ? QStringLiteral("Unable to set the WhatsApp Web Theme via JavaScript") : message;
    while (text.endsWith(u'.'))
        text.chop(1);
    Console::printLine(QStringLiteral("[Tavelo WAWeb Theme Controller] Controller #%1 failed. %2.")
                           .arg(QString::number(pageIndex()), text));
}

void PageController::fall_back_to_force_dark_mode()
{
    if (!profile())
        return;
    compat::ForceDarkMode::setEnabled(this,
                                      ThemeManager::get_current_color_scheme() == compat::ColorScheme::Dark);
    if (_force_dark_mode_fallback_active)
        return;
    _force_dark_mode_fallback_active = true;
    Console::printLine(
        QStringLiteral("[Tavelo WAWeb Theme Controller] Controller #%1 activated ForceDarkMode fallback.")
            .arg(pageIndex()));
    runJavaScript(QStringLiteral(
        "try { localStorage.setItem(\"theme\", JSON.stringify(\"light\"));"
        " localStorage.setItem(\"system-theme-mode\", JSON.stringify(false)); } catch (e) {}"));
    if (auto *view = qobject_cast<WebView *>(parent()))
        view->load_page();
}

void PageController::close_conversation()
{
    runJavaScript(QStringLiteral("document.dispatchEvent(new KeyboardEvent(\"keydown\", { key: \"Escape\", "
                                 "bubbles: true, cancelable: true }));"));
}

void PageController::new_chat()
{
    runJavaScript(
        QStringLiteral("document.dispatchEvent(new KeyboardEvent(\"keydown\", { key: \"n\", code: \"KeyN\","
                       " ctrlKey: true, altKey: true, bubbles: true, cancelable: true }));"));
}

void PageController::open_chat_by_number()
{
    const QString prompt = tr("Please enter the phone number with country code (e.g., +5511999999999):");
    const QString invalid = tr("Invalid number! Please enter at least 9 digits, including the country code.");
    runJavaScript(QStringLiteral(R"js((function (promptText, invalidText, chatUrl) {
    var answer = window.prompt(promptText);
    if (!answer)
        return;
    var digits = String(answer).replace(/\D/g, "");
    var number = digits.indexOf("00") === 0 ? "+" + digits.slice(2) : "+" + digits;
    number = number.slice(0, 15);
    if (number.length < 9) {
        window.alert(invalidText);
        return;
    }
    var link = document.createElement("a");
    link.href = chatUrl + "?phone=" + encodeURIComponent(number);
    document.body.appendChild(link);
    link.click();
    link.remove();
})(%1, %2, %3);)js")
                      .arg(jsString(prompt), jsString(invalid), jsString(WebClient::CLICK_TO_CHAT_URL)));
}

void PageController::xdg_open_chat(const QString &link)
{
    // Only the latest link waits: the user asked for that chat last.
    if (!m_loaded)
        m_pendingChatLink = link;
    else
        runChatLink(link);
}

void PageController::runChatLink(const QString &link)
{
    runJavaScript(QStringLiteral(R"js((function (address) {
    var link = document.createElement("a");
    link.href = address;
    document.body.appendChild(link);
    link.click();
    link.remove();
})(%1);)js")
                      .arg(jsString(link)));
}

void PageController::show_toast(const QString &message, int duration)
{
    runJavaScript(QStringLiteral(R"js((function (message, duration) {
    var toast = document.createElement("div");
    toast.setAttribute("data-tavelo-toast", "1");
    toast.style.position = "fixed";
    toast.style.bottom = "20px";
    toast.style.left = "50%";
    toast.style.transform = "translateX(-50%)";
    toast.style.padding = "10px 20px";
    toast.style.background = "#333";
    toast.style.color = "#fff";
    toast.style.borderRadius = "5px";
    toast.style.fontSize = "14px";
    toast.style.zIndex = "9999";
    toast.style.boxShadow = "0 2px 10px rgba(0, 0, 0, 0.1)";
    toast.textContent = message;
    document.body.appendChild(toast);
    setTimeout(function () { toast.remove(); }, duration);
})(%1, %2);)js")
                      .arg(jsString(message), QString::number(duration)));
}

void PageController::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                              int lineNumber, const QString &sourceID)
{
    // The web client is chatty; its console is not the program's log.
    Q_UNUSED(level)
    if (m_media_watch)
        m_media_watch->take_message(message);
    Q_UNUSED(lineNumber)
    Q_UNUSED(sourceID)
}
