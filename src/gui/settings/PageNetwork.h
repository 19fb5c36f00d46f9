#pragma once

// The Network page of the settings panel: the proxy of every account or the
// global one, and the WebRTC shield. Passwords go to the credential store
// only; where none can be reached the page says so and keeps the password
// for this run.

#include <QWidget>
#include <optional>

namespace Ui {
class PageNetwork;
}
class QComboBox;

class PageNetwork final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageNetwork)

public:
    explicit PageNetwork(QWidget *parent = nullptr);
    ~PageNetwork() override;

    Ui::PageNetwork *ui;
    QComboBox *accountSelector = nullptr;

    // The account whose configuration is shown, or the empty id for the
    // global one.
    QString _scope() const;
    // "proxy/" for the global configuration, "<account id>/proxy/" otherwise.
    QString _prefix() const;

private:
    void _insert_account_selector();
    // The accounts as they are now, the chosen one kept chosen; the global
    // configuration when it is gone.
    void fill_account_selector();
    void _load_settings();
    void load_password_field(const QString &prefix, quint64 load);
    void _save_settings();
    void show_shield_in_calls();
    void _save_password(const QString &scope);
    void _apply();
    void apply_global_proxy();
    void _restore();
    void _update_store_note();

    // The password shown for the current prefix once the store answered;
    // nothing is known (and nothing saved) before that.
    std::optional<QString> m_loaded_password;
    quint64 m_load_count = 0;
    // Any change of the password field's text that is not the page's own
    // loading is the user's: typed, pasted, or put in by an assistive tool
    // or a password filler (which do not mark the field as edited by hand).
    bool m_password_changed = false;
    bool m_filling_password = false;
    void fill_password_field(const QString &password);
};
