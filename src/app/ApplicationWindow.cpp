#include "app/ApplicationWindow.h"

namespace {

ApplicationWindow *s_window = nullptr;

} // namespace

ApplicationWindow::~ApplicationWindow()
{
    release(this);
}

ApplicationWindow *ApplicationWindow::get()
{
    return s_window;
}

void ApplicationWindow::set(ApplicationWindow *window)
{
    s_window = window;
}

void ApplicationWindow::release(ApplicationWindow *window)
{
    if (s_window == window)
        s_window = nullptr;
}
