/*
 * Lets the user manage the CSS and JavaScript files that customize WhatsApp Web, for all accounts
 * or for one. current_scope and scope_account() together name the set of files and switches on
 * show, and the calls to the store pass them on. A change of scope runs _load_scope, which reads
 * the stored switches, applies the inherit lock and refills both tables. File actions write to the
 * store first, then _refresh_asset_lists reads it back and ends in _update_preview. Switches and
 * check marks are stored when toggled, but a loaded page shows them only after a reload. An import
 * from a URL ends later in a callback, and the page stays busy until then.
 */
#include "gui/settings/PageCustomizations.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "customizations/CssPreviewService.h"
#include "customizations/CustomizationsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/application/ApplicationWindow.h"
#include "gui/dialogs/AlertManager.h"
#include "gui/settings/AssetEditorDialog.h"
#include "gui/settings/ImportUrlDialog.h"
#include "models/User.h"
#include "ui_PageCustomizations.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

namespace {

using Store = CustomizationsManager;

// Compared with Result::error to tell a refused userstyle from other failures; it has to equal the
// code the store reports, or the user gets the general message instead.
const QString USERSTYLE_REFUSED = QStringLiteral("invalid-userstyle-target");
constexpr int TOAST_MS = 2200;

// Fills the "{}" of a translated text in order; what goes in is never
// searched for placeholders again, so a file name with "{}" stays as it is.
QString fill(const QString &pattern, const QStringList &values)
{
    // With "Current account: {} ({})" and the values "A{}" and "7", the first pass adds "Current
    // account: A{}" and moves from past the first placeholder; the second adds " (7", and the
    // return adds ")". The braces inside the value are in result, not in pattern, so they are not
    // filled.
    QString result;
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = pattern.indexOf(QStringLiteral("{}"), from);
        // Surplus values are dropped; placeholders left without a value stay in the text as "{}".
        if (at < 0)
            break;
        result += pattern.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + pattern.mid(from);
}

// Anything other than TYPE_CSS counts as JavaScript, here as in table_for. The result has no dot,
// so callers add it where they need one.
QString extensionOf(const QString &asset_type)
{
    return asset_type == Store::TYPE_CSS ? QStringLiteral("css") : QStringLiteral("js");
}

// Read anew for each dialog, so a changed setting holds from the next one opened. Without a stored
// value the native dialog is used.
QFileDialog::Options fileDialogOptions()
{
    QFileDialog::Options options;
    if (SettingsManager::get(SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG, false).toBool())
        options |= QFileDialog::DontUseNativeDialog;
    return options;
}

// A free function has no tr() of its own; naming the class keeps the text in the page's
// translation context.
QString refusedUserstyle()
{
    return PageCustomizations::tr("This userstyle does not target WhatsApp Web.");
}

} // namespace

