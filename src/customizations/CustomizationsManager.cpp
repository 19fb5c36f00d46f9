/*
 * Keeps the user's style sheets and scripts on disk and turns the enabled ones into page scripts.
 * Files sit in folders by scope and type, and their switches sit in the settings under keys built
 * from the same parts. Delete and rename change the file first and the settings after. For a page,
 * build_effective_ordered_assets gathers normalized entries scope by scope, and
 * css_injection_script or js_injection_script wraps them as JSON in a script that first removes
 * what its previous run added.
 */
#include "customizations/CustomizationsManager.h"

#include "config/PrivateFiles.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Platform.h"
#include "customizations/AssetNames.h"
#include "customizations/CssPreviewService.h"
#include "customizations/HttpsDownloader.h"
#include "customizations/UserstyleNormalizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

const QString CustomizationsManager::SCOPE_GLOBAL = QStringLiteral("global");
const QString CustomizationsManager::SCOPE_ACCOUNT = QStringLiteral("account");
// This value is at once the folder name, the file extension and a part of the settings keys, so
// changing it would cut off files and switches already stored.
const QString CustomizationsManager::TYPE_CSS = QStringLiteral("css");
const QString CustomizationsManager::TYPE_JS = QStringLiteral("js");

namespace {

const QString INVALID_NAME = QStringLiteral("invalid-file-name");
const QString NOT_FOUND = QStringLiteral("file-not-found");

// An empty id needs a folder name of its own, or the path would end at the folder that holds all
// the accounts.
QString account_folder_name(const QString &account_id)
{
    return account_id.isEmpty() ? QStringLiteral("default") : account_id;
}

// The dot is part of the suffix: for css, "Dark.CSS" matches but "mycss" does not.
bool is_asset(const QString &name, const QString &asset_type)
{
    return name.endsWith(u'.' + asset_type, Qt::CaseInsensitive);
}

QString read_text(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    // Undecodable bytes become U+FFFD: nothing is refused for its encoding.
    return opened ? QString::fromUtf8(file.readAll()) : QString();
}

bool write_text(const QString &path, const QString &text)
{
    // Code that runs in the signed-in pages: no other user may change it.
    return PrivateFiles::write(path, text.toUtf8());
}

// Decides whether a rename stays on the same file: "Dark.css" and "dark.css" are one name on
// Windows and two elsewhere.
bool same_file_name(const QString &a, const QString &b)
{
    return QString::compare(a, b, IS_WINDOWS ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

} // namespace

// Builds the path only and creates nothing. A scope other than SCOPE_ACCOUNT falls to the global
// folder, and key_prefix falls back the same way, so files and switches stay together.
QString CustomizationsManager::scope_dir(const QString &scope, const QString &account_id)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/customizations/");
    if (scope == SCOPE_ACCOUNT)
        return base + QStringLiteral("accounts/") + account_folder_name(account_id);
    return base + QStringLiteral("global");
}

QString CustomizationsManager::get_assets_dir(const QString &scope, const QString &asset_type,
                                              const QString &account_id)
{
    const QString folder = scope_dir(scope, account_id) + u'/' + asset_type;
    PrivateFiles::makeFolder(folder);
    return folder;
}

QString CustomizationsManager::key_prefix(const QString &scope, const QString &account_id)
{
    if (scope == SCOPE_ACCOUNT)
        return SettingsKeys::custom_account_prefix(account_id);
    return SettingsKeys::CUSTOM_GLOBAL_PREFIX;
}

bool CustomizationsManager::get_inherit(const QString &account_id)
{
    return SettingsManager::get(key_prefix(SCOPE_ACCOUNT, account_id) + QStringLiteral("inherit"), true)
        .toBool();
}

void CustomizationsManager::set_inherit(const QString &account_id, bool inherit)
{
    SettingsManager::set(key_prefix(SCOPE_ACCOUNT, account_id) + QStringLiteral("inherit"), inherit);
}

// Off until switched on: a scope with no saved value gives false, and scope_entries then skips it
// without reading the folder. Single files work the other way round and are on unless listed as
// disabled.
bool CustomizationsManager::get_scope_enabled(const QString &scope, const QString &asset_type,
                                              const QString &account_id)
{
    return SettingsManager::get(key_prefix(scope, account_id) + asset_type + QStringLiteral("/enabled"),
                                false)
        .toBool();
}

void CustomizationsManager::set_scope_enabled(const QString &scope, const QString &asset_type, bool enabled,
                                              const QString &account_id)
{
    SettingsManager::set(key_prefix(scope, account_id) + asset_type + QStringLiteral("/enabled"), enabled);
}

// The order here is the order in which the page receives the assets. Folders pass the filter too:
// one named "old.css" is listed, and scope_entries drops it because it reads as empty.
QStringList CustomizationsManager::list_asset_files(const QString &scope, const QString &asset_type,
                                                    const QString &account_id)
{
    const QDir folder(get_assets_dir(scope, asset_type, account_id));
    QStringList names;
    for (const QString &name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (is_asset(name, asset_type))
            names << name;
    }
    // Sorting ignores case, so "b.css" comes before "Z.css". Names that differ only in case, such
    // as "A.css" and "a.css", compare equal, and the stable sort keeps them in the order entryList
    // gave.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder.filePath(name);
    return paths;
}

QStringList CustomizationsManager::list_asset_file_names(const QString &scope, const QString &asset_type,
                                                         const QString &account_id)
{
    QStringList names;
    for (const QString &path : list_asset_files(scope, asset_type, account_id))
        names << QFileInfo(path).fileName();
    return names;
}

QStringList CustomizationsManager::get_disabled_files(const QString &scope, const QString &asset_type,
                                                      const QString &account_id)
{
    const QVariant stored = SettingsManager::get(key_prefix(scope, account_id) + asset_type
                                                 + QStringLiteral("/disabled_files"));
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList) {
        QStringList names;
        for (const QVariant &item : stored.toList())
            names << item.toString();
        return names;
    }
    // A lone string counts as a list of one: a stored "a.css" gives one name. An empty string or
    // another type means that nothing is disabled.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return {stored.toString()};
    return {};
}

