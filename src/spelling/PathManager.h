#pragma once

// Keeps the spell-check dictionary folder of each packaging: a default fixed
// at start, which the user can replace.

#include "packaging/EnvironmentManager.h"

#include <QHash>
#include <QPair>
#include <QProcessEnvironment>
#include <optional>

class PathManager final
{
public:
    PathManager() = delete;

    using Packaging = EnvironmentManager::Packaging;

    // The default folders for an environment; paths() keeps this process's.
    static QHash<Packaging, QString> default_paths(const QProcessEnvironment &environment);
    static const QHash<Packaging, QString> &paths();

    // (current folder, default folder).
    static std::optional<QPair<QString, QString>> get_paths(Packaging packaging);
    static void set_custom_path(Packaging packaging, const QString &folder);
    static void restore_default_path(Packaging packaging);
    static QString settings_key(Packaging packaging);
};
