#pragma once

// The frameless top-level window that wraps the main window when the custom
// title bar is on: it draws its own title bar, moves and resizes through the
// window system, follows the light or dark theme, owns the close policy and
// the show/hide toggle, and hands every other request to the main window.

#include "gui/application/ApplicationWindow.h"
#include "resources/CSRButtonThemeProvider.h"

#include <QPointer>
#include <QWidget>

class MainWindow;
class _ResizeArea;
class _TitleBar;

class ClientSideRendering final : public QWidget, public ApplicationWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientSideRendering)

public:
    // The width of the bands along the edges that resize the window.
    static constexpr int RESIZE_MARGIN = 8;

    struct Colors
    {
        QString frame;
        QString container_bg;
        QString container_border;
        QString title_text;
        QString button_bg;
        QString button_hover;
        QString button_text;
        QString close_bg;
        QString close_hover;
    };

    explicit ClientSideRendering(MainWindow *inner_window);
    ~ClientSideRendering() override;

    // The theme the settings name, or the one that suits the desktop.
    static CSRButtonThemeProvider::Theme resolve_button_theme();
    // The frame's colours in `scheme` with the buttons of `theme`.
    static Colors colors_for(bool dark, CSRButtonThemeProvider::Theme theme);

    QPointer<MainWindow> inner_window;
    Colors _colors;
    CSRButtonThemeProvider::Theme _button_theme;
    QWidget *container;
    _TitleBar *title_bar;
    _ResizeArea *top_edge;
    _ResizeArea *bottom_edge;
    _ResizeArea *left_edge;
    _ResizeArea *right_edge;
    _ResizeArea *top_left_corner;
    _ResizeArea *top_right_corner;
    _ResizeArea *bottom_left_corner;
    _ResizeArea *bottom_right_corner;

    // Reads the title bar's button settings again; done whenever one of
    // them changes.
    void refresh_csr_button_preferences();
    void load_settings();

    bool is_csr_wrapper() const override { return true; }
    QWidget *widget() override { return this; }
    void show_window() override;
    void show_settings() override;
    void quit() override;
    void focus_account(int page_index) override;
    Browser *account_container() override;
    void set_sidebar_visible(bool visible, bool animated = true, bool persist = true) override;
    void xdgOpenChat(const QString &link) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply_theme();
    void _layout_resize_areas();
};
