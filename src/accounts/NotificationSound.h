#pragma once

// The sound an account's notifications ask the desktop for: its default
// sound, none, or a file the user chose. Stored per account.

#include <QString>
#include <QVariantMap>

class NotificationSound final
{
public:
    enum class Kind { Default, None, File };

    Kind kind = Kind::Default;
    QString file;

    static NotificationSound load(const QString &accountId);
    void save(const QString &accountId) const;
    static QStringList keys(const QString &accountId);

    // What is really played: a chosen file that is gone falls back to the
    // desktop's default sound, and says so on standard output.
    NotificationSound effective(const QString &accountId) const;
    // The freedesktop hints ("suppress-sound", "sound-file"); none for the default.
    QVariantMap freedesktop_hints() const;

    static QString kindName(Kind kind);
    static Kind kindFromName(const QString &name);
};
