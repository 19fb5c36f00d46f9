#pragma once

// What the rest of the program may ask of "the application window" (the main
// window, or the decorated frame around it) without knowing which one it is:
// show it, open the settings, quit, bring an account forward, reach every
// account page. Lower layers include this header only; the window registers
// itself and start-up hands it to the application object.

class Browser;
class QString;
class QWidget;

class ApplicationWindow
{
public:
    virtual ~ApplicationWindow();

    // The window the program shows, or nothing (no window yet, or a test
    // without one).
    static ApplicationWindow *get();
    static void set(ApplicationWindow *window);
    // Forgets `window` if it is the registered one.
    static void release(ApplicationWindow *window);

    // The top-level widget: a parent for boxes and a context for connections.
    virtual QWidget *widget() = 0;
    // The account container, or nothing before it is made.
    virtual Browser *account_container() = 0;
    // Shows and raises it, out of the tray or the minimized state.
    virtual void show_window() = 0;
    // The settings panel, brought forward.
    virtual void show_settings() = 0;
    // The quit command: ends the program whatever closing the window does.
    virtual void quit() = 0;
    // Raises the window and switches to the account with this page index.
    virtual void focus_account(int page_index) = 0;
    // The account sidebar in or out (stored unless told not to).
    virtual void set_sidebar_visible(bool visible, bool animated = true, bool persist = true) = 0;
    // A chat link handed over by a second start, opened in the shown account.
    virtual void xdgOpenChat(const QString &link) = 0;
    // True for the client-side decorated frame around the main window.
    virtual bool is_csr_wrapper() const { return false; }
};
