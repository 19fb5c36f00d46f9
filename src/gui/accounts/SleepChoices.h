#pragma once

// The choices of idle-account sleep as the settings offer them: on the
// Performance page (the default, how often sleeping accounts are checked,
// the memory limit) and on each account card (its own idle time). Each combo
// box item carries its stored value; a stored value the list does not offer
// is shown as an item of its own rather than lost.

#include <QCoreApplication>

class QComboBox;

class SleepChoices final
{
    Q_DECLARE_TR_FUNCTIONS(SleepChoices)

public:
    SleepChoices() = delete;

    static void fill_default(QComboBox *box, int minutes);
    static void fill_account(QComboBox *box, int minutes);
    static void fill_check(QComboBox *box, int minutes);
    static void fill_memory_cap(QComboBox *box, int megabytes);
    // Beside every sleep choice: what sleeping costs an account's calls.
    static QString ringing_note();
};
