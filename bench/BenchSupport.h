#pragma once

// Pieces the benchmarks share: a throw-away home for the program, so that a
// run never touches the user's own, and the median of a run's figures.

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>

namespace BenchSupport {

// Points HOME and the XDG folders into `root`, and keeps the desktop's bus
// and browser out of reach.
inline void useThrowAwayHome(const QTemporaryDir &root)
{
    for (const char *folder : {"home", "config", "data", "cache", "runtime"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root.path() + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root.path() + QStringLiteral("/runtime")).toUtf8());
    qputenv("BROWSER", "/bin/true");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace BenchSupport