// The comparison is exact, case included, so callers must pass the name as it is on disk. A file
// that is not in the list is enabled, which is why new imports need no settings change.
bool CustomizationsManager::is_asset_file_enabled(const QString &file_name, const QString &scope,
                                                  const QString &asset_type, const QString &account_id)
{
    return !get_disabled_files(scope, asset_type, account_id).contains(file_name);
}

void CustomizationsManager::set_asset_file_enabled(const QString &file_name, bool enabled,
                                                   const QString &scope, const QString &asset_type,
                                                   const QString &account_id)
{
    QStringList names = get_disabled_files(scope, asset_type, account_id);
    names.removeAll(file_name);
    if (!enabled)
        names << file_name;
    names.removeAll(QString());
    names.sort();
    names.removeDuplicates();
    SettingsManager::set(key_prefix(scope, account_id) + asset_type + QStringLiteral("/disabled_files"),
                         names);
}

bool CustomizationsManager::delete_asset_file(const QString &file_name, const QString &scope,
                                              const QString &asset_type, const QString &account_id)
{
    const auto path = AssetNames::contained_path(get_assets_dir(scope, asset_type, account_id), file_name);
    if (!path || !QFileInfo(*path).isFile() || !QFile::remove(*path))
        return false;
    // Taking the name off the disabled list matters for later: a new file with the same name would
    // otherwise start switched off.
    set_asset_file_enabled(file_name, true, scope, asset_type, account_id);
    if (asset_type == TYPE_CSS)
        CssPreviewService::on_css_file_deleted(file_name, scope, account_id);
    return true;
}

// Moves the file first and its switch after, so a failed rename leaves the settings untouched. The
// value returned can differ from the name asked for, since sanitize and free_name may both change
// it; callers must go on with the returned one.
CustomizationsManager::Result CustomizationsManager::rename_asset_file(const QString &old_file_name,
                                                                       const QString &new_file_name,
                                                                       const QString &scope,
                                                                       const QString &asset_type,
                                                                       const QString &account_id)
{
    const QString folder = get_assets_dir(scope, asset_type, account_id);
    QString target = AssetNames::sanitize(new_file_name, asset_type);
    const auto old_path = AssetNames::contained_path(folder, old_file_name);
    if (!old_path)
        return Result::failed(INVALID_NAME);
    if (!QFileInfo(*old_path).isFile())
        return Result::failed(NOT_FOUND);
    if (!AssetNames::contained_path(folder, target))
        return Result::failed(INVALID_NAME);
    // A name that still means the same file skips free_name, since the file itself would be what
    // occupies the name.
    if (!same_file_name(target, old_file_name))
        target = AssetNames::free_name(folder, target);

    const bool was_enabled = is_asset_file_enabled(old_file_name, scope, asset_type, account_id);
    const QString new_path = QDir(folder).filePath(target);
    if (new_path != *old_path && !QFile::rename(*old_path, new_path))
        return Result::failed(QStringLiteral("rename-failed"));
    // The old name is cleared first and the new one set last. When both are equal this order keeps
    // the switch: for a disabled a.css the first call takes it off the list and the second puts it
    // back.
    set_asset_file_enabled(old_file_name, true, scope, asset_type, account_id);
    set_asset_file_enabled(target, was_enabled, scope, asset_type, account_id);
    if (asset_type == TYPE_CSS)
        CssPreviewService::on_css_file_renamed(old_file_name, target, scope, account_id);
    return {target, QString()};
}

