/*
 * Turns an account's stored sound choice into notification hints. Both load and save translate the
 * kind through one pair of name functions, so a word written by one is read back by the other. The
 * hints are built without a look at the disk, so call effective first and take them from its
 * result.
 */
#include "accounts/NotificationSound.h"

#include "config/SettingsManager.h"
#include "core/Console.h"

#include <QFileInfo>

namespace {

QString key(const QString &accountId, const char *name)
{
    return accountId + u'/' + QLatin1String(name);
}

} // namespace

QString NotificationSound::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::File:
        return QStringLiteral("file");
    case Kind::Default:
        break;
    }
    return QStringLiteral("default");
}

// An unknown or empty word, or one in another case such as "None", reads as Default.
NotificationSound::Kind NotificationSound::kindFromName(const QString &name)
{
    if (name == u"none")
        return Kind::None;
    if (name == u"file")
        return Kind::File;
    return Kind::Default;
}

NotificationSound NotificationSound::load(const QString &accountId)
{
    NotificationSound sound;
    sound.kind
        = kindFromName(SettingsManager::get(key(accountId, "sound"), QStringLiteral("default")).toString());
    // Read whatever the kind is, so the path outlasts a switch to another kind and back.
    sound.file = SettingsManager::get(key(accountId, "sound_file")).toString();
    return sound;
}

void NotificationSound::save(const QString &accountId) const
{
    SettingsManager::set(key(accountId, "sound"), kindName(kind));
    SettingsManager::set(key(accountId, "sound_file"), file);
}

QStringList NotificationSound::keys(const QString &accountId)
{
    return {key(accountId, "sound"), key(accountId, "sound_file")};
}

NotificationSound NotificationSound::effective(const QString &accountId) const
{
    if (kind != Kind::File)
        return *this;
    const QFileInfo info(file);
    // A relative path is refused, since its meaning would depend on the working directory.
    if (!file.isEmpty() && info.isAbsolute() && info.isFile() && info.isReadable())
        return *this;
    Console::printLine(
        QStringLiteral("Sound file \"%1\" of account %2 cannot be read; playing the default sound.")
            .arg(file, accountId));
    // Only the returned object is the default; the stored choice stays, so the file plays again
    // once it is readable.
    return NotificationSound();
}

QVariantMap NotificationSound::freedesktop_hints() const
{
    switch (kind) {
    case Kind::None:
        return {{QStringLiteral("suppress-sound"), true}};
    case Kind::File:
        return {{QStringLiteral("sound-file"), file}};
    case Kind::Default:
        break;
    }
    return {};
}
