#pragma once

// The engine page of one account's web view: keeps navigation on the web
// client's hosts, opens the client's own windows (its calls) as windows of
// the account and sends every other one to the desktop's browser, answers
// the client's permissions, carries the program's theme into the client and runs
// the chat commands of the menus and of chat links. Nothing the page asks
// for shows while the program is locked.

#include "compat/ColorScheme.h"
#include "theme/ThemeManager.h"

#include <QPointer>
#include <QWebEnginePage>
#include <memory>

class CallPage;
class MediaWatch;
class QDialog;
class WebView;

class PageController final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageController)

public:
    PageController(QWebEngineProfile *profile, WebView *parent);
    ~PageController() override;

    QString link_url;
    QString link_context;
    QString user_id;
    bool _force_dark_mode_fallback_active = false;

    // The theme choice is not used: only the effective scheme matters.
    void apply_theme(ThemeManager::Type theme, compat::ColorScheme scheme);
    void on_apply_theme_result(bool result, const QString &message = QString());
    void fall_back_to_force_dark_mode();

    void close_conversation();
    void new_chat();
    void open_chat_by_number();
    void xdg_open_chat(const QString &link);
    void show_toast(const QString &message, int duration = 1000);

    void apply_customizations();
    void apply_custom_css();
    void apply_custom_js();

    // The query percent-decoded, everything else as it was.
    static QUrl normalize_url(const QUrl &url);
    // Hands an address from a page to the desktop; only web and mail
    // addresses, so a page cannot make the desktop run a local file or a
    // custom handler. Returns whether it was handed over.
    static bool openExternally(const QUrl &url);
    static bool isAllowedOrigin(const QUrl &origin);
    // Schemes the engine shows itself, and mail addresses; every other one
    // would be handed to the desktop.
    static bool isNavigableScheme(const QString &scheme);

    // Follows what the page captures, for the account of `user_id`.
    void watch_media();
    // A window the page (or one of its windows) opens.
    CallPage *new_window();
    QList<CallPage *> call_pages() const;
    // Where the page's questions and dialogs are shown.
    QWidget *dialog_parent() const;

signals:
    // One of its windows settled on the client's hosts: show it.
    void call_window_opened(CallPage *page);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    // While locked these answer at once as a cancel (an alert unseen);
    // open when the lock comes, they are cancelled. The engine stops the
    // page's script until they are answered, and a client held still through
    // a lock would miss its messages for as long as the lock lasts.
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    // Likewise: no files are chosen while locked.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    void _on_load_finished(bool ok);
    // Runs the page's dialog in its own loop, as the engine's call has to;
    // the lock rejects it.
    int run_page_dialog(QDialog &dialog);

    void runChatLink(const QString &link);
    int pageIndex() const;

    // Whether the current document finished loading; a chat link handed over
    // before then (a start with a link, a link right after a reload) waits
    // for it instead of clicking into a page that is about to be replaced.
    bool m_loaded = false;
    // Gone as soon as this controller's own part is destroyed: the engine
    // answers pending scripts from the base destructor, when a guarded
    // pointer to the controller would still look alive.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    QString m_pendingChatLink;
    QPointer<QDialog> m_page_dialog;
    MediaWatch *m_media_watch = nullptr;
};
