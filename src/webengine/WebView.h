#pragma once

// Shows one account's web client in a persistent engine profile of its own
// (an AccountProfile), reports the account's unread count from the page
// title, and reloads the page after a failed load or a crashed renderer.

#include "compat/ColorScheme.h"
#include "models/User.h"
#include "theme/ThemeManager.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <optional>

class CallPage;
class PageController;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class TaveloBridge;

class NotificationService;

class WebView final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebView)

public:
    WebView(const UserPtr &user, int page_index, QWidget *parent = nullptr);
    ~WebView() override;

    UserPtr user;
    int page_index;
    QPointer<QWebEngineProfile> profile;
    QPointer<PageController> whatsapp_page;
    // Receives the page's web notifications.
    NotificationService *notification_service = nullptr;
    // The container's last picture of this page, for the grid of accounts.
    QPixmap cached_screenshot;

    void load_page();
    void set_zoom_factor_page(std::optional<double> step = std::nullopt);
    void configure_spellcheck();
    void apply_custom_css();
    void close_conversation();
    void apply_theme(ThemeManager::Type theme, compat::ColorScheme scheme);
    // Applies the theme manager's current theme again (the controller asked for it).
    void reapply_theme();
    void enable_page();
    void disable_page();
    void shutdown();
    void remove_files();
    void open_devtools();
    // The developer tools' window out of sight (they show the page whole).
    void close_devtools();
    // Makes this profile take up a new application proxy before its own next
    // request (see the source for why that needs help).
    void notice_proxy_change();

    // Lets the engine drop the page's renderer while the account is idle; the
    // page, its profile and its scripts stay, and waking loads the client
    // afresh. Only a page off screen can sleep. True when it fell asleep.
    bool suspend();
    void wake();
    bool is_suspended() const;
    // The process drawing the account's page; 0 while it has none (asleep,
    // switched off, not started yet).
    qint64 renderer_pid() const;
    // An awake page whose last load failed or never ended loads again now,
    // without waiting for its retry (the machine woke up, the network came
    // back). True when it did.
    bool retry_now();
    // A failed load waits for its retry.
    bool retry_pending() const { return _reload_timer.isActive(); }
    // A download or a call (sound) that sleeping would cut off.
    bool has_work_in_progress() const;

    // The name the account goes by (its live state's label): what the
    // sidebar, the toast, notifications and the account chooser show.
    QString account_label() const;

    bool is_shutting_down() const { return _shutting_down; }
    QString cachePath() const { return _cache_path; }
    QString storage_path() const { return _storage_path; }
    QWebEngineView *devtools_view() const { return _devtools_view; }

signals:
    // The profile has taken up the application proxy of the moment.
    void proxy_change_noticed();
    // The client opened a window of its own (a call): show it.
    void call_window_opened(CallPage *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QUrl m_proxy_probe;

    void set_up();
    void configure_signals();
    void create_profile();
    void create_page();
    void insert_theme_controller();
    void tear_down(bool clearCache);
    void handle_title_changed(const QString &title);
    void handle_load_finished(bool ok);
    void handle_render_process_terminated(int terminationStatus, int exitCode);

    QString _cache_path;
    QString _storage_path;
    QPointer<QWebEngineView> _devtools_view;
    QPointer<QWebEnginePage> _devtools_page;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
    QPointer<TaveloBridge> _web_channel_bridge;
    QTimer _reload_timer;
    QTimer _render_crash_reload_timer;
    bool _shutting_down = false;
    // The client's last load: under way, or ended in the engine's error page.
    bool _loading = false;
    bool _load_failed = false;
    // The zoom the user chose for this account: every load (a retry after a
    // failure, a reload after a crash) starts with it, and it is what the
    // account keeps, whatever the page reported in between.
    double m_zoom = 1.0;
    bool _signals_configured = false;
    bool _gesture_filter_installed = false;
};
