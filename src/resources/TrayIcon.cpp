/*
 * Builds the tray icon for a type and a count. svg_for picks the SVG document, recolours it for
 * the two symbolic types and hands it with the count to UserIcon::compose; getIcon renders the
 * result and gives an empty QIcon if the pixmap is null. value and fromValue convert the type to
 * and from its text.
 */
#include "resources/TrayIcon.h"

#include "resources/UserIcon.h"

// The speech bubble with the disc-and-letter symbol cut out of it, in units of
// a 33.867 box; the group scales it to fill 13..243 of the 256 view box.
const QString TrayIcon::_SYMBOLIC
    = QStringLiteral(R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg viewBox="0 0 256 256" version="1.1" xmlns="http://www.w3.org/2000/svg">
  <g transform="matrix(6.791338, 0, 0, 6.791338, 13.000002, 13.000012)">
    <path style="fill:FILL_COLOUR;fill-rule:evenodd;stroke:none" d="M 8.467,31.598 A 16.933,16.933 0 1 0 2.268,25.4 L 0.4,33.5 Z M 4.563,16.05 A 12.37,12.37 0 1 1 29.303,16.05 A 12.37,12.37 0 1 1 4.563,16.05 Z M 10.45,9.28 L 23.41,9.28 L 23.41,13.1 L 18.85,13.1 L 18.85,24 L 15.02,24 L 15.02,13.1 L 10.45,13.1 Z" />
  </g>
{}
</svg>
)svg");

QString TrayIcon::value(Type type)
{
    switch (type) {
    case Type::SLight:
        return QStringLiteral("symbolic_light");
    case Type::SDark:
        return QStringLiteral("symbolic_dark");
    case Type::Default:
        break;
    }
    return QStringLiteral("default");
}

TrayIcon::Type TrayIcon::fromValue(const QString &text)
{
    if (text == value(Type::SLight))
        return Type::SLight;
    if (text == value(Type::SDark))
        return Type::SDark;
    // Any other text, empty included, counts as Default instead of failing.
    return Type::Default;
}

QString TrayIcon::svg_for(Type type, int count)
{
    QString document;
    if (type == Type::Default) {
        document = UserIcon::ICON_DEFAULT;
    } else {
        document = _SYMBOLIC;
        // Works on the copy in document, so _SYMBOLIC keeps its marker. SLight names the symbol's
        // own colour, white, and SDark a near-black one.
        document.replace(QStringLiteral("FILL_COLOUR"),
                         type == Type::SLight ? QStringLiteral("#ffffff") : QStringLiteral("#241f31"));
    }
    return UserIcon::compose(document, UserIcon::Type::Default, count);
}

QIcon TrayIcon::getIcon(Type type, int count)
{
    const QPixmap pixmap = UserIcon::render_svg(svg_for(type, count));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
