#include "gui/accounts/AccountContainerAccessible.h"

#include "gui/accounts/AccessibilityGate.h"
#include "gui/accounts/Browser.h"
#include "lock/AppLock.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace {

bool hidden()
{
    return AppLock::instance()->is_locked();
}

QList<QPointer<QWidget>> &containers()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// Below a container, not the container itself: what the lock hides. Widgets
// and actions only; the engine's page nodes hang plain objects there too,
// and those belong to the engine.
bool behind_the_lock(QObject *object)
{
    if (!object || !(object->isWidgetType() || qobject_cast<QAction *>(object)))
        return false;
    for (QObject *up = object->parent(); up; up = up->parent()) {
        if (qobject_cast<Browser *>(up))
            return true;
    }
    return false;
}

// Stands for a widget behind the lock. Not valid, so the bridge refuses
// every question and action sent to its path; it holds nothing anyway.
class SealedAccessible final : public QAccessibleInterface
{
public:
    explicit SealedAccessible(QObject *object)
        : m_object(object)
    {
        all().insert(this);
    }
    ~SealedAccessible() override { all().remove(this); }
    Q_DISABLE_COPY_MOVE(SealedAccessible)

    static QSet<SealedAccessible *> &all()
    {
        static QSet<SealedAccessible *> made;
        return made;
    }

    bool isValid() const override { return false; }
    QObject *object() const override { return m_object; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        state.disabled = true;
        return state;
    }

private:
    QPointer<QObject> m_object;
};

// Asked before the others for an object's most derived class, so it answers
// first for every widget behind the lock, whatever made its interface before.
QAccessibleInterface *sealed_factory(const QString &, QObject *object)
{
    return hidden() && behind_the_lock(object) ? new SealedAccessible(object) : nullptr;
}

QAccessibleInterface *container_factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String(Browser::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new AccountContainerAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void seal()
{
    // Last in the list, so its answer comes first (the engine adds its own
    // factory when its first view is made).
    QAccessible::removeFactory(sealed_factory);
    QAccessible::installFactory(sealed_factory);
    // What was made before the lock is dropped; asked again, the factory
    // above answers.
    for (const QPointer<QWidget> &container : std::as_const(containers())) {
        if (!container)
            continue;
        const QList<QObject *> inside = container->findChildren<QObject *>();
        for (QObject *object : inside) {
            if (!behind_the_lock(object))
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
            if (iface && !dynamic_cast<SealedAccessible *>(iface))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
    }
}

void unseal()
{
    const QList<SealedAccessible *> sealed = SealedAccessible::all().values();
    for (SealedAccessible *iface : sealed)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

AccountContainerAccessible::AccountContainerAccessible(QWidget *container)
    : QAccessibleWidget(container)
{
}

void AccountContainerAccessible::install(QWidget *container)
{
    static const bool installed = [] {
        QAccessible::installFactory(container_factory);
        AccessibilityGate::install();
        AppLock *lock = AppLock::instance();
        QObject::connect(lock, &AppLock::locked, qApp, seal);
        QObject::connect(lock, &AppLock::unlocked, qApp, unseal);
        return true;
    }();
    Q_UNUSED(installed)
    containers().removeAll(nullptr);
    containers() << container;
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(container);
    if (current && !dynamic_cast<AccountContainerAccessible *>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
        QAccessible::queryAccessibleInterface(container);
    }
    if (hidden())
        seal();
}

void AccountContainerAccessible::page_added()
{
    if (hidden())
        seal();
}

int AccountContainerAccessible::childCount() const
{
    return hidden() ? 0 : QAccessibleWidget::childCount();
}

QAccessibleInterface *AccountContainerAccessible::child(int index) const
{
    return hidden() ? nullptr : QAccessibleWidget::child(index);
}

int AccountContainerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return hidden() ? -1 : QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface *AccountContainerAccessible::focusChild() const
{
    return hidden() ? nullptr : QAccessibleWidget::focusChild();
}

QAccessibleInterface *AccountContainerAccessible::childAt(int x, int y) const
{
    return hidden() ? nullptr : QAccessibleWidget::childAt(x, y);
}