// Returns the text without the normalizing that scope_entries applies, so an editor shows what is
// in the file. An empty file is a success with an empty value, so callers must test ok() and not
// the value.
CustomizationsManager::Result CustomizationsManager::read_asset_file_content(const QString &file_name,
                                                                             const QString &scope,
                                                                             const QString &asset_type,
                                                                             const QString &account_id)
{
    const auto path = AssetNames::contained_path(get_assets_dir(scope, asset_type, account_id), file_name);
    if (!path)
        return Result::failed(INVALID_NAME);
    bool ok = false;
    const QString text = read_text(*path, &ok);
    if (!ok || !QFileInfo(*path).isFile())
        return Result::failed(QStringLiteral("file-read-failed"));
    return {text, QString()};
}

// Only overwrites a file that exists; new ones go through create_asset_file. The checks come
// before the write, so a refused text leaves the old content in place.
CustomizationsManager::Result CustomizationsManager::write_asset_file_content(const QString &file_name,
                                                                              const QString &content,
                                                                              const QString &scope,
                                                                              const QString &asset_type,
                                                                              const QString &account_id)
{
    const auto path = AssetNames::contained_path(get_assets_dir(scope, asset_type, account_id), file_name);
    if (!path)
        return Result::failed(INVALID_NAME);
    if (!QFileInfo(*path).isFile())
        return Result::failed(NOT_FOUND);
    // Only the verdict is used: the normalized text in `checked` is dropped and `content` is
    // stored as given.
    if (const Result checked = strict_check(asset_type, content); !checked.ok())
        return checked;
    if (!write_text(*path, content))
        return Result::failed(QStringLiteral("file-write-failed"));
    return {};
}

CustomizationsManager::Result CustomizationsManager::import_asset_file(const QString &source_path,
                                                                       const QString &scope,
                                                                       const QString &asset_type,
                                                                       const QString &account_id)
{
    const QString base_name = QFileInfo(source_path).fileName();
    // Only the last extension counts: "theme.user.css" gives ".css" and passes for css, while a
    // name with no dot gives an empty string and is refused.
    const qsizetype dot = base_name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? base_name.mid(dot) : QString();
    if (extension.compare(u'.' + asset_type, Qt::CaseInsensitive) != 0)
        return Result::failed(QStringLiteral("Invalid file type for %1: %2").arg(asset_type, base_name));
    // The check comes before the copy, so a refused sheet leaves nothing in the folder. The
    // decoded text serves the check alone; the copy takes the source's bytes as they are.
    if (asset_type == TYPE_CSS) {
        bool readable = false;
        const QString text = read_text(source_path, &readable);
        if (!readable)
            return Result::failed(QStringLiteral("file-read-failed"));
        if (const Result checked = strict_check(asset_type, text); !checked.ok())
            return checked;
    }
    const QString folder = get_assets_dir(scope, asset_type, account_id);
    // The source's own name, as the user's file manager showed it; only a
    // name that would leave the folder is refused.
    if (!AssetNames::contained_path(folder, base_name))
        return Result::failed(INVALID_NAME);
    const QString target = QDir(folder).filePath(AssetNames::free_name(folder, base_name));
    if (!copy_file_keeping(source_path, target))
        return Result::failed(QStringLiteral("file-write-failed"));
    return {target, QString()};
}

