#include "desktop/SessionEvents.h"

#include "desktop/FreedesktopSessionEvents.h"
#include "desktop/WindowsSessionEvents.h"

SessionEvents *SessionEvents::create(bool windows, Events wanted, QObject *parent)
{
    if (windows)
        return new WindowsSessionEvents(wanted, parent);
    return new FreedesktopSessionEvents(wanted, parent);
}
