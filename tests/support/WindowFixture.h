#pragma once

// The main window as the tests open and close it, and a settings page as a
// user reaches it: the steps every window test repeats, in one place.

#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"

#include <QPushButton>
#include <QSize>
#include <QStackedWidget>
#include <memory>

namespace WindowFixture {

// How to open it, said in a chain: Options().loadSettings().size(1000, 700).
class Options
{
public:
    // The stored geometry, state and sidebar, as the program's start does.
    Options &loadSettings()
    {
        m_load_settings = true;
        return *this;
    }
    Options &size(int width, int height)
    {
        m_size = QSize(width, height);
        return *this;
    }
    // Waits until the window is on the screen.
    Options &exposed()
    {
        m_exposed = true;
        return *this;
    }
    // Does not wait for the accounts' clients to load.
    Options &withoutClients()
    {
        m_wait_for_clients = false;
        return *this;
    }

private:
    friend std::unique_ptr<MainWindow> open(const Options &options);
    bool m_load_settings = false;
    QSize m_size;
    bool m_exposed = false;
    bool m_wait_for_clients = true;
};

// The window, shown; null (with a warning) when it did not appear or a
// client did not load.
std::unique_ptr<MainWindow> open(const Options &options = Options());

// Closes the settings panel, ends the accounts, deletes the window and what
// it left to be deleted later. Does nothing without a window.
void close(std::unique_ptr<MainWindow> &window);

// The settings panel opened (unless it is open) on the page its button
// `button` (the button's object name) leads to, as a user clicks there; null
// when there is no such button or that page is not a `Page`.
template<class Page> Page *openPage(MainWindow *window, const QString &button)
{
    if (!window->app_settings)
        window->open_settings();
    Settings *panel = window->app_settings;
    auto *clicked = panel ? panel->findChild<QPushButton *>(button) : nullptr;
    if (!clicked)
        return nullptr;
    clicked->click();
    return qobject_cast<Page *>(panel->pages->currentWidget());
}

} // namespace WindowFixture