CustomizationsManager::Result CustomizationsManager::create_asset_file(const QString &file_name,
                                                                       const QString &content,
                                                                       const QString &scope,
                                                                       const QString &asset_type,
                                                                       const QString &account_id)
{
    if (const Result checked = strict_check(asset_type, content); !checked.ok())
        return checked;
    const QString folder = get_assets_dir(scope, asset_type, account_id);
    const QString target
        = QDir(folder).filePath(AssetNames::free_name(folder, AssetNames::sanitize(file_name, asset_type)));
    if (!write_text(target, content))
        return Result::failed(QStringLiteral("file-write-failed"));
    return {target, QString()};
}

void CustomizationsManager::import_css_from_url(const QString &url, const QString &scope,
                                                const QString &account_id, const QString &file_name,
                                                const QObject *context, Done done)
{
    import_from_url(url, scope, TYPE_CSS, account_id, file_name, context, std::move(done));
}

void CustomizationsManager::import_js_from_url(const QString &url, const QString &scope,
                                               const QString &account_id, const QString &file_name,
                                               const QObject *context, Done done)
{
    import_from_url(url, scope, TYPE_JS, account_id, file_name, context, std::move(done));
}

// Returns at once; the check and the write run later in the callback, which is why it captures
// copies and not references. If `context` is gone by then, fetch skips the callback and nothing is
// stored.
void CustomizationsManager::import_from_url(const QString &url, const QString &scope,
                                            const QString &asset_type, const QString &account_id,
                                            const QString &file_name, const QObject *context, Done done)
{
    const QUrl address(url.trimmed());
    HttpsDownloader::fetch(
        address, MAX_DOWNLOAD_SIZE, context,
        [address, scope, asset_type, account_id, file_name, done](const HttpsDownloader::Outcome &outcome) {
            if (!done)
                return;
            switch (outcome.status) {
            case HttpsDownloader::Status::NotHttps:
                return done(Result::failed(QStringLiteral("invalid-url-scheme")));
            case HttpsDownloader::Status::Failed:
                return done(Result::failed(QStringLiteral("download-failed")));
            case HttpsDownloader::Status::TooLarge:
                return done(Result::failed(QStringLiteral("download-too-large")));
            case HttpsDownloader::Status::Ok:
                break;
            }
            const QString text = QString::fromUtf8(outcome.data);
            if (const Result checked = strict_check(asset_type, text); !checked.ok())
                return done(checked);
            // The name comes from the caller, then from the requested address, then from a fixed
            // default. An address path of /themes/dark.css gives dark.css; one that ends in a
            // slash has no file name and gives style.css or script.js.
            QString name = file_name.trimmed();
            if (name.isEmpty())
                name = address.fileName();
            if (name.isEmpty())
                name = asset_type == TYPE_CSS ? QStringLiteral("style.css") : QStringLiteral("script.js");
            const QString folder = get_assets_dir(scope, asset_type, account_id);
            const QString target = QDir(folder).filePath(
                AssetNames::free_name(folder, AssetNames::sanitize(name, asset_type)));
            if (!write_text(target, text))
                return done(Result::failed(QStringLiteral("file-write-failed")));
            done({target, QString()});
        });
}

// QFile::copy does not overwrite, so an existing target gives false. Setting the times is a best
// effort: they need an open file, and if the copy can't be reopened the result is still true.
bool CustomizationsManager::copy_file_keeping(const QString &source, const QString &target)
{
    if (!QFile::copy(source, target))
        return false;
    QFile copied(target);
    // Never the source's mode: a file from a shared folder may be writable
    // by everyone, and it runs in the signed-in pages.
    PrivateFiles::restrict(target);
    const QFileInfo info(source);
    if (copied.open(QIODevice::ReadWrite)) {
        copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        copied.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    }
    return true;
}

CustomizationsManager::Result CustomizationsManager::strict_check(const QString &asset_type,
                                                                  const QString &text)
{
    return asset_type == TYPE_CSS ? _normalize_css(text, true) : Result();
}

// The verdict counts only in strict mode, used before storing. When entries are built for a page,
// a sheet that fails still yields the text the normalizer returned, and no error is reported.
CustomizationsManager::Result CustomizationsManager::_normalize_css(const QString &css, bool strict)
{
    bool ok = true;
    const QString normalized = UserstyleNormalizer::normalize(css, &ok);
    if (!ok && strict)
        return Result::failed(QStringLiteral("invalid-userstyle-target"));
    return {normalized, QString()};
}

