#include "gui/window/ApplicationStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace {

QPixmap chevrons(int size, Qt::Orientation orientation, const QColor &colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16-unit grid: two ">" side by side, as the toolkit's own.
    painter.scale(size / 16.0, size / 16.0);
    if (orientation == Qt::Vertical) {
        painter.translate(16, 0);
        painter.rotate(90);
    }
    QPainterPath path;
    for (const qreal x : {4.0, 9.0}) {
        path.moveTo(x, 4);
        path.lineTo(x + 3.5, 8);
        path.lineTo(x, 12);
    }
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPath(path);
    return pixmap;
}

} // namespace

ApplicationStyle::ApplicationStyle(QStyle *base)
    : QProxyStyle(base)
{
}

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                     const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton
        || standardIcon == SP_ToolBarVerticalExtensionButton) {
        const QPalette palette = widget ? widget->palette() : standardPalette();
        return extension_icon(standardIcon == SP_ToolBarHorizontalExtensionButton ? Qt::Horizontal
                                                                                  : Qt::Vertical,
                              palette.color(QPalette::Active, QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

QIcon ApplicationStyle::extension_icon(Qt::Orientation orientation, const QColor &colour)
{
    QIcon icon;
    for (const int size : {16, 32})
        icon.addPixmap(chevrons(size, orientation, colour));
    return icon;
}
