#include "resources/UserIcon.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>

// The logo: a grey rim under a white bubble with its tail at the lower left,
// and a coloured disc with a "T" cut out of it. The "{}" line is where an
// overlay goes; no other brace may appear in the text.
const QString UserIcon::ICON_DEFAULT
    = QStringLiteral(R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<svg viewBox="0 0 256 256" version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">
  <defs>
    <linearGradient id="linearGradient3060">
      <stop style="stop-color:#c0bfbc;stop-opacity:0.96470588" offset="0" />
      <stop style="stop-color:#f6f5f4;stop-opacity:0.96470588" offset="0.1216" />
      <stop style="stop-color:#c0bfbc;stop-opacity:0.96470588" offset="0.2415" />
      <stop style="stop-color:#c0bfbc;stop-opacity:0.96470588" offset="0.7285" />
      <stop style="stop-color:#f6f5f4;stop-opacity:0.96470588" offset="0.8621" />
      <stop style="stop-color:#c0bfbc;stop-opacity:0.96470588" offset="1" />
    </linearGradient>
    <linearGradient id="linearGradient3062" xlink:href="#linearGradient3060" gradientUnits="userSpaceOnUse" x1="20" y1="128" x2="236" y2="128" />
    <linearGradient id="linearGradient15562">
      <stop style="stop-color:#209232;stop-opacity:1" offset="0" />
      <stop style="stop-color:#34c640;stop-opacity:1" offset="1" />
    </linearGradient>
    <linearGradient id="linearGradient15564" xlink:href="#linearGradient15562" gradientUnits="userSpaceOnUse" x1="128" y1="206" x2="128" y2="38" />
  </defs>
  <g id="logo">
    <path id="rim" style="fill:url(#linearGradient3062);stroke:none" d="M 74,222.5 A 108,108 0 1 0 34.5,183 L 20,243 Z" />
    <path id="face" style="fill:rgb(255, 255, 255);stroke:none" d="M 74,215.5 A 108,108 0 1 0 34.5,176 L 20,236 Z" />
    <path id="symbol" style="fill:url(#linearGradient15564);fill-rule:evenodd;stroke:none" d="M 44,122 A 84,84 0 1 1 212,122 A 84,84 0 1 1 44,122 Z M 84,76 L 172,76 L 172,102 L 141,102 L 141,176 L 115,176 L 115,102 L 84,102 Z" />
  </g>
{}
</svg>
)svg");

const QString UserIcon::IMAGE_DISABLE = QStringLiteral(
    R"svg(<circle cx="128" cy="128" r="88" style="fill:rgb(160, 160, 160);fill-opacity:0.58;stroke:rgb(130, 130, 130);stroke-width:10" />
<rect x="150" y="144" width="58" height="48" rx="12" ry="12" style="fill:rgb(110, 110, 110);stroke:rgb(255, 255, 255);stroke-width:6" />
<path d="M 164,144 L 164,126 C 164,78 234,78 234,126 L 234,144" style="fill:none;stroke:rgb(110, 110, 110);stroke-width:14;stroke-linecap:round" />
<circle cx="179" cy="168" r="7" style="fill:rgb(255, 255, 255)" />
<rect x="175" y="168" width="8" height="14" rx="3" ry="3" style="fill:rgb(255, 255, 255)" />)svg");

// A bell with its clapper, struck through from upper left to lower right; the
// even-odd rule cuts the bar out where it crosses the bell.
const QString UserIcon::IMAGE_SILENCE = QStringLiteral(
    R"svg(<path style="fill:rgb(255, 0, 0);stroke:rgb(255, 0, 0);stroke-width:4px;fill-rule:evenodd" d="M 181,116 C 158,116 145,134 145,158 L 145,190 L 132,208 L 132,216 L 230,216 L 230,208 L 217,190 L 217,158 C 217,134 204,116 181,116 Z M 168,222 A 13,13 0 0 0 194,222 Z M 128.5,104 L 244.5,236 L 235.5,244 L 119.5,112 Z"><title>silence</title></path>)svg");