PageCustomizations::PageCustomizations(ApplicationWindow *application, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageCustomizations)
    , current_scope(Store::SCOPE_GLOBAL)
    , m_application(application)
{
    ui->setupUi(this);
    // The account's name is outside text of any length: it wraps under the
    // scope's row rather than widening the page.
    ui->account_label->setWordWrap(true);
    // Ignored makes the layout disregard the label's width hint, so a long name cannot push the
    // page wider. The spacer is then shrunk to nothing and the label given the stretch, so that it
    // takes the rest of the row.
    ui->account_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->scope_row_stretch->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->scope_row->setStretchFactor(ui->account_label, 1);
    _setup_tables();
    // The items go in before the signals are connected: adding the first one moves the current
    // index from -1 to 0, which would otherwise run _on_scope_changed in the middle of
    // construction. The item data, not the translated text, is what _on_scope_changed reads.
    ui->scope_combo->addItem(tr("Global"), Store::SCOPE_GLOBAL);
    ui->scope_combo->addItem(tr("Current account"), Store::SCOPE_ACCOUNT);

    connect(ui->scope_combo, &QComboBox::currentIndexChanged, this, &PageCustomizations::_on_scope_changed);
    // The inherit checkbox gets two slots: this one updates which controls are enabled, the one
    // connected in the loop below stores the new value.
    connect(ui->inherit_checkbox, &QCheckBox::toggled, this, &PageCustomizations::_apply_lock);
    for (QCheckBox *box : {ui->inherit_checkbox, ui->css_enabled, ui->js_enabled})
        connect(box, &QCheckBox::toggled, this, &PageCustomizations::_on_switch_toggled);
    for (const QString &type : {Store::TYPE_CSS, Store::TYPE_JS}) {
        connect(table_for(type), &QTableWidget::itemChanged, this,
                [this, type](QTableWidgetItem *item) { _on_item_changed(item, type); });
    }
    // Refilling the table can move the current cell too; those moves are skipped because
    // _refresh_asset_lists updates the preview once itself when both tables are complete.
    connect(ui->css_files, &QTableWidget::currentCellChanged, this, [this] {
        if (!_updating_asset_lists)
            _update_preview();
    });
    // Ties a button to an action that takes the asset type. The inner lambda holds copies of the
    // member pointer and the type, so it stays valid after the constructor's locals are gone.
    const auto on = [this](QPushButton *button, void (PageCustomizations::*action)(const QString &),
                           const QString &type) {
        connect(button, &QPushButton::clicked, this, [this, action, type] { (this->*action)(type); });
    };
    on(ui->btn_css_import, &PageCustomizations::_import_file, Store::TYPE_CSS);
    on(ui->btn_js_import, &PageCustomizations::_import_file, Store::TYPE_JS);
    on(ui->btn_css_import_url, &PageCustomizations::_import_url, Store::TYPE_CSS);
    on(ui->btn_js_import_url, &PageCustomizations::_import_url, Store::TYPE_JS);
    on(ui->btn_css_create, &PageCustomizations::_create, Store::TYPE_CSS);
    on(ui->btn_js_create, &PageCustomizations::_create, Store::TYPE_JS);
    on(ui->btn_css_edit, &PageCustomizations::_edit, Store::TYPE_CSS);
    on(ui->btn_js_edit, &PageCustomizations::_edit, Store::TYPE_JS);
    on(ui->btn_css_folder, &PageCustomizations::_open_folder, Store::TYPE_CSS);
    on(ui->btn_js_folder, &PageCustomizations::_open_folder, Store::TYPE_JS);
    on(ui->btn_css_delete, &PageCustomizations::_delete, Store::TYPE_CSS);
    on(ui->btn_js_delete, &PageCustomizations::_delete, Store::TYPE_JS);
    // The lambda drops the bool that clicked carries. Connected directly, it would arrive as
    // announce, false for a button that is not checkable, and the confirmation would never show.
    connect(ui->btn_save, &QPushButton::clicked, this, [this] { _save(); });
    connect(ui->btn_reload, &QPushButton::clicked, this, &PageCustomizations::_reload);
    connect(ui->btn_save_reload, &QPushButton::clicked, this, &PageCustomizations::_save_and_reload);
    connect(ui->css_preview_placeholder_upload_button, &QPushButton::clicked, this,
            &PageCustomizations::_upload_preview);
    connect(ui->css_preview_replace_button, &QPushButton::clicked, this,
            &PageCustomizations::_upload_preview);
    // eventFilter needs this page's resizes to refit the picture, and its enter and leave events
    // to show and hide the replace button.
    ui->css_preview_image_page->installEventFilter(this);
    // The pane sizes the picture, never the picture the pane.
    ui->css_preview_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    // The slots above run only on later changes, so the first account and scope are loaded by
    // hand.
    _update_current_account();
    _load_scope();
}

// Frees only the struct of pointers; the widgets are children of this page and go with QWidget's
// own destructor.
PageCustomizations::~PageCustomizations()
{
    delete ui;
}

void PageCustomizations::_setup_tables()
{
    for (QTableWidget *table : {ui->css_files, ui->js_files}) {
        table->verticalHeader()->hide();
        QHeaderView *header = table->horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        table->setColumnWidth(0, 90);
    }
    ui->css_files->setAccessibleName(tr("CSS files"));
    ui->js_files->setAccessibleName(tr("JavaScript files"));
}

// Null when there is no application window, no account container or no view in it, so callers have
// to check.
WebView *PageCustomizations::current_view() const
{
    Browser *container = m_application ? m_application->account_container() : nullptr;
    return container ? container->current_webview() : nullptr;
}

