#pragma once

// The user's style sheets and scripts, per account or for all accounts, and
// the page scripts that install them after every load.

#include <QList>
#include <QString>

class CustomizationsManager final
{
public:
    CustomizationsManager() = delete;

    static const QString TYPE_CSS;
    static const QString TYPE_JS;

    struct Entry
    {
        QString key; // scope and file name; names the element id
        QString content; // the asset text
    };

    // The enabled assets of `asset_type` that apply to the account, globals
    // first. The asset store is not in place yet, so nothing applies.
    static QList<Entry> build_effective_ordered_assets(const QString &asset_type, const QString &account_id);

    static QString entryId(const QString &asset_type, const QString &key);
    // Scripts that replace what an earlier run installed with `entries`.
    static QString css_injection_script(const QList<Entry> &entries);
    static QString js_injection_script(const QList<Entry> &entries);
};
