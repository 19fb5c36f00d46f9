#pragma once

// The General page of the settings panel: download folder, spell checker,
// the window's behaviour and, inside a Flatpak sandbox, how to widen its
// file access. Every change is stored at once and, where a running part
// depends on it, applied at once.

#include <QWidget>

class QListWidgetItem;

namespace Ui {
class PageGeneral;
}

class PageGeneral final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageGeneral)

public:
    explicit PageGeneral(QWidget *parent = nullptr);
    ~PageGeneral() override;

    Ui::PageGeneral *ui;

private:
    void _setup_ui();
    void _load_settings();
    void _connect_signals();

    void on_spellchecker_toggled(bool enabled);
    void on_language_ticked(QListWidgetItem *item);
    void choose_spell_folder();
    void restore_spell_folder();
    void choose_download_folder();
    void restore_download_folder();
};