// Takes the id of the account on screen at this moment. It runs at construction and on a change of
// scope, so switching accounts elsewhere does not redirect the edits in progress here to another
// account.
void PageCustomizations::_update_current_account()
{
    WebView *view = current_view();
    if (view && view->user)
        current_account_id = view->user->id();
    else
        current_account_id.reset();
    show_account_name();
}

// Looks the user up by id on each call, so a new name is picked up. An id that no longer finds a
// user shows the account as unavailable, but current_account_id keeps it.
void PageCustomizations::show_account_name()
{
    const UserPtr user = current_account_id ? User::select_by_id(*current_account_id) : nullptr;
    if (!user) {
        ui->account_label->setText(tr("Current account: unavailable"));
        return;
    }
    const QString name = user->name().isEmpty() ? tr("Unnamed account") : user->name();
    ui->account_label->setText(fill(tr("Current account: {} ({})"), {name, user->id()}));
}

void PageCustomizations::showEvent(QShowEvent *event)
{
    // The account stays the one chosen; only its name may have been changed
    // on the Accounts page meanwhile.
    show_account_name();
    QWidget::showEvent(event);
}

// The account is read before the scope is settled, because account scope is possible only with an
// account. Without one the combo goes back to Global and the page loads that scope instead.
void PageCustomizations::_on_scope_changed()
{
    _update_current_account();
    current_scope = ui->scope_combo->currentData().toString();
    if (current_scope == Store::SCOPE_ACCOUNT && !current_account_id) {
        // Setting the index would otherwise call this slot again from inside itself and load the
        // scope twice.
        const QSignalBlocker blocker(ui->scope_combo);
        ui->scope_combo->setCurrentIndex(ui->scope_combo->findData(Store::SCOPE_GLOBAL));
        current_scope = Store::SCOPE_GLOBAL;
    }
    _load_scope();
}

// Global scope gives an empty string, whatever account is current, so the store calls can pass
// this in either scope.
QString PageCustomizations::scope_account() const
{
    return current_scope == Store::SCOPE_ACCOUNT ? current_account_id.value_or(QString()) : QString();
}

QTableWidget *PageCustomizations::table_for(const QString &asset_type) const
{
    return asset_type == Store::TYPE_CSS ? ui->css_files : ui->js_files;
}

// The order matters: the checkboxes are set first because _is_locked reads the inherit checkbox,
// and _apply_lock is then called by hand because the blocked signals did not run it.
void PageCustomizations::_load_scope()
{
    const bool accountScope = current_scope == Store::SCOPE_ACCOUNT;
    ui->inherit_checkbox->setVisible(accountScope);
    ui->account_scope_hint_label->setVisible(accountScope);
    {
        // Showing the stored flags is no change of the user's.
        const QSignalBlocker inherit(ui->inherit_checkbox);
        const QSignalBlocker css(ui->css_enabled);
        const QSignalBlocker js(ui->js_enabled);
        // In global scope the hidden checkbox is cleared, so no account's choice lingers in it.
        ui->inherit_checkbox->setChecked(accountScope && Store::get_inherit(scope_account()));
        ui->css_enabled->setChecked(
            Store::get_scope_enabled(current_scope, Store::TYPE_CSS, scope_account()));
        ui->js_enabled->setChecked(Store::get_scope_enabled(current_scope, Store::TYPE_JS, scope_account()));
    }
    _apply_lock();
    _refresh_asset_lists();
}

// Reads the checkbox, not the store, so the answer is right even while a toggle is still being
// handled. Global scope is never locked.
bool PageCustomizations::_is_locked() const
{
    return current_scope == Store::SCOPE_ACCOUNT && ui->inherit_checkbox->isChecked();
}

