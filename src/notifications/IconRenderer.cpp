#include "notifications/IconRenderer.h"

#include "config/PrivateFiles.h"
#include "core/Constants.h"
#include "resources/TrayIcon.h"

#include <QDir>
#include <QPainter>
#include <QStandardPaths>

QString IconRenderer::temp_dir()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("tmp"));
    PrivateFiles::makeFolder(path);
    return path;
}

QString IconRenderer::file_name_for(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        const bool unfit = c.category() == QChar::Other_Control || c == u'/' || c == u'\\' || c == u':'
            || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
        name += unfit ? QChar(u'_') : c;
    }
    // File names have a length limit; a leading dot would hide the file.
    name = name.left(120);
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'_');
    return name + QStringLiteral(".png");
}

QString IconRenderer::from_notification_icon(const QImage &icon, const QString &title)
{
    if (icon.isNull())
        return QString();
    const QString path = QDir(temp_dir()).filePath(file_name_for(title));
    QImage round(icon.width(), icon.height(), QImage::Format_ARGB32);
    round.fill(Qt::transparent);
    {
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QBrush(icon));
        painter.setPen(Qt::darkGray);
        painter.drawRoundedRect(QRectF(0, 0, icon.width(), icon.height()), icon.width() / 2,
                                icon.height() / 2);
    }
    return round.save(path, "PNG") ? path : QString();
}

QString IconRenderer::default_icon()
{
    const QString path = QDir(temp_dir()).filePath(APP_DESKTOP_ID + QStringLiteral(".png"));
    const QPixmap pixmap = TrayIcon::getIcon(TrayIcon::Type::Default, 0).pixmap(128, 128);
    if (pixmap.isNull())
        return QString();
    return pixmap.save(path, "PNG") ? path : QString();
}
