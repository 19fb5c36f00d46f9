#pragma once

// The settings panel shown in place of the account container: a menu of page
// buttons beside a stack of the nine settings pages, with the way back and
// Quit (asked of whoever shows the panel) and the donation page. Built afresh
// at every opening, so every page shows the settings as they are now.

#include <QMap>
#include <QWidget>

namespace Ui {
class Settings;
}
class ApplicationWindow;
class QPushButton;
class QStackedWidget;

class Settings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    // The pages ask `application` for what they act on (the account views,
    // the sidebar, the title bar).
    explicit Settings(ApplicationWindow *application, QWidget *parent = nullptr);
    ~Settings() override;

    Ui::Settings *ui;
    QStackedWidget *pages = nullptr;
    // Index in `pages` -> the menu button that shows that page.
    QMap<int, QPushButton *> page_buttons;

    void _add_page(QWidget *page, QPushButton *button);
    // The shown page is the one whose button is disabled.
    void switch_to_page(QWidget *page);
    void _reset_button_styles();
    void _select_default_page();
    void open_about();

signals:
    // The way back to the accounts.
    void back_requested();
    // A quit command, not a window close: it ends the program even when
    // closing the window only hides it.
    void quit_requested();
};
