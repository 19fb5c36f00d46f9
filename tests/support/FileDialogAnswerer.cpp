/*
 * Polls from a timer, which keeps firing inside a modal dialog's own event loop while the code
 * that opened it is blocked. Both public functions share watch(), so call them before opening such
 * a dialog. The returned Answer is shared with the timer and filled in later; after a timeout
 * nothing is written to it.
 */
#include "FileDialogAnswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <optional>

namespace {

std::shared_ptr<FileDialogAnswerer::Answer> watch(const std::optional<QString> &path, int timeoutMs)
{
    auto answer = std::make_shared<FileDialogAnswerer::Answer>();
    auto *timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Typed as a person would: the name field wins over the selection the
        // dialog makes while it reads the folder.
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        // Without a "fileNameEdit" child the dialog is left alone and polling goes on until the
        // timeout.
        if (dialog && dialog->isVisible() && name) {
            // Read first, because accept() and reject() run at once in this thread and can close
            // the dialog.
            answer->caption = dialog->windowTitle();
            answer->directory = dialog->directory().absolutePath();
            answer->options = dialog->options();
            if (path) {
                name->setText(*path);
                QMetaObject::invokeMethod(dialog, &QDialog::accept);
            } else {
                QMetaObject::invokeMethod(dialog, &QDialog::reject);
            }
            answer->answered = true;
            // Deferred, since the timer is still running this handler.
            timer->deleteLater();
            return;
        }
        if (clock->elapsed() > timeoutMs)
            timer->deleteLater();
    });
    timer->start();
    return answer;
}

} // namespace

std::shared_ptr<FileDialogAnswerer::Answer> FileDialogAnswerer::answerNext(const QString &path, int timeoutMs)
{
    return watch(path, timeoutMs);
}

std::shared_ptr<FileDialogAnswerer::Answer> FileDialogAnswerer::cancelNext(int timeoutMs)
{
    return watch(std::nullopt, timeoutMs);
}
