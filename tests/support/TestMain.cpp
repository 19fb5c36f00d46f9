/*
 * Keeps a test process inside its temporary folders, prepares settings there and reads back what
 * was written. The sandbox check works on environment variables alone, so it can run before any
 * application object exists.
 */
#include "TestMain.h"

#include "config/SettingsManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace TestSupport {

int timeFactor()
{
    // Read once per process: a later change of the variable has no effect. 0 becomes 1 and 50
    // becomes 20; unset or not a number gives 1.
    static const int factor = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("TAVELO_TEST_TIME_FACTOR", &ok);
        return ok ? std::clamp(value, 1, 20) : 1;
    }();
    return factor;
}

void requireSandbox()
{
    const QString root = qEnvironmentVariable("TAVELO_TEST_ROOT");
    const auto inside = [&root](const char *variable) {
        const QString value = QDir::cleanPath(qEnvironmentVariable(variable));
        // The added slash keeps siblings out: with root /tmp/a, /tmp/a/home passes and
        // /tmp/ab/home does not. cleanPath() resolves ".." first, so /tmp/a/../b fails too.
        return !root.isEmpty() && value.startsWith(QDir::cleanPath(root) + QLatin1Char('/'));
    };
    for (const char *variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        if (!inside(variable)) {
            std::fprintf(stderr,
                         "Refusing to run: %s is not inside a test sandbox. Run tests through ctest.\n",
                         variable);
            std::exit(3);
        }
    }
}

void completeOnboarding(const QString &configHome)
{
    const QString folder = configHome.isEmpty() ? qEnvironmentVariable("XDG_CONFIG_HOME") : configHome;
    QSettings file(folder + QStringLiteral("/Tavelo/Tavelo.conf"), QSettings::IniFormat);
    file.setValue(QStringLiteral("onboarding/completed"), true);
    file.setValue(QStringLiteral("onboarding/version"), 2);
    file.setValue(QStringLiteral("onboarding/last_environment"), QStringLiteral("local"));
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray everythingWritten()
{
    // QSettings holds changes in memory for a while; without this the walk below could miss a
    // value just set.
    SettingsManager::_get_settings()->sync();
    QByteArray all;
    QDirIterator it(qEnvironmentVariable("TAVELO_TEST_ROOT"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all += fileContents(it.next());
    return all;
}

} // namespace TestSupport