// In the top left corner, away from the badge, the padlock and the bell.
const QString UserIcon::IMAGE_CAPTURING = QStringLiteral(
    R"svg(<circle cx="44" cy="44" r="38" style="fill:rgb(255, 255, 255)" /><circle cx="44" cy="44" r="28" style="fill:rgb(220, 0, 0)"><title>capturing</title></circle>)svg");

namespace {

QString random_colour()
{
    QRandomGenerator *random = QRandomGenerator::global();
    const int r = int(random->bounded(256));
    const int g = int(random->bounded(256));
    const int b = int(random->bounded(256));
    return QStringLiteral("rgb(%1, %2, %3)").arg(QString::number(r), QString::number(g), QString::number(b));
}

} // namespace

QString UserIcon::get_new_icon_svg()
{
    QString svg = ICON_DEFAULT;
    svg.replace(QStringLiteral("#209232"), random_colour());
    svg.replace(QStringLiteral("#34c640"), random_colour());
    return svg;
}

QString UserIcon::SVG_NOTIFICATION(int qtd)
{
    const int count = qMin(qtd, 999);
    if (count <= 0)
        return QString();
    const QString text = QString::number(count);
    QString width = QStringLiteral("249.428");
    QString x = QStringLiteral("3.286");
    if (text.size() == 1) {
        width = QStringLiteral("100.1");
        x = QStringLiteral("152.6");
    } else if (text.size() == 2) {
        width = QStringLiteral("180.3");
        x = QStringLiteral("72.5");
    }
    return QStringLiteral(
               R"svg(<rect x="%1" y="116.592" width="%2" height="136.107" rx="19.653" ry="19.653" style="fill:rgb(255, 0, 0);stroke:rgb(255, 0, 0)" />
<text x="244.638" y="238.631" transform="matrix(2.154438, 0, 0, 1.833654, -279.152802, -210.015335)" style="fill:rgb(255, 255, 255);font-family:Arial, sans-serif;font-size:65.9885px;font-weight:700;text-anchor:end;white-space:pre">%3</text>)svg")
        .arg(x, width, text);
}

namespace {

const QString LOGO_GROUP = QStringLiteral("<g id=\"logo\">");
constexpr double DIMMED_OPACITY = 0.4;

} // namespace

QString UserIcon::compose(const QString &svg_str, Type icon_type, int qtd, bool dimmed, bool capturing)
{
    QString overlay;
    switch (icon_type) {
    case Type::Default:
        overlay = SVG_NOTIFICATION(qtd);
        break;
    case Type::Disable:
        overlay = IMAGE_DISABLE;
        break;
    case Type::Silence:
        overlay = IMAGE_SILENCE;
        break;
    }
    QString svg = svg_str;
    if (dimmed)
        svg.replace(LOGO_GROUP,
                    QStringLiteral("<g id=\"logo\" opacity=\"%1\">").arg(QString::number(DIMMED_OPACITY)));
    if (capturing)
        overlay += IMAGE_CAPTURING;
    svg.replace(QStringLiteral("{}"), overlay);
    return svg;
}

QPixmap UserIcon::render_svg(const QString &svg)
{
    QByteArray bytes = svg.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image).scaled(128, 128, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon UserIcon::get_icon(const QString &svg_str, Type icon_type, int qtd, bool dimmed, bool capturing)
{
    QPixmap pixmap = render_svg(compose(svg_str, icon_type, qtd, dimmed, capturing));
    if (pixmap.isNull())
        return QIcon();
    if (dimmed && !svg_str.contains(LOGO_GROUP)) {
        // A picture of another making: fade it whole.
        QPixmap faded(pixmap.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(DIMMED_OPACITY);
        painter.drawPixmap(0, 0, pixmap);
        painter.end();
        pixmap = faded;
    }
    return QIcon(pixmap);
}
