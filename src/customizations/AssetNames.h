#pragma once

// File names of the customization store: what a name typed or downloaded
// becomes, a free name beside the files already there, and whether a name
// stays inside its folder. Pure rules on text and one folder, kept apart so
// that they can be tested (and fuzzed) alone.

#include <QString>
#include <optional>

class AssetNames final
{
public:
    AssetNames() = delete;

    // Only ASCII letters, digits, ".", "_" and "-" survive (one "_" per other
    // character), path parts are dropped, and the name ends in "." + ext.
    static QString sanitize(const QString &name, const QString &ext);
    // `name`, or "stem_1.ext", "stem_2.ext" ... whichever is not taken in `folder`.
    static QString free_name(const QString &folder, const QString &name);
    // The path of `name` in `folder`, when it stays inside the folder.
    static std::optional<QString> contained_path(const QString &folder, const QString &name);
};
