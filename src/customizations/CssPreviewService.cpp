/*
 * Links each style sheet to its preview image through a per-scope map in the settings, whose
 * values are file names inside that scope's previews folder. Nothing is cached here: each change
 * reads the whole map, edits the copy and writes it back. A new image, copied or downloaded, first
 * gets a free name and is put in the folder; only then does record() enter it in the map and drop
 * the image it replaces. Downloads run asynchronously through fetch_index(), which tries two
 * gallery addresses in turn.
 */
#include "customizations/CssPreviewService.h"

#include "config/PrivateFiles.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "customizations/AssetNames.h"
#include "customizations/CustomizationsManager.h"
#include "customizations/HttpsDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace {

const QStringList IMAGE_EXTENSIONS = {QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("jpg"),
                                      QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("webp")};

QString stem_of(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "dark.min.css" gives "dark.min"; a name whose only dot comes first, such as ".css", stays
    // whole.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

// Asking for the folder also creates it, so lookups and deletions do that too.
QString CssPreviewService::get_previews_dir(const QString &scope, const QString &account_id)
{
    const QString folder
        = CustomizationsManager::scope_dir(scope, account_id) + QStringLiteral("/previews/css");
    PrivateFiles::makeFolder(folder);
    return folder;
}

QString CssPreviewService::map_key(const QString &scope, const QString &account_id)
{
    // The account id counts only in the account scope; every other scope shares the global key.
    const QString prefix = scope == CustomizationsManager::SCOPE_ACCOUNT
        ? SettingsKeys::custom_account_prefix(account_id)
        : SettingsKeys::CUSTOM_GLOBAL_PREFIX;
    return prefix + QStringLiteral("css/preview_map");
}

// A stored value of another type reads as an empty map. Entries without a name or an image are
// left out of the result, but stay in the settings until the next write_map().
QVariantMap CssPreviewService::read_map(const QString &scope, const QString &account_id)
{
    const QVariant stored = SettingsManager::get(map_key(scope, account_id));
    QVariantMap clean;
    if (stored.typeId() != QMetaType::QVariantMap)
        return clean;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString value = it.value().toString();
        if (!it.key().isEmpty() && !value.isEmpty())
            clean.insert(it.key(), value);
    }
    return clean;
}

void CssPreviewService::write_map(const QVariantMap &map, const QString &scope, const QString &account_id)
{
    QVariantMap clean;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString value = it.value().toString();
        if (!it.key().isEmpty() && !value.isEmpty())
            clean.insert(it.key(), value);
    }
    SettingsManager::set(map_key(scope, account_id), clean);
}

std::optional<QString> CssPreviewService::get_css_preview_path(const QString &css_file_name,
                                                               const QString &scope,
                                                               const QString &account_id)
{
    QVariantMap map = read_map(scope, account_id);
    if (!map.contains(css_file_name))
        return std::nullopt;
    // The image name comes from the settings, so it is resolved again here: a value like
    // "../../a.png" leaves the folder and yields no path.
    const auto path = AssetNames::contained_path(get_previews_dir(scope, account_id),
                                                 map.value(css_file_name).toString());
    if (!path || !QFileInfo(*path).isFile()) {
        // Both an unusable name and a vanished file end the entry, so this lookup can write to the
        // settings.
        map.remove(css_file_name);
        write_map(map, scope, account_id);
        return std::nullopt;
    }
    return path;
}

void CssPreviewService::record(const QString &css_file_name, const QString &image_name, const QString &scope,
                               const QString &account_id)
{
    QVariantMap map = read_map(scope, account_id);
    const QString previous = map.value(css_file_name).toString();
    map.insert(css_file_name, image_name);
    // The map must be stored before the old image is checked, because delete_if_unreferenced()
    // reads it afresh and would otherwise still find the old entry and keep the file.
    write_map(map, scope, account_id);
    if (!previous.isEmpty() && previous != image_name)
        delete_if_unreferenced(previous, scope, account_id);
}

void CssPreviewService::delete_if_unreferenced(const QString &image_name, const QString &scope,
                                               const QString &account_id)
{
    const QVariantMap map = read_map(scope, account_id);
    // More than one style sheet may name the same image, so the file goes only when no value
    // matches.
    for (const QVariant &value : map) {
        if (value.toString() == image_name)
            return;
    }
    const auto path = AssetNames::contained_path(get_previews_dir(scope, account_id), image_name);
    if (path && QFileInfo(*path).isFile())
        QFile::remove(*path);
}

