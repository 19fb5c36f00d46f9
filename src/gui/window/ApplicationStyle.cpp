#include "gui/window/ApplicationStyle.h"

#include "resources/ThemeStylesheet.h"
#include "theme/ThemeManager.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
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

// The menu bar's overflow button, as the toolkit names it.
bool isMenuBarExtension(const QWidget *widget)
{
    return qobject_cast<const QToolButton *>(widget)
        && widget->objectName() == QLatin1String("qt_menubar_ext_button");
}

void redrawArrow(QToolButton *button)
{
    // As the menu bar asked for it: in the bar's palette.
    button->setIcon(button->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr,
                                                  button->parentWidget()));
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

void ApplicationStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (isMenuBarExtension(widget)) {
        widget->installEventFilter(this);
        redrawArrow(static_cast<QToolButton *>(widget));
    }
}

void ApplicationStyle::unpolish(QWidget *widget)
{
    if (isMenuBarExtension(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool ApplicationStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (isMenuBarExtension(widget))
            redrawArrow(static_cast<QToolButton *>(widget));
    }
    return QProxyStyle::eventFilter(watched, event);
}

QIcon ApplicationStyle::extension_icon(Qt::Orientation orientation, const QColor &colour)
{
    QIcon icon;
    for (const int size : {16, 32})
        icon.addPixmap(chevrons(size, orientation, colour));
    return icon;
}

void ApplicationStyle::follow_theme()
{
    ThemeManager::set_style_sheet([](compat::ColorScheme scheme) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            qApp->setStyleSheet(ThemeStylesheet::get_stylesheet(compat::colorSchemeName(scheme)));
    });
}
