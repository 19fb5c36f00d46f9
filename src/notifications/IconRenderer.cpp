/*
 * Draws notification pictures and keeps them as PNG files in one folder, because the service is
 * given a path. Photos get a fresh name each and are removed one by one, while the default icon
 * has a fixed name and is overwritten at each request. An empty path or byte array stands for
 * failure throughout, which lets the caller fall back to the default icon.
 */
#include "notifications/IconRenderer.h"

#include "config/PrivateFiles.h"
#include "core/Constants.h"
#include "resources/TrayIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QUuid>

namespace {

// Marks the files remove_icon may delete; the default icon is spared by lacking it.
const QString PHOTO_PREFIX = QStringLiteral("photo-");

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

} // namespace

QString IconRenderer::temp_dir()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("tmp"));
    PrivateFiles::makeFolder(path);
    return path;
}

QByteArray IconRenderer::round_png(const QImage &icon)
{
    if (icon.isNull())
        return QByteArray();
    QImage round(icon.width(), icon.height(), QImage::Format_ARGB32);
    round.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QBrush(icon));
        painter.setPen(Qt::darkGray);
        // Radii of half each side leave no straight edges: a 64 by 64 photo becomes a circle of
        // radius 32, an oblong one an ellipse.
        painter.drawRoundedRect(QRectF(0, 0, icon.width(), icon.height()), icon.width() / 2,
                                icon.height() / 2);
    }
    return pngBytes(round);
}

QString IconRenderer::from_notification_icon(const QImage &icon)
{
    const QByteArray png = round_png(icon);
    if (png.isEmpty())
        return QString();
    // One file per notification: two from one sender may be on screen with
    // different photos, and the file says nothing about who sent it.
    const QString path = QDir(temp_dir())
                             .filePath(PHOTO_PREFIX + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                       + QStringLiteral(".png"));
    return PrivateFiles::write(path, png) ? path : QString();
}

void IconRenderer::remove_icon(const QString &path)
{
    const QFileInfo file(path);
    // The folder is compared as well as the name, so a path elsewhere is left alone even if its
    // file name starts with the prefix.
    if (path.isEmpty() || !file.fileName().startsWith(PHOTO_PREFIX) || file.absolutePath() != temp_dir())
        return;
    QFile::remove(path);
}

void IconRenderer::remove_left_overs()
{
    QDir folder(temp_dir());
    // Photos still on screen and the default icon are not excepted; the latter is written again by
    // the next default_icon call.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

QString IconRenderer::default_icon()
{
    const QString path = QDir(temp_dir()).filePath(APP_DESKTOP_ID + QStringLiteral(".png"));
    const QPixmap pixmap = TrayIcon::getIcon(TrayIcon::Type::Default, 0).pixmap(128, 128);
    if (pixmap.isNull())
        return QString();
    const QByteArray png = pngBytes(pixmap.toImage());
    return !png.isEmpty() && PrivateFiles::write(path, png) ? path : QString();
}
