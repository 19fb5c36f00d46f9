#pragma once

// The built-in add-on scripts shipped in the data folder's "js" folder, loaded
// once per process and run in every page after each load.

#include <QStringList>
#include <optional>

class QWebEnginePage;

class AddonsManager final
{
public:
    AddonsManager() = delete;

    static QStringList load_addons();
    static void inject_addons(QWebEnginePage *page);

private:
    static std::optional<QStringList> js_addons;
};
