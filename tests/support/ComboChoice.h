#pragma once

// Chooses a combo box entry with the keyboard, as a person does: the combo
// box then reports it as the user's choice (activated), which programmatic
// selection does not.

#include <QComboBox>
#include <QTest>

namespace ComboChoice {

inline bool choose(QComboBox *combo, const QString &text)
{
    const int target = combo->findText(text);
    if (target < 0)
        return false;
    combo->setFocus();
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return true;
}

} // namespace ComboChoice
