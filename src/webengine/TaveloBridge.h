#pragma once

// The object the page's theme controller reaches through the web channel as
// "taveloBridge"; it reports the controller's state back to the view.

#include <QObject>
#include <QWebChannel>

class WebView;

class TaveloBridge final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaveloBridge)

public:
    explicit TaveloBridge(WebView *view);

    QWebChannel *channel() { return &m_channel; }

public slots:
    void on_theme_controller_injection_success();
    // The program's theme wins over one chosen inside the web client.
    void on_waweb_theme_changed(const QString &theme, bool followsSystem);
    void on_theme_controller_failure(const QString &message);

private:
    WebView *m_view;
    QWebChannel m_channel;
};
