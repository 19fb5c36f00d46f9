#pragma once

// The editor of one style sheet or script on the Customizations page: its
// file name above, its text below, Save and Cancel. A save that fails keeps
// the dialog open with what was typed and says why.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class AssetEditorDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssetEditorDialog)

public:
    struct Content
    {
        QString file_name; // trimmed
        QString text;
    };

    // `extension` is "css" or "js", for the name's placeholder.
    AssetEditorDialog(const QString &title, const QString &file_name, const QString &text,
                      const QString &extension, QWidget *parent = nullptr);

    // Stores what Save was pressed with: empty when it was stored, else the
    // reason it was not.
    using Save = std::function<QString(const Content &)>;

    // Runs the dialog until a save succeeds (true) or it is cancelled.
    static bool edit(QWidget *parent, const QString &title, const QString &file_name, const QString &text,
                     const QString &extension, const Save &save);

    QLineEdit *file_name_edit = nullptr;
    QPlainTextEdit *content_edit = nullptr;
    QLabel *error_label = nullptr;

private:
    void trySave();

    Save m_save;
};
