#pragma once

// Asks for the HTTPS address of a style sheet or script to import, and an
// optional file name for it.

#include <QDialog>
#include <optional>

class QLineEdit;

class ImportUrlDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportUrlDialog)

public:
    struct Input
    {
        QString url; // trimmed
        QString file_name; // trimmed, may be empty
    };

    // `extension` is "css" or "js".
    explicit ImportUrlDialog(const QString &extension, QWidget *parent = nullptr);

    // Runs the dialog; nothing when it was cancelled.
    static std::optional<Input> ask(QWidget *parent, const QString &extension);

    QLineEdit *url_edit = nullptr;
    QLineEdit *file_name_edit = nullptr;
};
