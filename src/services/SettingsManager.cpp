#include "services/SettingsManager.h"

#include "app/Constants.h"

#include <QFile>

QSettings *SettingsManager::_settings = nullptr;

QSettings *SettingsManager::_get_settings()
{
    // Explicit names: the first use may come before the application object
    // exists (command-line settings, engine launch set-up).
    if (!_settings)
        _settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, APP_NAME, APP_NAME);
    return _settings;
}

bool SettingsManager::toBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    case QMetaType::QByteArray:
        return value.toByteArray().compare("true", Qt::CaseInsensitive) == 0;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0.0;
    case QMetaType::QStringList:
        return !value.toStringList().isEmpty();
    case QMetaType::QVariantList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    default:
        return false;
    }
}

QVariant SettingsManager::get(const QString &key, const QVariant &default_value)
{
    QSettings *settings = _get_settings();
    if (!settings->contains(key))
        return default_value;
    const QVariant value = settings->value(key);
    if (default_value.typeId() == QMetaType::Bool)
        return toBool(value);
    return value;
}

void SettingsManager::set(const QString &key, const QVariant &value)
{
    _get_settings()->setValue(key, value);
}

void SettingsManager::remove(const QString &key)
{
    _get_settings()->remove(key);
}

void SettingsManager::clear()
{
    _get_settings()->clear();
}

bool SettingsManager::contains(const QString &key)
{
    return _get_settings()->contains(key);
}

QStringList SettingsManager::all_keys()
{
    return _get_settings()->allKeys();
}

int SettingsManager::getInt(const QString &key, int defaultValue)
{
    const QVariant value = get(key, defaultValue);
    bool ok = false;
    int result = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        result = text.toInt(&ok);
        if (!ok) {
            // "3.0" is still a whole number to a person editing the file.
            const double asDouble = text.toDouble(&ok);
            ok = ok && asDouble == double(qint64(asDouble));
            result = int(asDouble);
        }
    } else if (value.typeId() == QMetaType::Bool) {
        ok = false;
    } else {
        result = value.toInt(&ok);
    }
    return ok ? result : defaultValue;
}

QStringList SettingsManager::getStringList(const QString &key, const QStringList &defaultValue)
{
    if (!_get_settings()->contains(key))
        return defaultValue;
    const QVariant value = _get_settings()->value(key);
    switch (value.typeId()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return value.toStringList();
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isEmpty() ? QStringList() : QStringList {text};
    }
    default:
        return defaultValue;
    }
}

void SettingsManager::_drop_settings()
{
    delete _settings;
    _settings = nullptr;
}

void SettingsManager::reset()
{
    QSettings *settings = _get_settings();
    const QString fileName = settings->fileName();
    settings->clear();
    settings->sync();
    delete settings;
    _settings = nullptr;
    if (!IS_WINDOWS)
        QFile::remove(fileName);
}
