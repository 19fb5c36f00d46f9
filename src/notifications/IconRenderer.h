#pragma once

// Pictures for desktop notifications, as files the notification service can
// read: the sender's photo drawn round, and the program's own icon. A photo's
// file belongs to one notification and goes when it is closed.

#include <QByteArray>
#include <QImage>
#include <QString>

class IconRenderer final
{
public:
    IconRenderer() = delete;

    // The "tmp" folder of the program's local data, created when missing.
    static QString temp_dir();
    // The photo as a circle in a PNG of its own (a name that says nothing of
    // the sender, readable by the user alone, directly in temp_dir()); empty
    // on any failure.
    static QString from_notification_icon(const QImage &icon);
    // The photo as a circle, as PNG bytes; empty for no photo.
    static QByteArray round_png(const QImage &icon);
    // Removes a file from_notification_icon made; any other path is left alone.
    static void remove_icon(const QString &path);
    // What an earlier run left in temp_dir() (its notifications are gone
    // with it). Only the program's first instance may call this.
    static void remove_left_overs();
    // The default tray icon, 128 × 128, as "<desktop id>.png"; empty on failure.
    static QString default_icon();
};
