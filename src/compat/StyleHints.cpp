#include "compat/StyleHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace compat {

StyleHints *StyleHints::instance()
{
    static QPointer<StyleHints> self;
    if (!self && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        self = new StyleHints();
    return self;
}

StyleHints::StyleHints()
    : QObject(QCoreApplication::instance())
{
    m_last = colorScheme();
    QCoreApplication::instance()->installEventFilter(this);
}

ColorScheme StyleHints::platformColorScheme()
{
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    const QPalette *palette = theme ? theme->palette(QPlatformTheme::SystemPalette) : nullptr;
    if (!palette)
        return ColorScheme::Unknown;
    return palette->color(QPalette::Window).lightness() < palette->color(QPalette::WindowText).lightness()
        ? ColorScheme::Dark
        : ColorScheme::Light;
}

ColorScheme StyleHints::colorScheme() const
{
    return m_override.value_or(platformColorScheme());
}

void StyleHints::setColorScheme(ColorScheme scheme)
{
    m_override = scheme;
    update();
}

void StyleHints::unsetColorScheme()
{
    m_override.reset();
    update();
}

void StyleHints::update()
{
    const ColorScheme now = colorScheme();
    if (now == m_last)
        return;
    m_last = now;
    emit colorSchemeChanged(now);
}

bool StyleHints::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ThemeChange)
        update();
    return QObject::eventFilter(watched, event);
}

} // namespace compat
