#pragma once

// The decorated frame's title bar: the window's title and its minimize,
// maximize and close buttons in the chosen button theme, on the chosen side;
// dragging it moves the window, also out of the maximized state.

#include "resources/CSRButtonThemeProvider.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class ClientSideRendering;
class QLabel;
class QPushButton;

class _TitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_TitleBar)

public:
    _TitleBar(const QString &title, CSRButtonThemeProvider::Theme button_theme,
              ClientSideRendering *host_window);

    ClientSideRendering *host_window;
    CSRButtonThemeProvider::Theme _button_theme;
    bool _drag_active = false;
    QPoint _drag_start_pos;
    QLabel *title_label;
    QPushButton *minimize_button;
    QPushButton *maximize_button;
    QPushButton *close_button;
    // Where the window was before this bar maximized it.
    QRect _restore_geometry;

    // Lays the title and buttons out again from the settings, in `theme`.
    void rebuild(CSRButtonThemeProvider::Theme theme);
    void set_title(const QString &title);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _apply_button_theme();
    void _apply_layout();
    void _toggle_maximized();
    // Where the restored window goes to keep the pointer's share of its width.
    QPoint _restored_position(QPoint global) const;

    // Between leaving the maximized state and starting the move.
    bool m_restoring = false;
    double m_restore_share = 0;
    int m_press_height = 0;
    QSize m_restored_size;
};