// An inheriting account's files and switches are shown but cannot be changed. The inherit checkbox
// and the scope combo are left out of the list on purpose: disabling them would leave no way out
// of the lock.
void PageCustomizations::_apply_lock()
{
    const bool enabled = !_is_locked();
    for (QWidget *widget : std::initializer_list<QWidget *> {
             ui->css_enabled, ui->js_enabled, ui->btn_css_import, ui->btn_js_import, ui->btn_css_import_url,
             ui->btn_js_import_url, ui->btn_css_create, ui->btn_js_create, ui->btn_css_edit, ui->btn_js_edit,
             ui->btn_css_folder, ui->btn_js_folder, ui->btn_css_delete, ui->btn_js_delete, ui->css_files,
             ui->js_files, ui->css_preview_placeholder_upload_button, ui->css_preview_replace_button})
        widget->setEnabled(enabled);
}

void PageCustomizations::_refresh_asset_lists()
{
    // Putting items into a table raises the same itemChanged signal as a click on a check mark.
    // While the flag is set, _on_item_changed ignores it; otherwise each refill would write the
    // states back and report them as changes.
    _updating_asset_lists = true;
    fill_table(ui->css_files, Store::TYPE_CSS);
    fill_table(ui->js_files, Store::TYPE_JS);
    _updating_asset_lists = false;
    _update_preview();
}

// Builds the rows anew from the store: column 0 holds the check mark, column 1 the file name. The
// other methods read the name back from column 1 and use it as the key for store calls.
void PageCustomizations::fill_table(QTableWidget *table, const QString &asset_type)
{
    const QStringList names = Store::list_asset_file_names(current_scope, asset_type, scope_account());
    table->clearContents();
    table->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool enabled
            = Store::is_asset_file_enabled(names[row], current_scope, asset_type, scope_account());
        check->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
        // The cell shows no text, so a screen reader is given the file name to say which file the
        // check mark belongs to.
        check->setData(Qt::AccessibleTextRole, names[row]);
        table->setItem(row, 0, check);
        auto *name = new QTableWidgetItem(names[row]);
        // Without ItemIsEditable the name cannot be changed in the cell, which would break its
        // link to the file; renaming goes through _edit.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, 1, name);
    }
}

void PageCustomizations::_on_item_changed(QTableWidgetItem *item, const QString &asset_type)
{
    if (_updating_asset_lists || item->column() != 0)
        return;
    QTableWidget *table = table_for(asset_type);
    // fill_table inserts the check item before the name item, so a row can exist for a moment
    // without its name.
    const QTableWidgetItem *nameItem = table->item(item->row(), 1);
    if (!nameItem)
        return;
    const QString name = nameItem->text();
    const bool enabled = item->checkState() == Qt::Checked;
    // Stored at once, without waiting for Save; pages already loaded keep their old state.
    Store::set_asset_file_enabled(name, enabled, current_scope, asset_type, scope_account());
    QString state;
    if (asset_type == Store::TYPE_CSS)
        state = enabled ? tr("CSS file enabled: {}") : tr("CSS file disabled: {}");
    else
        state = enabled ? tr("JavaScript file enabled: {}") : tr("JavaScript file disabled: {}");
    // The inner call puts the file name into the state text, the outer one puts that text into the
    // sentence. For a.css this gives "CSS file enabled: a.css. Save and reload to apply changes."
    _feedback(fill(tr("{}. Save and reload to apply changes."), {fill(state, {name})}));
}

// Goes by the table's current row, and tells the user itself when there is none, so callers just
// return on nullopt.
std::optional<QString> PageCustomizations::_selected_file(const QString &asset_type)
{
    QTableWidget *table = table_for(asset_type);
    const int row = table->currentRow();
    const QTableWidgetItem *item = row >= 0 ? table->item(row, 1) : nullptr;
    if (!item) {
        _feedback(tr("Select a file first."));
        return std::nullopt;
    }
    return item->text();
}

void PageCustomizations::_import_file(const QString &asset_type)
{
    if (_is_locked())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Select file"), QDir::currentPath(),
                                                      QStringLiteral("*.") + extensionOf(asset_type), nullptr,
                                                      fileDialogOptions());
    // An empty path means the dialog was cancelled, which is no error and gets no message.
    if (path.isEmpty())
        return;
    const Store::Result result = Store::import_asset_file(path, current_scope, asset_type, scope_account());
    if (!result.ok()) {
        _feedback(result.error == USERSTYLE_REFUSED ? refusedUserstyle() : tr("Could not import file."));
        return;
    }
    _refresh_asset_lists();
    _feedback(tr("File imported successfully."));
}

