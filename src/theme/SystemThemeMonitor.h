#pragma once

// Tells whether the desktop prefers a light or a dark colour scheme: the
// desktop portal's settings on the session bus first, the toolkit's style
// hints where the portal gives nothing.

#include "compat/ColorScheme.h"

#include <QDBusVariant>
#include <QObject>

class SystemThemeMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemThemeMonitor)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)

public:
    static const QString SERVICE;
    static const QString PATH;
    static const QString INTERFACE;
    static const QString NAMESPACE;
    static const QString KEY;

    explicit SystemThemeMonitor(QObject *parent = nullptr);

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    compat::ColorScheme get_current_color_scheme() const { return _current_color_scheme; }

    // The portal's value, unwrapped from any number of variants.
    static compat::ColorScheme mapPortalValue(const QVariant &value);
    static compat::ColorScheme readPortal();
    static constexpr int START_READ_TIMEOUT_MS = 1000;

    bool isPortalMonitoring() const { return _portal_monitoring; }
    bool isStyleHintsMonitoring() const { return _qt_style_hints_monitoring; }

signals:
    void color_scheme_changed(compat::ColorScheme scheme);

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    bool startWatching();
    void stopWatching();
    void report(compat::ColorScheme scheme);

    bool _enabled = false;
    bool _portal_monitoring = false;
    bool _qt_style_hints_monitoring = false;
    compat::ColorScheme _current_color_scheme = compat::ColorScheme::Unknown;
};
