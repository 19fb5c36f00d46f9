#pragma once

// Preview images of the customization store's style sheets: one image per
// style sheet at most, in a folder per scope, recorded in a preview map in
// the settings. Follows renames and deletions of style sheets and removes
// images nothing refers to any more.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class CssPreviewService final
{
public:
    CssPreviewService() = delete;

    static constexpr qint64 MAX_PREVIEW_DOWNLOAD_SIZE = 5242880;

    static QString get_previews_dir(const QString &scope, const QString &account_id = QString());
    // Style sheet name -> image name, cleaned.
    static QVariantMap read_map(const QString &scope, const QString &account_id = QString());

    // The image of the style sheet; a recorded image whose file is gone is
    // forgotten.
    static std::optional<QString> get_css_preview_path(const QString &css_file_name, const QString &scope,
                                                       const QString &account_id = QString());
    // Copies the chosen image in and records it; the new path, or nothing
    // when the copy failed (nothing recorded then).
    static std::optional<QString> set_css_preview_from_file(const QString &css_file_name,
                                                            const QString &image_path, const QString &scope,
                                                            const QString &account_id = QString());
    // The gallery style id in an import address, when it is one.
    static std::optional<QString> gallery_style_id(const QString &url);
    // Fetches the gallery's preview (index 0, else 1) of a style imported
    // from `url`; `done` learns whether one was attached. Later, on the GUI
    // thread; dropped when `context` is gone.
    static void try_auto_attach_userstyle_preview(const QString &url, const QString &css_file_name,
                                                  const QString &scope, const QString &account_id,
                                                  const QObject *context, std::function<void(bool)> done);
    static void on_css_file_deleted(const QString &css_file_name, const QString &scope,
                                    const QString &account_id = QString());
    static void on_css_file_renamed(const QString &old_name, const QString &new_name, const QString &scope,
                                    const QString &account_id = QString());

private:
    static QString map_key(const QString &scope, const QString &account_id);
    static void write_map(const QVariantMap &map, const QString &scope, const QString &account_id);
    static void record(const QString &css_file_name, const QString &image_name, const QString &scope,
                       const QString &account_id);
    static void delete_if_unreferenced(const QString &image_name, const QString &scope,
                                       const QString &account_id);
    static void fetch_index(const QString &style_id, int index, const QString &css_file_name,
                            const QString &scope, const QString &account_id, const QObject *context,
                            std::function<void(bool)> done);
};