// Downloads in the background and finishes in a callback. The busy state set here has to be
// cleared on each way out of it: on failure, after a JavaScript import, and for CSS only when the
// search for a preview has ended.
void PageCustomizations::_import_url(const QString &asset_type)
{
    if (_is_locked() || m_busy)
        return;
    const bool css = asset_type == Store::TYPE_CSS;
    const auto input = ImportUrlDialog::ask(this, extensionOf(asset_type));
    if (!input)
        return;
    if (input->url.isEmpty()) {
        _feedback(css ? tr("Enter a CSS HTTPS URL.") : tr("Enter a JavaScript HTTPS URL."));
        return;
    }

    // Copies, because the callback runs after this method may have returned and has to attach the
    // preview to the scope the download was asked for.
    const QString scope = current_scope;
    const QString account = scope_account();
    const QString url = input->url;
    set_busy(true);
    ui->feedback_label->setText(tr("Downloading…"));
    const auto finished = [this, css, scope, account, url](const Store::Result &result) {
        if (!result.ok()) {
            set_busy(false);
            if (result.error == QLatin1String("invalid-url-scheme"))
                _feedback(tr("Only HTTPS URLs are allowed."));
            else if (result.error == QLatin1String("download-too-large"))
                _feedback(tr("Download is too large."));
            else if (result.error == USERSTYLE_REFUSED)
                _feedback(refusedUserstyle());
            else
                _feedback(css ? tr("Could not download CSS from URL.")
                              : tr("Could not download JavaScript from URL."));
            return;
        }
        const QString name = QFileInfo(result.value).fileName();
        // The new file is listed before the preview search starts, so it shows even if no preview
        // is found.
        _refresh_asset_lists();
        if (!css) {
            set_busy(false);
            _feedback(fill(tr("File imported: {}"), {name}));
            return;
        }
        // Still busy here: the preview is stored under this file's name and scope, so neither may
        // change until the search is done. A missing preview does not undo the import; it only
        // changes the message.
        CssPreviewService::try_auto_attach_userstyle_preview(
            url, name, scope, account, this, [this, name](bool attached) {
                set_busy(false);
                _update_preview();
                _feedback(
                    attached ? fill(tr("File imported: {}"), {name})
                             : fill(tr("File imported: {}. No preview found, upload one manually."), {name}));
            });
    };
    if (css)
        Store::import_css_from_url(url, scope, account, input->file_name, this, finished);
    else
        Store::import_js_from_url(url, scope, account, input->file_name, this, finished);
}

void PageCustomizations::_create(const QString &asset_type)
{
    if (_is_locked())
        return;
    const QString scope = current_scope;
    const QString account = scope_account();
    // The callback gives an empty string for success and the message to show for failure. It
    // captures the locals by reference, so it must not be called after this method has returned.
    AssetEditorDialog::edit(
        this, tr("Create file"), QStringLiteral("custom.") + extensionOf(asset_type), QString(),
        extensionOf(asset_type), [&](const AssetEditorDialog::Content &content) -> QString {
            if (content.file_name.isEmpty()) {
                _feedback(tr("File name cannot be empty."));
                return tr("File name cannot be empty.");
            }
            const Store::Result result
                = Store::create_asset_file(content.file_name, content.text, scope, asset_type, account);
            if (!result.ok()) {
                const QString message
                    = result.error == USERSTYLE_REFUSED ? refusedUserstyle() : tr("Could not create file.");
                _feedback(message);
                return message;
            }
            _refresh_asset_lists();
            _feedback(fill(tr("File created: {}"), {QFileInfo(result.value).fileName()}));
            return QString();
        });
}

