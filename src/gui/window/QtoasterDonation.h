#pragma once

// A small dark card near the bottom-left corner of the window that asks for a
// donation once per start: donate, learn more, "Don't show again", close. It
// goes away as soon as the keyboard focus leaves it.

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

class QtoasterDonation final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtoasterDonation)

public:
    explicit QtoasterDonation(QWidget *parent);

    // A toast over `parent`, shown.
    static QtoasterDonation *showMessage(QWidget *parent);
    // Whether the windows show one at start: only once the key was stored as
    // false (the onboarding stores it).
    static bool is_due();

    int margin = 10;
    QFrame *frame = nullptr;
    QLabel *labelVersion = nullptr;
    QToolButton *closeButton = nullptr;
    QPushButton *logo = nullptr;
    QLabel *labelWelcomeTo = nullptr;
    QLabel *labelTavelo = nullptr;
    QLabel *labelSubtitle = nullptr;
    QPushButton *donateButton = nullptr;
    QCheckBox *donationMessage = nullptr;
    QToolButton *moreButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    void _focus_changed(QWidget *old, QWidget *now);
};
