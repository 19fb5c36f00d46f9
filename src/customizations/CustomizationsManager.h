#pragma once

// The user's style sheets and scripts, for every account (the global scope)
// or for one account: the files in per-scope folders, their switches in the
// settings, the file operations of the customizations page, the imports from
// files and HTTPS addresses, and the page scripts that install the enabled
// ones after every load. No state of its own: files and settings hold it.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CustomizationsManager final
{
public:
    CustomizationsManager() = delete;

    static const QString SCOPE_GLOBAL;
    static const QString SCOPE_ACCOUNT;
    static const QString TYPE_CSS;
    static const QString TYPE_JS;
    static constexpr qint64 MAX_DOWNLOAD_SIZE = 2097152;

    // What an operation gives: its value, or the error code the page turns
    // into a message ("invalid-file-name", "download-failed", ...).
    struct Result
    {
        QString value;
        QString error;
        bool ok() const { return error.isEmpty(); }
        static Result failed(const QString &code) { return {QString(), code}; }
    };

    static QString get_assets_dir(const QString &scope, const QString &asset_type,
                                  const QString &account_id = QString());
    // The scope's own folder ("customizations/global" or ".../accounts/<id>").
    static QString scope_dir(const QString &scope, const QString &account_id = QString());
    static bool get_inherit(const QString &account_id);
    static void set_inherit(const QString &account_id, bool inherit);
    static bool get_scope_enabled(const QString &scope, const QString &asset_type,
                                  const QString &account_id = QString());
    static void set_scope_enabled(const QString &scope, const QString &asset_type, bool enabled,
                                  const QString &account_id = QString());
    static QStringList list_asset_files(const QString &scope, const QString &asset_type,
                                        const QString &account_id = QString());
    static QStringList list_asset_file_names(const QString &scope, const QString &asset_type,
                                             const QString &account_id = QString());
    static QStringList get_disabled_files(const QString &scope, const QString &asset_type,
                                          const QString &account_id = QString());
    static bool is_asset_file_enabled(const QString &file_name, const QString &scope,
                                      const QString &asset_type, const QString &account_id = QString());
    static void set_asset_file_enabled(const QString &file_name, bool enabled, const QString &scope,
                                       const QString &asset_type, const QString &account_id = QString());
    static bool delete_asset_file(const QString &file_name, const QString &scope, const QString &asset_type,
                                  const QString &account_id = QString());
    // The final file name.
    static Result rename_asset_file(const QString &old_file_name, const QString &new_file_name,
                                    const QString &scope, const QString &asset_type,
                                    const QString &account_id = QString());
    // The stored text, as stored.
    static Result read_asset_file_content(const QString &file_name, const QString &scope,
                                          const QString &asset_type, const QString &account_id = QString());
    static Result write_asset_file_content(const QString &file_name, const QString &content,
                                           const QString &scope, const QString &asset_type,
                                           const QString &account_id = QString());
    // The path of the new file.
    static Result import_asset_file(const QString &source_path, const QString &scope,
                                    const QString &asset_type, const QString &account_id = QString());
    static Result create_asset_file(const QString &file_name, const QString &content, const QString &scope,
                                    const QString &asset_type, const QString &account_id = QString());

    // Downloads and stores; `done` gets the path of the new file or the
    // error, later, on the GUI thread (dropped when `context` is gone).
    using Done = std::function<void(const Result &)>;
    static void import_css_from_url(const QString &url, const QString &scope, const QString &account_id,
                                    const QString &file_name, const QObject *context, Done done);
    static void import_js_from_url(const QString &url, const QString &scope, const QString &account_id,
                                   const QString &file_name, const QObject *context, Done done);

    // Copies a file in with the source's permission bits and times.
    static bool copy_file_keeping(const QString &source, const QString &target);

    // The userstyle rules: the strict check fails with
    // "invalid-userstyle-target"; the lenient form keeps such a text.
    static Result _normalize_css(const QString &css, bool strict);

    struct Entry
    {
        QString key; // scope and file name; names the element id
        QString content; // the asset text
    };

    // The enabled assets of `asset_type` that apply to the account, globals
    // first, each in name order.
    static QList<Entry> build_effective_ordered_assets(const QString &asset_type, const QString &account_id);

    static QString entry_id(const QString &asset_type, const QString &key);
    // Scripts that replace what an earlier run installed with `entries`.
    static QString css_injection_script(const QList<Entry> &entries);
    static QString js_injection_script(const QList<Entry> &entries);

private:
    // Style sheets must pass the userstyle check; scripts always do.
    static Result strict_check(const QString &asset_type, const QString &text);
    static QString key_prefix(const QString &scope, const QString &account_id);
    static QList<Entry> scope_entries(const QString &asset_type, const QString &scope,
                                      const QString &account_id);
    static void import_from_url(const QString &url, const QString &scope, const QString &asset_type,
                                const QString &account_id, const QString &file_name, const QObject *context,
                                Done done);
};
