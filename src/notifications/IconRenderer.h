#pragma once

// Pictures for desktop notifications, as files the notification service can
// read: the sender's photo drawn round, and the program's own icon.

#include <QImage>
#include <QString>

class IconRenderer final
{
public:
    IconRenderer() = delete;

    // The "tmp" folder of the program's local data, created when missing.
    static QString temp_dir();
    // The photo as a circle in a PNG named after the sender (one file per
    // sender, always directly in temp_dir()); empty on any failure.
    static QString from_notification_icon(const QImage &icon, const QString &title);
    // The default tray icon, 128 × 128, as "<desktop id>.png"; empty on failure.
    static QString default_icon();
    // `title` reduced to a name that can only be a file of one folder.
    static QString file_name_for(const QString &title);
};
