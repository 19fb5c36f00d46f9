#include "resources/SystemIcon.h"

#include "resources/UserIcon.h"

#include <QPixmap>

namespace {

QString icon(const char *path)
{
    return QStringLiteral(
               R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 256 256" fill="{fill_color}"><path fill-rule="evenodd" d="%1"/></svg>)svg")
        .arg(QLatin1String(path));
}

// Outlines are drawn as filled rings (even-odd), 16 units thick, so each
// template keeps its single fill colour.
const char *const NEW_ACCOUNT
    = "M 104,40 A 48,48 0 1 1 103.9,40 Z M 104,56 A 32,32 0 1 0 104.1,56 Z "
      "M 24,216 A 80,64 0 0 1 184,216 L 168,216 A 64,48 0 0 0 40,216 Z "
      "M 204,96 H 220 V 120 H 244 V 136 H 220 V 160 H 204 V 136 H 180 V 120 H 204 Z";
const char *const OPEN_SETTINGS
    = "M 48,32 H 64 V 72 H 48 Z M 28,72 H 84 V 104 H 28 Z M 48,104 H 64 V 224 H 48 Z "
      "M 120,32 H 136 V 144 H 120 Z M 100,144 H 156 V 176 H 100 Z M 120,176 H 136 V 224 H 120 Z "
      "M 192,32 H 208 V 100 H 192 Z M 172,100 H 228 V 132 H 172 Z M 192,132 H 208 V 224 H 192 Z";
const char *const NEW_CHAT
    = "M 56,40 H 200 A 24,24 0 0 1 224,64 V 160 A 24,24 0 0 1 200,184 H 112 L 48,228 L 64,184 H 56 "
      "A 24,24 0 0 1 32,160 V 64 A 24,24 0 0 1 56,40 Z "
      "M 56,56 H 200 A 8,8 0 0 1 208,64 V 160 A 8,8 0 0 1 200,168 H 56 A 8,8 0 0 1 48,160 V 64 A 8,8 0 0 1 "
      "56,56 Z";
const char *const NEW_CHAT_NUMBER
    = "M 44,40 H 100 L 120,96 L 94,118 C 110,150 130,170 162,186 L 184,160 L 240,180 V 216 "
      "C 240,230 228,240 214,240 C 118,236 22,140 18,66 C 18,52 30,40 44,40 Z "
      "M 56,56 H 34 C 38,128 128,218 210,224 C 218,224 224,220 224,212 V 192 L 190,180 L 168,206 "
      "C 124,186 100,162 76,120 L 102,98 L 88,56 Z "
      "M 192,24 H 208 V 56 H 240 V 72 H 208 V 104 H 192 V 72 H 160 V 56 H 192 Z";
const char *const FLATPAK_HELP
    = "M 114,40 Q 128,16 142,40 L 236,200 Q 248,224 220,224 L 36,224 Q 8,224 20,200 Z "
      "M 120,88 H 136 V 160 H 120 Z M 120,176 H 136 V 192 H 120 Z";
const char *const VIEW_GRID = "M 44,32 H 108 A 12,12 0 0 1 120,44 V 108 A 12,12 0 0 1 108,120 H 44 A 12,12 0 "
                              "0 1 32,108 V 44 A 12,12 0 0 1 44,32 Z "
                              "M 52,48 H 100 A 4,4 0 0 1 104,52 V 100 A 4,4 0 0 1 100,104 H 52 A 4,4 0 0 1 "
                              "48,100 V 52 A 4,4 0 0 1 52,48 Z "
                              "M 148,32 H 212 A 12,12 0 0 1 224,44 V 108 A 12,12 0 0 1 212,120 H 148 A 12,12 "
                              "0 0 1 136,108 V 44 A 12,12 0 0 1 148,32 Z "
                              "M 156,48 H 204 A 4,4 0 0 1 208,52 V 100 A 4,4 0 0 1 204,104 H 156 A 4,4 0 0 1 "
                              "152,100 V 52 A 4,4 0 0 1 156,48 Z "
                              "M 44,136 H 108 A 12,12 0 0 1 120,148 V 212 A 12,12 0 0 1 108,224 H 44 A 12,12 "
                              "0 0 1 32,212 V 148 A 12,12 0 0 1 44,136 Z "
                              "M 52,152 H 100 A 4,4 0 0 1 104,156 V 204 A 4,4 0 0 1 100,208 H 52 A 4,4 0 0 1 "
                              "48,204 V 156 A 4,4 0 0 1 52,152 Z "
                              "M 148,136 H 212 A 12,12 0 0 1 224,148 V 212 A 12,12 0 0 1 212,224 H 148 A "
                              "12,12 0 0 1 136,212 V 148 A 12,12 0 0 1 148,136 Z "
                              "M 156,152 H 204 A 4,4 0 0 1 208,156 V 204 A 4,4 0 0 1 204,208 H 156 A 4,4 0 0 "
                              "1 152,204 V 156 A 4,4 0 0 1 156,152 Z";

} // namespace

const QHash<QString, QString> SystemIcon::SVG_ICONS = {
    {QStringLiteral("new_account"), icon(NEW_ACCOUNT)},
    {QStringLiteral("open_settings"), icon(OPEN_SETTINGS)},
    {QStringLiteral("new_chat"), icon(NEW_CHAT)},
    {QStringLiteral("new_chat_number"), icon(NEW_CHAT_NUMBER)},
    {QStringLiteral("flatpak_help"), icon(FLATPAK_HELP)},
    {QStringLiteral("view_grid"), icon(VIEW_GRID)},
};

QString SystemIcon::fill_color(Type theme)
{
    return theme == Type::Light ? QStringLiteral("#202C33") : QStringLiteral("#f7f5f3");
}

QIcon SystemIcon::get_icon(const QString &icon_name, Type theme)
{
    const auto found = SVG_ICONS.constFind(icon_name);
    if (found == SVG_ICONS.constEnd())
        throw UnknownIcon(QStringLiteral("Ícone '%1' não encontrado.").arg(icon_name).toStdString());
    const QPixmap pixmap = UserIcon::render_svg(
        QString(found.value()).replace(QStringLiteral("{fill_color}"), fill_color(theme)));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
