/*
 * Follows the desktop's light or dark preference through the XDG settings portal on the session
 * bus, with the toolkit's style hints as the fallback. Construction takes one blocking reading;
 * later changes arrive only once setEnabled(true) has subscribed to one of the two sources. Portal
 * signals, style hints and the delayed second reading all end in report(), which drops repeats, so
 * color_scheme_changed means a real difference from the last known scheme.
 */
#include "theme/SystemThemeMonitor.h"

#include "compat/StyleHints.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

const QString SystemThemeMonitor::SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString SystemThemeMonitor::PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SystemThemeMonitor::INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");
const QString SystemThemeMonitor::NAMESPACE = QStringLiteral("org.freedesktop.appearance");
const QString SystemThemeMonitor::KEY = QStringLiteral("color-scheme");

using compat::ColorScheme;

SystemThemeMonitor::SystemThemeMonitor(QObject *parent)
    : QObject(parent)
{
    // Unknown stands for a missing bus, a failed call and a portal without a preference alike;
    // each leads to the style hints. The result is stored without a signal, since nothing can be
    // connected yet.
    ColorScheme scheme = readPortal();
    if (scheme == ColorScheme::Unknown) {
        const compat::StyleHints *hints = compat::StyleHints::instance();
        scheme = hints ? hints->colorScheme() : ColorScheme::Unknown;
    }
    _current_color_scheme = scheme;
}

ColorScheme SystemThemeMonitor::mapPortalValue(const QVariant &value)
{
    // The portal's Read may wrap the value in a variant inside another, while the signal carries
    // one layer less, so layers are peeled off until a plain value remains.
    QVariant inner = value;
    while (inner.typeId() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const int number = inner.toInt(&ok);
    // 1 is dark and 2 is light; 0 means no preference, and a value that is not a number is treated
    // the same way.
    switch (ok ? number : 0) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::Unknown;
    }
}

ColorScheme SystemThemeMonitor::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColorScheme::Unknown;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Read"));
    call << NAMESPACE << KEY;
    // Read once at start, before any window exists; a portal that hangs
    // costs the start at most this long instead of the bus's 25 s.
    const QDBusMessage reply = bus.call(call, QDBus::Block, START_READ_TIMEOUT_MS);
    // A timeout or an absent portal comes back as an error message, not as a null reply, so this
    // test covers both.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorScheme::Unknown;
    return mapPortalValue(reply.arguments().first());
}

void SystemThemeMonitor::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    if (enabled) {
        // When no source could be subscribed to, _enabled stays false and a later setEnabled(true)
        // tries again.
        if (!startWatching())
            return;
    } else {
        stopWatching();
    }
    _enabled = enabled;
}

bool SystemThemeMonitor::startWatching()
{
    // A subscription still in place is reused; a second one would deliver each change twice.
    if (_portal_monitoring)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The empty service name accepts the signal from any sender on this path and interface.
        // The SLOT text must match the signature of onSettingChanged(), as it is looked up by name
        // at run time.
        _portal_monitoring = bus.connect(QString(), PATH, INTERFACE, QStringLiteral("SettingChanged"), this,
                                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        if (_portal_monitoring)
            return true;
    }
    if (_qt_style_hints_monitoring)
        return true;
    compat::StyleHints *hints = compat::StyleHints::instance();
    if (!hints)
        return false;
    // Reached only when the portal subscription failed, so a single source is active.
    connect(hints, &compat::StyleHints::colorSchemeChanged, this, &SystemThemeMonitor::report);
    _qt_style_hints_monitoring = true;
    return true;
}

void SystemThemeMonitor::stopWatching()
{
    if (_portal_monitoring) {
        const bool disconnected = QDBusConnection::sessionBus().disconnect(
            QString(), PATH, INTERFACE, QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        // If the bus refuses, the flag stays set and the next startWatching() counts on the
        // existing subscription.
        if (disconnected)
            _portal_monitoring = false;
    }
    if (_qt_style_hints_monitoring) {
        if (compat::StyleHints *hints = compat::StyleHints::instance())
            disconnect(hints, &compat::StyleHints::colorSchemeChanged, this, &SystemThemeMonitor::report);
        _qt_style_hints_monitoring = false;
    }
}

void SystemThemeMonitor::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for every setting it exposes, not just the colour scheme.
    if (ns != NAMESPACE || key != KEY)
        return;
    const ColorScheme scheme = mapPortalValue(value.variant());
    // A clear value is used at once; no preference or an unreadable one is checked by reading
    // again.
    if (scheme != ColorScheme::Unknown) {
        report(scheme);
        return;
    }
    // While running, the window never waits for the portal: ask and carry on.
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Read"));
    call << NAMESPACE << KEY;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deferred because the watcher is still emitting finished() at this point.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Monitoring may have been switched off during the wait of up to five seconds, so _enabled
        // is tested again. A failed call keeps the last scheme, whereas a valid answer of Unknown
        // is reported.
        if (_enabled && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            report(mapPortalValue(reply.arguments().first()));
    });
}

void SystemThemeMonitor::report(ColorScheme scheme)
{
    if (scheme == _current_color_scheme)
        return;
    // Stored before emitting, so a slot that leads back here with the same scheme stops at the
    // test above.
    _current_color_scheme = scheme;
    emit color_scheme_changed(scheme);
}
