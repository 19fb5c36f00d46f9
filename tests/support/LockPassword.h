#pragma once

// The lock's password set, and the lock opened, the way the settings page
// and the lock screen do it, waiting for the answer: the key derivation takes
// its time, much more of it under the sanitizers.

#include "Waits.h"
#include "lock/AppLock.h"

#include <QSignalSpy>

namespace TestSupport {

// True when the password was taken.
inline bool set_lock_password(const QString &password, const QString &current = QString())
{
    QSignalSpy answered(AppLock::instance(), &AppLock::password_changed);
    AppLock::instance()->set_password(current, password);
    return answered.wait(int(scaledWait(30000).count())) && answered.first().first().toBool();
}

// True when the lock opened.
inline bool unlock_with(const QString &password)
{
    QSignalSpy unlocked(AppLock::instance(), &AppLock::unlocked);
    AppLock::instance()->unlock(password);
    return unlocked.wait(int(scaledWait(30000).count()));
}

} // namespace TestSupport
