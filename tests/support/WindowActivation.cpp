/*
 * Activates and waits for a throwaway widget, then for the given window, giving false if either
 * wait fails.
 */
#include "WindowActivation.h"

#include <QTest>
#include <QWidget>

bool activateShownWindow(QWidget *window)
{
    {
        QWidget between;
        between.resize(40, 30);
        between.show();
        between.activateWindow();
        if (!QTest::qWaitForWindowActive(&between))
            return false;
    }
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
