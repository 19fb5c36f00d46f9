#include "gui/calls/MediaQuestion.h"

#include "accounts/AccountStates.h"
#include "gui/calls/ScreenPicker.h"
#include "lock/AppLock.h"
#include "webengine/MediaPermissions.h"

#include <QPushButton>
#include <memory>

void MediaQuestion::install()
{
    MediaPermissions::set_ask(&MediaQuestion::ask);
    MediaPermissions::set_pick(
        [](QWidget *parent, const QString &account_id, compat::DesktopMediaChoice choice) {
            ScreenPicker *picker = ScreenPicker::ask(
                parent,
                tr("Share your screen — {}")
                    .replace(QStringLiteral("{}"), AccountStates::instance()->label(account_id)),
                std::move(choice));
            // Nothing is shared from behind the lock.
            connect(AppLock::instance(), &AppLock::locked, picker, &QDialog::reject);
        });
}

MediaQuestion::MediaQuestion(QWidget *parent, const QString &account_id, MediaKinds kinds)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("media_question"));
    setIcon(QMessageBox::Question);
    setTextFormat(Qt::PlainText);
    const QString label = AccountStates::instance()->label(account_id);
    setWindowTitle(label);
    if (kinds == MediaKinds(MediaKind::Screen)) {
        setText(tr("Allow {} to share your whole screen?").replace(QStringLiteral("{}"), label));
        setInformativeText(tr("Everything on the screen is seen in the call until the sharing stops."));
    } else {
        setText(tr("Allow {account} to use your {devices}?")
                    .replace(QStringLiteral("{devices}"), MediaAnswers::describe(kinds))
                    .replace(QStringLiteral("{account}"), label));
        setInformativeText(tr("Calls and voice messages need them. Tavelo keeps the answer for this account; "
                              "change it on the account's card in Settings."));
    }
    m_allow = addButton(tr("Allow"), QMessageBox::AcceptRole);
    m_allow->setObjectName(QStringLiteral("btn_allow"));
    QPushButton *deny = addButton(tr("Don't allow"), QMessageBox::RejectRole);
    deny->setObjectName(QStringLiteral("btn_deny"));
    setDefaultButton(deny);
    setEscapeButton(deny);
}

void MediaQuestion::ask(QWidget *parent, const QString &account_id, MediaKinds kinds,
                        std::function<void(MediaAnswers::Answer)> answer)
{
    auto *question = new MediaQuestion(parent, account_id, kinds);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Whatever ends it, a click, Escape, the lock or the page going, the
    // page hears once; only a click is an answer to keep.
    auto once = std::make_shared<std::function<void(MediaAnswers::Answer)>>(std::move(answer));
    const auto reply = [once](MediaAnswers::Answer given) {
        if (*once)
            std::exchange(*once, {})(given);
    };
    connect(question, &QMessageBox::buttonClicked, question, [question, reply](QAbstractButton *button) {
        reply(button == question->button_allow() ? MediaAnswers::Answer::Allow : MediaAnswers::Answer::Deny);
    });
    // Behind the lock nobody may answer for the owner: refused this time,
    // asked again next time.
    connect(AppLock::instance(), &AppLock::locked, question,
            [question] { question->done(QDialog::Rejected); });
    connect(question, &QObject::destroyed, MediaAnswers::instance(),
            [reply] { reply(MediaAnswers::Answer::Ask); });
    question->open();
}
