#pragma once

// Asks which account opens a chat link: the accounts with their icons and
// names, driven by the keyboard (arrows, Enter, Escape), and a box that
// remembers the choice for the links to come.

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QListWidget;

class AccountChooserDialog final : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        QString accountId;
        // The account's name, or the label its sidebar button falls back to.
        QString label;
        QString iconSvg;
    };

    // `choices` in sidebar order; `selected` starts highlighted.
    AccountChooserDialog(const QList<Choice> &choices, const QString &selected, QWidget *parent = nullptr);

    QListWidget *accounts = nullptr;
    QCheckBox *always = nullptr;

    // The highlighted account's id, empty when none.
    QString chosen_account() const;

signals:
    // Accepted with an account; `remember` is the "Always use" box.
    void chosen(const QString &accountId, bool remember);

private:
    void _on_accepted();
};