// Reads the file, then lets the editor change text and name together. Saving goes check, rename,
// write, and stops at the first step that fails, with the same callback convention as in _create.
void PageCustomizations::_edit(const QString &asset_type)
{
    if (_is_locked())
        return;
    const auto selected = _selected_file(asset_type);
    if (!selected)
        return;
    const QString scope = current_scope;
    const QString account = scope_account();
    const Store::Result read = Store::read_asset_file_content(*selected, scope, asset_type, account);
    if (!read.ok()) {
        _feedback(tr("Could not open file for editing."));
        return;
    }
    const QString title
        = fill(asset_type == Store::TYPE_CSS ? tr("Edit CSS: {}") : tr("Edit JavaScript: {}"), {*selected});
    // The name the file has on disk now: a rename that went through before
    // the write failed has already moved it.
    QString stored = *selected;
    AssetEditorDialog::edit(
        this, title, *selected, read.value, extensionOf(asset_type),
        [&](const AssetEditorDialog::Content &content) -> QString {
            if (content.file_name.isEmpty()) {
                _feedback(tr("File name cannot be empty."));
                return tr("File name cannot be empty.");
            }
            const auto failed = [this](const QString &error) {
                const QString message
                    = error == USERSTYLE_REFUSED ? refusedUserstyle() : tr("Could not save file.");
                _feedback(message);
                return message;
            };
            // A refused style sheet is refused before anything moves.
            if (asset_type == Store::TYPE_CSS) {
                // Were the text refused only at the write, the file would already carry its new
                // name but still the old content.
                if (const Store::Result checked = Store::_normalize_css(content.text, true); !checked.ok())
                    return failed(checked.error);
            }
            // If a.css was renamed to b.css and the write then failed, stored is b.css; the next
            // try finds the names equal, skips the rename and only writes. Comparing with the name
            // first selected would try to rename a file that is gone.
            if (content.file_name != stored) {
                const Store::Result renamed
                    = Store::rename_asset_file(stored, content.file_name, scope, asset_type, account);
                if (!renamed.ok())
                    return failed(renamed.error);
                stored = renamed.value;
                // Refreshed before the write, so the table shows the new name even if the write
                // fails.
                _refresh_asset_lists();
            }
            const Store::Result written
                = Store::write_asset_file_content(stored, content.text, scope, asset_type, account);
            if (!written.ok())
                return failed(written.error);
            _refresh_asset_lists();
            _feedback(fill(tr("File saved: {}"), {stored}));
            return QString();
        });
}

