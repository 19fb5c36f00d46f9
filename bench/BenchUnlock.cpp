// Time to unlock: the key derivation that checks the password (Argon2id at
// the program's parameters), alone and as the lock screen waits for it (the
// check on a worker thread, the answer back on the GUI thread).
//
// Usage: tavelo_bench_unlock [runs]   (default 9)

#include "BenchSupport.h"

#include "lock/AppLock.h"
#include "lock/PasswordVerifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir root;
    BenchSupport::useThrowAwayHome(root);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavelo"));
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 9;
    const QByteArray password("a password of some length");

    QElapsedTimer clock;
    clock.start();
    const QByteArray verifier = PasswordVerifier::make(password);
    const double made = clock.nsecsElapsed() / 1e6;

    QList<double> checks;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        if (!PasswordVerifier::matches(verifier, password))
            return 1;
        checks << clock.nsecsElapsed() / 1e6;
    }

    AppLock *lock = AppLock::instance();
    QEventLoop loop;
    QObject::connect(lock, &AppLock::password_changed, &loop, &QEventLoop::quit);
    QObject::connect(lock, &AppLock::unlocked, &loop, &QEventLoop::quit);
    lock->set_password(QString(), QString::fromUtf8(password));
    loop.exec();
    QList<double> unlocks;
    for (int i = 0; i < runs; ++i) {
        lock->lock();
        clock.start();
        lock->unlock(QString::fromUtf8(password));
        loop.exec();
        if (lock->is_locked())
            return 1;
        unlocks << clock.nsecsElapsed() / 1e6;
    }
    std::printf("password verifier made in %.0f ms\n", made);
    std::printf("key derivation, %d runs: median %.0f ms, slowest %.0f ms\n", runs,
                BenchSupport::median(checks), *std::max_element(checks.cbegin(), checks.cend()));
    std::printf("unlock as the lock screen waits for it, %d runs: median %.0f ms, slowest %.0f ms "
                "(target 500 ms)\n",
                runs, BenchSupport::median(unlocks), *std::max_element(unlocks.cbegin(), unlocks.cend()));
    return 0;
}
