#pragma once

#include <QProxyStyle>

// The platform's style with one change: the menu bar's overflow arrow is
// drawn here instead of read from the style's PNG files. Decoding any PNG
// makes the toolkit load every image-format plugin it has (TIFF, MNG, WebP,
// JPEG 2000 ... about 1 MiB), and that arrow was the only picture read at
// start-up. Being drawn in the palette's colour, it is drawn again when the
// palette changes (a new theme): the menu bar takes its arrow only once.
class ApplicationStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // Over `base`, which it takes; the platform's default style without one.
    explicit ApplicationStyle(QStyle *base = nullptr);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The overflow arrows, pointing right (horizontal) or down.
    static QIcon extension_icon(Qt::Orientation orientation, const QColor &colour);

    // The theme's style sheet on every widget, from now on and at each
    // change of the theme (the theme itself gives the palette).
    static void follow_theme();
};