QList<CustomizationsManager::Entry> CustomizationsManager::scope_entries(const QString &asset_type,
                                                                         const QString &scope,
                                                                         const QString &account_id)
{
    if (!get_scope_enabled(scope, asset_type, account_id))
        return {};
    const QStringList disabled = get_disabled_files(scope, asset_type, account_id);
    // The key joins scope and file name, such as "global:file:a.css" or "account-work:file:a.css",
    // so files of the same name in two scopes get different element ids.
    const QString scope_name
        = scope == SCOPE_ACCOUNT ? QStringLiteral("account-") + account_id : QStringLiteral("global");
    QList<Entry> entries;
    for (const QString &path : list_asset_files(scope, asset_type, account_id)) {
        const QString name = QFileInfo(path).fileName();
        // An unreadable file counts as empty.
        QString text = read_text(path);
        if (asset_type == TYPE_CSS)
            text = _normalize_css(text, false).value;
        // Trimming comes after normalizing, so a sheet that is left with only white space is
        // dropped too, instead of adding an empty element.
        text = text.trimmed();
        if (text.isEmpty() || disabled.contains(name))
            continue;
        entries.append({scope_name + QStringLiteral(":file:") + name, text});
    }
    return entries;
}

QList<CustomizationsManager::Entry>
CustomizationsManager::build_effective_ordered_assets(const QString &asset_type, const QString &account_id)
{
    QList<Entry> entries = scope_entries(asset_type, SCOPE_GLOBAL, QString());
    if (account_id.isEmpty() || get_inherit(account_id))
        return entries;
    // Account entries go last because, for style rules of equal weight, the later style element
    // wins, and scripts run in the order they are added.
    entries += scope_entries(asset_type, SCOPE_ACCOUNT, account_id);
    return entries;
}

// The id depends on type and key, not on the content, so editing a file keeps its id while
// renaming it gives a new one. The hash turns whatever the file name holds into 12 of the 40 SHA-1
// hex digits, with no spaces or quotes in the id.
QString CustomizationsManager::entry_id(const QString &asset_type, const QString &key)
{
    const QByteArray digest
        = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("tavelo-custom-%1-%2").arg(asset_type, QString::fromLatin1(digest));
}

namespace {

// JSON keeps every character of the file text inside the literal; non-ASCII
// is escaped so the script text itself stays ASCII.
QString payload(const QString &asset_type, const QList<CustomizationsManager::Entry> &entries)
{
    QJsonArray array;
    for (const auto &entry : entries)
        array.append(
            QJsonObject {{QStringLiteral("id"), CustomizationsManager::entry_id(asset_type, entry.key)},
                         {QStringLiteral("content"), entry.content}});
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QString escaped;
    escaped.reserve(json.size());
    for (const QChar c : QString::fromUtf8(json)) {
        if (c.unicode() < 0x80)
            escaped += c;
        else
            escaped += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    // As in every page script: a closing tag never appears in the text.
    escaped.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return escaped;
}

// The script removes the elements that carry the marker before adding new ones, so a second run
// doesn't double them and an empty list clears them. Styles and scripts have different markers, so
// neither run removes the other's elements. Removing a script element does not undo what that
// script already did in the page.
QString injection_script(const QString &element, const QString &marker, const QString &text_property,
                         const QString &json)
{
    // The four-value arg call fills the placeholders in one pass, so a %1 inside the user's text
    // stays as it is. Separate calls would keep that only with the JSON filled in last.
    return QStringLiteral(R"js((function () {
    var target = document.head || document.documentElement;
    if (!target)
        return;
    target.querySelectorAll("%1[%2]").forEach(function (old) { old.remove(); });
    var entries = %4;
    entries.forEach(function (entry) {
        var node = document.createElement("%1");
        node.id = entry.id;
        node.setAttribute("%2", "1");
        node.%3 = entry.content;
        target.appendChild(node);
    });
})();)js")
        .arg(element, marker, text_property, json);
}

} // namespace

QString CustomizationsManager::css_injection_script(const QList<Entry> &entries)
{
    return injection_script(QStringLiteral("style"), QStringLiteral("data-tavelo-custom-css"),
                            QStringLiteral("textContent"), payload(TYPE_CSS, entries));
}

// A script node made by createElement runs when it is appended, so each run of this script
// executes the entries again, in list order.
QString CustomizationsManager::js_injection_script(const QList<Entry> &entries)
{
    return injection_script(QStringLiteral("script"), QStringLiteral("data-tavelo-custom-js"),
                            QStringLiteral("text"), payload(TYPE_JS, entries));
}
