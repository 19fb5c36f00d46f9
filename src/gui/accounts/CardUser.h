#pragma once

// One account on the Accounts page: its icon, name, do-not-disturb, disable,
// delete, browser identification, quiet hours and notification sound. The
// account operations behind those controls are class-level too, so the
// sidebar's account menu and the disabled-account box use the same ones
// without a card; each is a call into the accounts service, which announces
// the change to whoever shows the account.

#include "accounts/QuietHours.h"
#include "models/User.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace Ui {
class CardUser;
}
class QComboBox;
class MediaAnswersEditor;
class QuietHoursEditor;
class SoundChooser;
class QMenu;

class CardUser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardUser)

public:
    explicit CardUser(const UserPtr &user, QWidget *parent = nullptr);
    ~CardUser() override;

    // The browser identifications an account can choose, in menu order.
    static QStringList user_agent_names();
    static QString notification_key(const UserPtr &user);
    static QString user_agent_key(const UserPtr &user);

    static void set_user_enabled(const UserPtr &user, bool enabled);
    static void set_user_notifications(const UserPtr &user, bool enabled);
    static void set_quiet_hours(const UserPtr &user, const QuietHours &hours);
    // True when the user confirmed and the account is gone.
    static bool delete_user(QWidget *parent, const UserPtr &user, const std::function<void()> &after = {});
    static void regenerate_user_icon(const UserPtr &user);
    static void restore_default_icon(const UserPtr &user);
    static void set_user_agent(QWidget *parent, const UserPtr &user, const QString &name);
    // Menus owned by `parent`; the caller shows them.
    static QMenu *create_icon_context_menu(QWidget *parent, const UserPtr &user);
    static QMenu *create_page_button_context_menu(QWidget *parent, const UserPtr &user);

    Ui::CardUser *ui;
    UserPtr user;
    QComboBox *ua_selector = nullptr;
    // When this account sleeps while idle.
    QComboBox *sleep_selector = nullptr;
    QuietHoursEditor *quiet_hours = nullptr;
    MediaAnswersEditor *media_answers = nullptr;
    SoundChooser *sound = nullptr;

signals:
    // The account was deleted from this card; the card is on its way out.
    void deleted();

private:
    void _setup_ui();
    void _setup_signals();
    void _load_data();
    void _update_user_icon();
    void show_icon_menu(const QPoint &pos);

    QPointer<QMenu> m_icon_menu;
};
