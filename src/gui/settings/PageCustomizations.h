#pragma once

// The Customizations page of the settings panel: the user's style sheets and
// scripts for every account or for the current one, with their switches,
// files, preview images and the reload that applies them. The store and the
// preview service do the work; the page collects input and reports the
// outcome in its feedback line and as a toast in the current page.

#include <QPixmap>
#include <QWidget>
#include <optional>

namespace Ui {
class PageCustomizations;
}
class ApplicationWindow;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class WebView;

class PageCustomizations final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageCustomizations)

public:
    explicit PageCustomizations(ApplicationWindow *application = nullptr, QWidget *parent = nullptr);
    ~PageCustomizations() override;

    Ui::PageCustomizations *ui;
    QString current_scope;
    std::optional<QString> current_account_id;
    bool _updating_asset_lists = false;
    std::optional<QPixmap> _preview_pixmap;

    // An address import is waiting for its download.
    bool is_busy() const { return m_busy; }

signals:
    // Every message the page gives, as written into the feedback line.
    void feedback(const QString &message);
    void busy_changed(bool busy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // As narrow as one column needs: the style sheet and script panels sit
    // side by side only where both fit (see resizeEvent).
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _setup_tables();
    void _update_current_account();
    void show_account_name();
    void _on_scope_changed();
    void _load_scope();
    bool _is_locked() const;
    void _apply_lock();
    void _refresh_asset_lists();
    void fill_table(QTableWidget *table, const QString &asset_type);
    void _on_item_changed(QTableWidgetItem *item, const QString &asset_type);
    std::optional<QString> _selected_file(const QString &asset_type);

    void _import_file(const QString &asset_type);
    void _import_url(const QString &asset_type);
    void _create(const QString &asset_type);
    void _edit(const QString &asset_type);
    void _open_folder(const QString &asset_type);
    void _delete(const QString &asset_type);
    // The scope's switches as shown. Every toggle stores them at once, as
    // everything else in the settings is; Save stores the same.
    void store_switches();
    void _on_switch_toggled();
    void _save(bool announce = true);
    void _reload();
    void _save_and_reload();

    void _update_preview();
    void _show_placeholder(const QString &text, bool offerUpload);
    void _fit_preview();
    // Side by side or one above the other, by the width the page has.
    void _arrange_panels();
    int _panels_width(bool sideBySide) const;
    void _upload_preview();

    void _feedback(const QString &message);
    void set_busy(bool busy);
    // The account of the scope shown: empty in the global scope.
    QString scope_account() const;
    QTableWidget *table_for(const QString &asset_type) const;
    WebView *reload_target() const;
    WebView *current_view() const;

    bool m_busy = false;

    ApplicationWindow *m_application;
};
