#pragma once

// Draws the picture that stands for an account: the speech-bubble logo in the
// account's own colours, with an unread badge, a padlock or a crossed bell,
// and a red dot while the account uses the camera, the microphone or the
// screen.
// The picture is kept as SVG text in the account record and rendered anew on
// every call.

#include <QIcon>
#include <QString>

class UserIcon final
{
public:
    enum class Type { Default = 1, Disable = 2, Silence = 3 };

    UserIcon() = delete;

    static const QString ICON_DEFAULT;
    static const QString IMAGE_DISABLE;
    static const QString IMAGE_SILENCE;
    static const QString IMAGE_CAPTURING;

    // A copy of the logo whose two colour stops are random rgb() colours.
    static QString get_new_icon_svg();
    // `dimmed`: the logo faded (an account asleep), the overlay as bright as ever.
    // `capturing`: the red dot of a camera, microphone or screen in use.
    static QIcon get_icon(const QString &svg_str = ICON_DEFAULT, Type icon_type = Type::Default, int qtd = 0,
                          bool dimmed = false, bool capturing = false);

    // The badge overlay for an unread count; empty at zero or below.
    static QString SVG_NOTIFICATION(int qtd);
    // The SVG text that get_icon decodes, overlay in place of the placeholder.
    static QString compose(const QString &svg_str, Type icon_type, int qtd, bool dimmed = false,
                           bool capturing = false);
    // Decodes SVG text at its natural size, scaled to 128 x 128.
    static QPixmap render_svg(const QString &svg);
};