void PageCustomizations::_open_folder(const QString &asset_type)
{
    if (_is_locked())
        return;
    const QString folder = Store::get_assets_dir(current_scope, asset_type, scope_account());
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void PageCustomizations::_delete(const QString &asset_type)
{
    if (_is_locked())
        return;
    const auto selected = _selected_file(asset_type);
    if (!selected)
        return;
    // Goes into the question as a short label, not translated; the file name fills the second
    // placeholder.
    const QString kind = asset_type == Store::TYPE_CSS ? QStringLiteral("CSS") : QStringLiteral("JS");
    if (!AlertManager::question(this, tr("Confirm deletion"),
                                fill(tr("Delete selected {} file: {}?"), {kind, *selected}))) {
        _feedback(tr("Deletion cancelled."));
        return;
    }
    if (!Store::delete_asset_file(*selected, current_scope, asset_type, scope_account())) {
        _feedback(tr("Could not delete file."));
        return;
    }
    _refresh_asset_lists();
    _feedback(tr("File deleted."));
}

// Whether the switches may be written depends on the checkbox as it stands now. Turning inherit on
// therefore stores only that flag and leaves the account's own switches as they were, ready for
// when it is turned off again.
void PageCustomizations::store_switches()
{
    if (current_scope == Store::SCOPE_ACCOUNT)
        Store::set_inherit(scope_account(), ui->inherit_checkbox->isChecked());
    // While the account inherits, its own switches are not its to change.
    if (!_is_locked()) {
        Store::set_scope_enabled(current_scope, Store::TYPE_CSS, ui->css_enabled->isChecked(),
                                 scope_account());
        Store::set_scope_enabled(current_scope, Store::TYPE_JS, ui->js_enabled->isChecked(), scope_account());
    }
}

void PageCustomizations::_on_switch_toggled()
{
    // Pages take up customizations when they load, after a toggle as after
    // Save: the reload is the user's to ask for.
    store_switches();
    _feedback(tr("Customizations saved. Reload pages to apply changes."));
}

// Writes only the checkboxes; check marks and file contents have reached the store by the time
// they are changed. announce is false when a reload follows, so that its message is not preceded
// by this one.
void PageCustomizations::_save(bool announce)
{
    _show_placeholder(tr("Select a CSS file to preview."), false);
    store_switches();
    if (announce)
        _feedback(tr("Customizations saved. Reload pages to apply changes."));
}

// In global scope this is the view on screen. In account scope the view is searched by the id held
// by the page, since the user may have switched accounts meanwhile; a disabled account or one
// without a view gives null and nothing is reloaded.
WebView *PageCustomizations::reload_target() const
{
    if (current_scope != Store::SCOPE_ACCOUNT)
        return current_view();
    Browser *container = m_application ? m_application->account_container() : nullptr;
    if (!container || !current_account_id)
        return nullptr;
    for (WebView *view : container->web_views()) {
        if (view->user && view->user->id() == *current_account_id)
            return view->user->enable() ? view : nullptr;
    }
    return nullptr;
}

void PageCustomizations::_reload()
{
    _show_placeholder(tr("Select a CSS file to preview."), false);
    if (WebView *view = reload_target()) {
        view->load_page();
        _feedback(tr("All pages reloaded."));
    }
}

void PageCustomizations::_save_and_reload()
{
    // Stored before the reload, because the page takes up customizations as it loads; the other
    // way round it would come up with the old ones.
    _save(false);
    _reload();
}

// Ends in one of four states: no file selected, no preview stored, picture unreadable, or picture
// shown. An upload is offered only for the middle two, where there is a file to attach a picture
// to.
void PageCustomizations::_update_preview()
{
    const int row = ui->css_files->currentRow();
    const QTableWidgetItem *item = row >= 0 ? ui->css_files->item(row, 1) : nullptr;
    if (!item) {
        _show_placeholder(tr("Select a CSS file to preview."), false);
        return;
    }
    const auto path = CssPreviewService::get_css_preview_path(item->text(), current_scope, scope_account());
    if (!path) {
        _show_placeholder(tr("No preview available."), true);
        return;
    }
    QImageReader reader(*path);
    // Applies the orientation stored in the image, so a photo taken sideways is shown upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        _show_placeholder(tr("Could not load preview image."), true);
        return;
    }
    ui->css_preview_placeholder_upload_button->hide();
    _preview_pixmap = QPixmap::fromImage(image);
    ui->css_preview_stack->setCurrentWidget(ui->css_preview_image_page);
    // The stack has just switched pages, and the image page may not have its size yet; a zero
    // timer measures it after control returns to the event loop.
    QTimer::singleShot(0, this, &PageCustomizations::_fit_preview);
}

// Dropping the pixmap also disarms any _fit_preview still waiting on a timer, which would
// otherwise put the old picture back into the label.
void PageCustomizations::_show_placeholder(const QString &text, bool offerUpload)
{
    ui->css_preview_placeholder->setText(text);
    ui->css_preview_placeholder_upload_button->setVisible(offerUpload);
    ui->css_preview_replace_button->hide();
    ui->css_preview_stack->setCurrentWidget(ui->css_preview_placeholder_page);
    _preview_pixmap.reset();
    ui->css_preview_image->clear();
}

