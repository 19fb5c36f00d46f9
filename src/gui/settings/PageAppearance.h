#pragma once

// The Appearance page of the settings panel: theme, custom title bar and its
// buttons, tray icon, sidebar, menu bar, grid columns and scale. Each change
// is stored at once; theme, tray, sidebar, menu bar and title-bar buttons
// also take effect at once, the title bar itself and the scale at the next
// start.

#include <QWidget>

namespace Ui {
class PageAppearance;
}
class QComboBox;
class QLabel;

class PageAppearance final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageAppearance)

public:
    explicit PageAppearance(QWidget *parent = nullptr);
    ~PageAppearance() override;

    Ui::PageAppearance *ui;
    QWidget *grid_widget = nullptr;
    QLabel *grid_label = nullptr;
    QComboBox *gridColsComboBox = nullptr;

private:
    void _load_settings();
    void _insert_grid_row();
    void _connect_signals();
    // Says why the tray's choices do nothing when no tray can hold the
    // window, and what closing it does then.
    void explain_tray();
    void apply_theme();
    void apply_tray_theme();
};
