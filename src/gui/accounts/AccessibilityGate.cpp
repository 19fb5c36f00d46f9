#include "gui/accounts/AccessibilityGate.h"

#include "gui/accounts/Browser.h"
#include "lock/AppLock.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// Where the toolkit's bridge keeps its objects, and the name of its
// connection to the accessibility bus.
const QString OBJECTS = QStringLiteral("/org/a11y/atspi/accessible");
const QString CONNECTION = QStringLiteral("a11y");

// How far up an object's parents may lie: deeper than any real page.
constexpr int MAX_DEPTH = 4096;

bool inside_a_container(const QObject *object)
{
    for (const QObject *up = object ? object->parent() : nullptr; up; up = up->parent()) {
        if (qobject_cast<const Browser *>(up))
            return true;
    }
    return false;
}

// The object a path names, as the bridge finds it ("root" is the program).
QAccessibleInterface *named_by(const QString &path)
{
    if (!path.startsWith(OBJECTS + u'/'))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = path.section(u'/', -1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

class ActivationWatch final : public QAccessible::ActivationObserver
{
public:
    explicit ActivationWatch(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }
    void accessibilityActiveChanged(bool) override { m_changed(); }

private:
    std::function<void()> m_changed;
};

} // namespace

AccessibilityGate::AccessibilityGate(QDBusVirtualObject *bridge)
    : QDBusVirtualObject(bridge)
    , m_bridge(bridge)
{
}

void AccessibilityGate::install()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installUpdateHandler(&AccessibilityGate::forward_update);
    // The bridge registers its objects right after it turns active, in the
    // same turn of the event loop: the gate follows on the next.
    static ActivationWatch watch([] { QTimer::singleShot(0, qApp, &AccessibilityGate::take_place); });
    QAccessible::installActivationObserver(&watch);
    take_place();
}

void AccessibilityGate::take_place()
{
    QDBusConnection bus(CONNECTION);
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(OBJECTS);
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    if (!bridge || qobject_cast<AccessibilityGate *>(registered))
        return;
    bus.unregisterObject(OBJECTS, QDBusConnection::UnregisterTree);
    // Owned by the bridge's object: it goes when that goes.
    auto *gate = new AccessibilityGate(bridge);
    if (!bus.registerVirtualObject(OBJECTS, gate, QDBusConnection::SubPath)) {
        delete gate;
        bus.registerVirtualObject(OBJECTS, bridge, QDBusConnection::SubPath);
    }
}

bool AccessibilityGate::withheld(QAccessibleInterface *iface)
{
    if (!iface || !AppLock::instance()->is_locked())
        return false;
    // The engine's page nodes hang plain objects below their view, or none:
    // the first ancestor with an object says where the node lives.
    QAccessibleInterface *at = iface;
    for (int depth = 0; at && depth < MAX_DEPTH; ++depth, at = at->parent()) {
        if (const QObject *object = at->object())
            return inside_a_container(object);
    }
    // Not placed anywhere: nothing says it is outside.
    return true;
}

QString AccessibilityGate::introspect(const QString &path) const
{
    return m_bridge ? m_bridge->introspect(path) : QString();
}

bool AccessibilityGate::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (!m_bridge || withheld(named_by(message.path())))
        return false;
    return m_bridge->handleMessage(message, connection);
}

void AccessibilityGate::forward_update(QAccessibleEvent *event)
{
    if (withheld(event->accessibleInterface()))
        return;
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}
