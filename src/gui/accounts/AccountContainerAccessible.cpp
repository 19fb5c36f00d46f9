#include "gui/accounts/AccountContainerAccessible.h"

#include "gui/accounts/Browser.h"
#include "services/AppLock.h"

namespace {

bool hidden()
{
    return AppLock::instance()->is_locked();
}

QAccessibleInterface *factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String(Browser::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new AccountContainerAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

AccountContainerAccessible::AccountContainerAccessible(QWidget *container)
    : QAccessibleWidget(container)
{
}

void AccountContainerAccessible::install(QWidget *container)
{
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed)
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(container);
    if (current && !dynamic_cast<AccountContainerAccessible *>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
        QAccessible::queryAccessibleInterface(container);
    }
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
