#pragma once

// What assistive technology (and the desktop's accessibility bridge) sees of
// the account container: its widgets and the account pages' documents, or
// nothing inside it while the program is locked. A hidden widget is still
// part of the accessibility tree, so hiding the pages alone would leave the
// chats readable to any program that walks it.

#include <QAccessibleWidget>

class AccountContainerAccessible final : public QAccessibleWidget
{
public:
    explicit AccountContainerAccessible(QWidget *container);

    // Makes `container`'s interface this one. Call once it is fully made: a
    // bridge that was already listening may have made a plain one for it
    // while its constructors ran, which is replaced.
    static void install(QWidget *container);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
};