std::optional<QString> CssPreviewService::set_css_preview_from_file(const QString &css_file_name,
                                                                    const QString &image_path,
                                                                    const QString &scope,
                                                                    const QString &account_id)
{
    QString extension = QFileInfo(image_path).suffix().toLower();
    // "Photo.JPG" gives "jpg", while an extension not in the list, such as "tiff", is replaced by
    // "png" in the name alone; nothing here converts the image.
    if (!IMAGE_EXTENSIONS.contains(extension))
        extension = QStringLiteral("png");
    const QString folder = get_previews_dir(scope, account_id);
    // "dark.css" with a JPG becomes "dark.jpg", or "dark_1.jpg" when that is taken, so the current
    // preview is not overwritten before the new one is recorded.
    const QString name = AssetNames::free_name(
        folder, AssetNames::sanitize(stem_of(css_file_name) + u'.' + extension, extension));
    const QString target = QDir(folder).filePath(name);
    if (!CustomizationsManager::copy_file_keeping(image_path, target))
        return std::nullopt;
    record(css_file_name, name, scope, account_id);
    return target;
}

std::optional<QString> CssPreviewService::gallery_style_id(const QString &url)
{
    const QString marker = USERSTYLE_GALLERY_HOST() + QStringLiteral("/api/style/");
    for (qsizetype at = url.indexOf(marker); at >= 0; at = url.indexOf(marker, at + 1)) {
        qsizetype end = at + marker.size();
        // isDigit() also accepts digits of other scripts; the bound keeps the id to ASCII, as it
        // becomes part of the preview address.
        while (end < url.size() && url.at(end).isDigit() && url.at(end).unicode() < 0x80)
            ++end;
        if (end > at + marker.size() && url.mid(end).startsWith(QStringLiteral(".user.css")))
            return url.mid(at + marker.size(), end - at - marker.size());
    }
    return std::nullopt;
}

void CssPreviewService::try_auto_attach_userstyle_preview(const QString &url, const QString &css_file_name,
                                                          const QString &scope, const QString &account_id,
                                                          const QObject *context,
                                                          std::function<void(bool)> done)
{
    const std::optional<QString> style_id = gallery_style_id(url);
    if (!style_id) {
        // A null guard alone cannot tell a context that was never given from one destroyed since,
        // so this is noted beforehand.
        const bool has_context = context != nullptr;
        QPointer<const QObject> guard(context);
        // Queued, so that `done` does not run inside this call, just as a caller expects from the
        // download path.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, guard, has_context] {
                if (done && (!has_context || guard))
                    done(false);
            },
            Qt::QueuedConnection);
        return;
    }
    fetch_index(*style_id, 0, css_file_name, scope, account_id, context, std::move(done));
}

void CssPreviewService::fetch_index(const QString &style_id, int index, const QString &css_file_name,
                                    const QString &scope, const QString &account_id, const QObject *context,
                                    std::function<void(bool)> done)
{
    const QUrl address(QStringLiteral("https://") + USERSTYLE_GALLERY_HOST() + QStringLiteral("/preview/")
                       + style_id + u'/' + QString::number(index) + QStringLiteral(".webp"));
    const bool has_context = context != nullptr;
    QPointer<const QObject> guard(context);
    // The lambda copies its values because it may run after this function has returned.
    HttpsDownloader::fetch(
        address, MAX_PREVIEW_DOWNLOAD_SIZE, nullptr, [=](const HttpsDownloader::Outcome &outcome) {
            // With the context gone, nothing is written, recorded or reported.
            if (has_context && !guard)
                return;
            if (outcome.status == HttpsDownloader::Status::Ok && !outcome.data.isEmpty()) {
                const QString folder = get_previews_dir(scope, account_id);
                const QString name = AssetNames::free_name(
                    folder,
                    AssetNames::sanitize(stem_of(css_file_name) + QStringLiteral("-preview.webp"),
                                         QStringLiteral("webp")));
                // A failed write falls through like a failed download, so index 0 still leads to a
                // try at index 1.
                if (PrivateFiles::write(QDir(folder).filePath(name), outcome.data)) {
                    record(css_file_name, name, scope, account_id);
                    if (done)
                        done(true);
                    return;
                }
            }
            // Only index 0 has a successor, which limits the chain to two requests; `done` hears
            // of failure only after the second.
            if (index == 0)
                fetch_index(style_id, 1, css_file_name, scope, account_id, guard.data(), done);
            else if (done)
                done(false);
        });
}

void CssPreviewService::on_css_file_deleted(const QString &css_file_name, const QString &scope,
                                            const QString &account_id)
{
    QVariantMap map = read_map(scope, account_id);
    // A style sheet without a preview yields an empty name here, and no file is touched.
    const QString image = map.take(css_file_name).toString();
    write_map(map, scope, account_id);
    if (!image.isEmpty())
        delete_if_unreferenced(image, scope, account_id);
}

void CssPreviewService::on_css_file_renamed(const QString &old_name, const QString &new_name,
                                            const QString &scope, const QString &account_id)
{
    QVariantMap map = read_map(scope, account_id);
    if (!map.contains(old_name))
        return;
    // Only the key moves: "a.css" -> "a.png" becomes "b.css" -> "a.png", and the image file keeps
    // its name.
    map.insert(new_name, map.take(old_name));
    write_map(map, scope, account_id);
}
