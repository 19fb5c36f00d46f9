#pragma once

// What assistive technology (and the desktop's accessibility bridge) sees of
// the account container: its widgets and the account pages' documents, or
// nothing inside it while the program is locked. A hidden widget is still
// part of the accessibility tree, so hiding the pages alone would leave the
// chats readable to any program that walks it.
//
// Hiding the children from the walk is not enough either: the bridge answers
// any object by the number in its path, and keeps answering objects a client
// was handed before. So while locked every widget (and action) inside a
// container is represented by an object the bridge refuses: the interfaces
// made before are dropped from the toolkit's cache, and new ones are refused
// ones until the unlock drops those in turn. The engine's page nodes are its
// own (it deletes them through the cache itself) and are left to it. The
// lock screen, outside the containers, stays as it is.

#include <QAccessibleWidget>

class AccountContainerAccessible final : public QAccessibleWidget
{
public:
    explicit AccountContainerAccessible(QWidget *container);

    // Makes `container`'s interface this one. Call once it is fully made: a
    // bridge that was already listening may have made a plain one for it
    // while its constructors ran, which is replaced.
    static void install(QWidget *container);
    // A page was made inside a container: made while locked, it is sealed
    // like the rest (the engine's factory may have come before this one).
    static void page_added();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
};
