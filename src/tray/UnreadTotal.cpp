#include "tray/UnreadTotal.h"

#include <QCoreApplication>

UnreadTotal *UnreadTotal::instance()
{
    static UnreadTotal *self = new UnreadTotal();
    return self;
}

UnreadTotal::UnreadTotal()
    : QObject(qApp)
{
}

void UnreadTotal::set(int total)
{
    UnreadTotal *self = instance();
    if (total == self->m_total)
        return;
    self->m_total = total;
    emit self->changed(total);
}
