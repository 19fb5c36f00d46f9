#pragma once

// Answers the program's own modal dialogs in flows, as MessageBoxAnswerer
// does for message boxes: when the next dialog of the given class becomes the
// active modal widget, `answer` runs on it (fills fields, presses buttons).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace DialogAnswerer {

// True in the returned flag once `answer` ran.
template<typename Dialog>
std::shared_ptr<bool> next(std::function<void(Dialog *)> answer, int timeoutMs = 10000)
{
    auto answered = std::make_shared<bool>(false);
    auto *timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->deleteLater();
            *answered = true;
            answer(dialog);
            return;
        }
        if (clock->elapsed() > timeoutMs)
            timer->deleteLater();
    });
    timer->start();
    return answered;
}

} // namespace DialogAnswerer
