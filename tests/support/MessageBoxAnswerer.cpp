/*
 * Polls for a modal message box with a timer, because the code that opens one usually blocks in
 * its own event loop, where timers still fire. Each public method supplies only the way to press;
 * watch() finds the box, records it and gives up after the timeout. Call them before the step that
 * opens the box.
 */
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using Press = std::function<bool(QMessageBox *)>;

std::shared_ptr<MessageBoxAnswerer::Answer> watch(const Press &press, int timeoutMs)
{
    auto answer = std::make_shared<MessageBoxAnswerer::Answer>();
    auto timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    // Captures by value: the press function, record and clock must outlive watch(), which returns
    // at once.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            // Read before pressing, since the press may close the box. A box that press() refuses
            // is read again at the next tick, so the button list is cleared first.
            answer->title = box->windowTitle();
            answer->text = box->text();
            answer->icon = box->icon();
            answer->textFormat = box->textFormat();
            answer->informativeText = box->informativeText();
            answer->buttons.clear();
            for (QAbstractButton *button : box->buttons())
                answer->buttons << button->text().remove(u'&');
            if (press(box)) {
                answer->answered = true;
                timer->deleteLater();
                return;
            }
        }
        if (clock->elapsed() > timeoutMs)
            timer->deleteLater();
    });
    timer->start();
    return answer;
}

} // namespace

std::shared_ptr<MessageBoxAnswerer::Answer> MessageBoxAnswerer::answerNext(QMessageBox::StandardButton button,
                                                                           int timeoutMs, bool tickCheckBox)
{
    return watch(
        [button, tickCheckBox](QMessageBox *box) {
            QAbstractButton *target = box->button(button);
            // Returning false leaves the box open and the polling goes on until the timeout.
            if (!target)
                return false;
            if (tickCheckBox && box->checkBox())
                box->checkBox()->setChecked(true);
            target->click();
            return true;
        },
        timeoutMs);
}

std::shared_ptr<MessageBoxAnswerer::Answer> MessageBoxAnswerer::answerNextByText(const QString &buttonText,
                                                                                 int timeoutMs)
{
    return watch(
        [buttonText](QMessageBox *box) {
            for (QAbstractButton *candidate : box->buttons()) {
                // The ampersand only marks the shortcut letter, so "&Save" matches "Save";
                // otherwise the text must be equal, case included.
                if (candidate->text().remove(u'&') == buttonText) {
                    candidate->click();
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

std::shared_ptr<MessageBoxAnswerer::Answer> MessageBoxAnswerer::rejectNext(int timeoutMs)
{
    return watch(
        [](QMessageBox *box) {
            QTest::keyClick(box, Qt::Key_Escape);
            return true;
        },
        timeoutMs);
}
