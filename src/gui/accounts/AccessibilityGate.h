#pragma once

// Stands between the desktop's accessibility bus and the toolkit's bridge, so
// that while the program is locked nothing behind the lock answers or acts,
// however a client reaches it. The bridge answers any object by the number in
// its path, and the engine keeps its page nodes (the chat lines, the draft
// being typed) as objects of its own that stay valid while the page lives:
// neither the tree the container shows nor the toolkit's cache can hide them.
// So every call to an object, and every event the program sends about one, is
// looked at here: an object whose owner lies inside an account container is
// refused as an object that is not there, and its events are not sent. The
// lock screen and everything outside the containers pass as they are.

#include <QDBusVirtualObject>
#include <QPointer>

class QAccessibleEvent;
class QAccessibleInterface;

class AccessibilityGate final : public QDBusVirtualObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccessibilityGate)

public:
    // Once at start-up: the gate goes in front of the bridge as soon as the
    // bridge is there (now, or when assistive technology starts listening).
    static void install();
    // Whether the lock keeps `iface` from every client now.
    static bool withheld(QAccessibleInterface *iface);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    explicit AccessibilityGate(QDBusVirtualObject *bridge);
    // Puts a gate in front of the bridge's objects where they are registered
    // and no gate is yet.
    static void take_place();
    static void forward_update(QAccessibleEvent *event);

    QPointer<QDBusVirtualObject> m_bridge;
};
