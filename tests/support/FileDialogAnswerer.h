#pragma once

// Answers the program's file and folder dialogs in flows, as MessageBoxAnswerer
// does for message boxes: the next file dialog that becomes the active modal
// widget gets a path typed into its name field and is accepted, or is
// cancelled.

#include <QFileDialog>
#include <QString>
#include <memory>

class FileDialogAnswerer final
{
public:
    struct Answer
    {
        bool answered = false;
        QString caption;
        // The folder the dialog showed when it opened.
        QString directory;
        QFileDialog::Options options;
    };

    static std::shared_ptr<Answer> answerNext(const QString &path, int timeoutMs = 10000);
    static std::shared_ptr<Answer> cancelNext(int timeoutMs = 10000);
};
