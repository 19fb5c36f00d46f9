#pragma once

// Stand-in for QStyleHints::colorScheme(), its colorSchemeChanged signal
// (Qt 6.5) and setColorScheme (Qt 6.8). The scheme is read from the platform
// theme's own palette (not the application's, which the theme manager sets)
// and followed through the platform's theme-change events. Drop it for the
// toolkit's style hints when the platform moves on.

#include "compat/ColorScheme.h"

#include <QObject>
#include <optional>

namespace compat {

class StyleHints final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StyleHints)

public:
    // Null without a GUI application object, like the toolkit's.
    static StyleHints *instance();

    ColorScheme colorScheme() const;
    // Overrides the platform's answer, as the application's own preference.
    void setColorScheme(ColorScheme scheme);
    void unsetColorScheme();

signals:
    void colorSchemeChanged(compat::ColorScheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StyleHints();
    static ColorScheme platformColorScheme();
    void update();

    std::optional<ColorScheme> m_override;
    ColorScheme m_last = ColorScheme::Unknown;
};

} // namespace compat