// Shows the picture at its own size if it fits and scales it down if not, never up. It scales from
// the kept original each time, so repeated resizing does not wear the picture down.
void PageCustomizations::_fit_preview()
{
    if (!_preview_pixmap)
        return;
    const QSize room = ui->css_preview_image_page->size();
    if (room.width() < 20 || room.height() < 20) {
        // Not laid out yet (the page is hidden): once it is, a resize fits it.
        if (isVisible())
            QTimer::singleShot(0, this, &PageCustomizations::_fit_preview);
        return;
    }
    const QMargins margins = ui->css_preview_image_layout->contentsMargins();
    // A page of 320 by 220 with margins of 10 leaves 300 by 200: a picture of 600 by 300 becomes
    // 300 by 150, one of 100 by 80 stays as it is.
    const QSize inner = room.shrunkBy(margins);
    if (_preview_pixmap->width() <= inner.width() && _preview_pixmap->height() <= inner.height())
        ui->css_preview_image->setPixmap(*_preview_pixmap);
    else
        ui->css_preview_image->setPixmap(
            _preview_pixmap->scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Serves both the upload button on the placeholder and the replace button on the picture.
// _apply_lock disables the two, which is what keeps this from being started while the account
// inherits.
void PageCustomizations::_upload_preview()
{
    const int row = ui->css_files->currentRow();
    const QTableWidgetItem *item = row >= 0 ? ui->css_files->item(row, 1) : nullptr;
    if (!item) {
        _feedback(tr("Select a file first."));
        return;
    }
    const QString name = item->text();
    const QString image = QFileDialog::getOpenFileName(this, tr("Select preview image"), QString(),
                                                       tr("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"),
                                                       nullptr, fileDialogOptions());
    if (image.isEmpty())
        return;
    if (!CssPreviewService::set_css_preview_from_file(name, image, current_scope, scope_account())) {
        _feedback(tr("Could not set preview image."));
        return;
    }
    _update_preview();
    _feedback(tr("Preview image updated."));
}

// Only watches: the event is passed on to the base class, so the image page still handles it. The
// replace button appears only while the pointer is over a picture, not over the placeholder.
bool PageCustomizations::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->css_preview_image_page) {
        if (event->type() == QEvent::Resize)
            _fit_preview();
        else if (event->type() == QEvent::Enter
                 && ui->css_preview_stack->currentWidget() == ui->css_preview_image_page)
            ui->css_preview_replace_button->show();
        else if (event->type() == QEvent::Leave)
            ui->css_preview_replace_button->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// The least width the page needs with the two file panels next to each other or stacked. With
// panels of 300 and 280, spacing 12, margins of 9 and another row needing 400, side by side takes
// 592 + 18 = 610 and stacked 400 + 18 = 418.
int PageCustomizations::_panels_width(bool sideBySide) const
{
    const int css = ui->css_files_group->minimumSizeHint().width();
    const int js = ui->js_files_group->minimumSizeHint().width();
    int widest = sideBySide ? css + ui->assets_panels_layout->spacing() + js : std::max(css, js);
    // The rows above and below the panels have their own needs.
    for (int i = 0; i < ui->mainLayout->count(); ++i) {
        QLayoutItem *item = ui->mainLayout->itemAt(i);
        // The panels' own layout is skipped because its minimum follows its present direction:
        // side by side, it would make the stacked width come out as large as the wide one.
        if (item->layout() != ui->assets_panels_layout)
            widest = std::max(widest, item->minimumSize().width());
    }
    const QMargins margins = ui->mainLayout->contentsMargins();
    return widest + margins.left() + margins.right();
}

// Reports the stacked width even while the panels are side by side. With the wide one as minimum,
// the page could never be made narrow enough for _arrange_panels to stack them.
QSize PageCustomizations::minimumSizeHint() const
{
    return {_panels_width(false), QWidget::minimumSizeHint().height()};
}

// With the widths worked out in _panels_width, 610 puts the panels side by side and 609 stacks
// them.
void PageCustomizations::_arrange_panels()
{
    const QBoxLayout::Direction wanted
        = width() >= _panels_width(true) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (ui->assets_panels_layout->direction() != wanted)
        ui->assets_panels_layout->setDirection(wanted);
}

void PageCustomizations::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange_panels();
    _fit_preview();
}

// Sends the message to the page's label, to listeners of the signal, and as a toast into the view
// on screen, if there is one with a page. That view need not belong to the account being edited.
void PageCustomizations::_feedback(const QString &message)
{
    ui->feedback_label->setText(message);
    emit feedback(message);
    if (WebView *view = current_view(); view && view->whatsapp_page)
        view->whatsapp_page->show_toast(message, TOAST_MS);
}

// A plain flag, not a counter: one call with false ends the busy state, and busy_changed is
// emitted only on a real change. Whole groups are disabled rather than their controls, so on
// release Qt leaves disabled what _apply_lock had disabled inside them.
void PageCustomizations::set_busy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The result lands in the scope it was asked for: nothing that changes
    // scope or files may move meanwhile.
    for (QWidget *widget :
         std::initializer_list<QWidget *> {ui->scope_group, ui->css_files_group, ui->js_files_group,
                                           ui->btn_save, ui->btn_reload, ui->btn_save_reload})
        widget->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    emit busy_changed(busy);
}
