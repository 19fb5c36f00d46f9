#pragma once

// Answers modal message boxes in flows, so no test waits for a person: the
// next box that becomes the active modal widget gets the named button pressed.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <memory>

class MessageBoxAnswerer final
{
public:
    struct Answer
    {
        bool answered = false;
        QString title;
        QString text;
        QString informativeText;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat textFormat = Qt::AutoText;
    };

    // Presses `button` on the next modal message box that appears within
    // `timeoutMs`. The returned record fills in once it was answered.
    // With `tickCheckBox` the box's check box ("Don't ask again") is ticked first.
    static std::shared_ptr<Answer> answerNext(QMessageBox::StandardButton button, int timeoutMs = 10000,
                                              bool tickCheckBox = false);
    // Same, by the button's visible text (for boxes with custom buttons).
    static std::shared_ptr<Answer> answerNextByText(const QString &buttonText, int timeoutMs = 10000);
    // Closes the next box with Escape, as a person dismissing it would.
    static std::shared_ptr<Answer> rejectNext(int timeoutMs = 10000);
};
