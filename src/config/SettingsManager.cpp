#include "config/SettingsManager.h"

#include "config/PrivateFiles.h"
#include "config/SettingsChanges.h"
#include "config/WriteFailures.h"
#include "core/Console.h"
#include "core/Constants.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QSettings *SettingsManager::_settings = nullptr;
QList<SettingsManager::Change> SettingsManager::s_unsaved;

bool SettingsManager::s_fresh_changes = false;

// The toolkit writes a changed settings object by itself a moment after the
// change, and keeps the first error it met for good. Its own writes are
// turned into ours, so that each write is checked and a failure reported.
// After a failure only a new change tries again: changes carried over to a
// fresh object would otherwise ask for a write, fail, and ask again at once.
class SettingsManager::UpdateFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::eventFilter(watched, event);
        if (s_fresh_changes || !WriteFailures::instance()->failing(WriteFailures::Store::Settings))
            flush();
        return true;
    }
};

QSettings *SettingsManager::open()
{
    // Explicit names: the first use may come before the application object
    // exists (command-line settings, engine launch set-up).
    auto *settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, APP_NAME, APP_NAME);
    settings->installEventFilter(new UpdateFilter(settings));
    // The file may hold engine flags with a proxy's password. The settings
    // are saved by replacing the file with one of the same mode, so a file
    // that is private stays private (see flush for a new one).
    PrivateFiles::makeFolder(QFileInfo(settings->fileName()).path());
    PrivateFiles::restrict(settings->fileName());
    return settings;
}

QSettings *SettingsManager::_get_settings()
{
    if (!_settings) {
        _settings = open();
        if (_settings->status() == QSettings::FormatError)
            keep_unreadable_copy(_settings->fileName());
    }
    return _settings;
}

void SettingsManager::reopen()
{
    // Nothing is pending after a sync, so deleting writes nothing.
    delete _settings;
    _settings = open();
    const QList<Change> changes = s_unsaved;
    s_unsaved.clear();
    const bool fresh = s_fresh_changes;
    for (const Change &change : changes)
        record(change);
    s_fresh_changes = fresh;
}

void SettingsManager::record(Change change)
{
    QSettings *settings = _get_settings();
    switch (change.kind) {
    case Change::Kind::Set:
        settings->setValue(change.key, change.value);
        break;
    case Change::Kind::Remove:
        settings->remove(change.key);
        break;
    case Change::Kind::Clear:
        settings->clear();
        break;
    }
    s_unsaved << std::move(change);
    s_fresh_changes = true;
}

bool SettingsManager::flush()
{
    if (!_settings)
        return true;
    const QSettings::Status before = _settings->status();
    s_fresh_changes = false;
    // A new file would get the umask's mode: it is made private and empty
    // first, and the settings replace it keeping that mode.
    const QString file_name = _settings->fileName();
    if (!s_unsaved.isEmpty() && !QFileInfo::exists(file_name)) {
        PrivateFiles::makeFolder(QFileInfo(file_name).path());
        PrivateFiles::write(file_name, QByteArray());
    }
    _settings->sync();
    bool written = false;
    if (before == QSettings::NoError) {
        written = _settings->status() == QSettings::NoError;
    } else {
        // The error of an earlier read stays: only the file read again
        // tells whether the write replaced it.
        reopen();
        written = _settings->status() == QSettings::NoError;
    }
    if (written) {
        s_unsaved.clear();
        WriteFailures::instance()->cleared(WriteFailures::Store::Settings);
        return true;
    }
    const QString file = _settings->fileName();
    QString reason = WriteFailures::probe_reason(QFileInfo(file).path());
    if (reason.isEmpty())
        reason = QStringLiteral("the file could not be replaced");
    Console::printLine(QStringLiteral("Could not save the settings to %1: %2").arg(file, reason));
    // A fresh object, so that the next write is judged on its own.
    if (before == QSettings::NoError)
        reopen();
    WriteFailures::instance()->report(WriteFailures::Store::Settings, file, reason);
    return false;
}

QString SettingsManager::keep_unreadable_copy(const QString &file, const QDateTime &now)
{
    // The store reads what it can and writes back only that at its next
    // save: the rest of the file would be gone. A copy is kept once; a file
    // that stays the same from start to start is not copied again.
    QFile original(file);
    if (!original.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = original.readAll();
    const QFileInfo info(file);
    const QStringList kept
        = info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files, QDir::Name);
    for (const QString &name : kept) {
        QFile earlier(info.dir().filePath(name));
        if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes)
            return {};
    }
    const QString base
        = file + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QStringLiteral("-%1").arg(n);
    if (!QFile::copy(file, copy)) {
        Console::printLine(
            QStringLiteral("Settings file partly unreadable; could not keep a copy as %1").arg(copy));
        return {};
    }
    Console::printLine(QStringLiteral("Settings file partly unreadable; a copy was kept as %1").arg(copy));
    return copy;
}

bool SettingsManager::to_bool(const QVariant &value)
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
        return to_bool(value);
    return value;
}

void SettingsManager::set(const QString &key, const QVariant &value)
{
    QSettings *settings = _get_settings();
    bool same = false;
    if (settings->contains(key)) {
        const QVariant stored = settings->value(key);
        // A value read back from the file is text: "true" stored again as
        // true is no change.
        const bool scalar = value.typeId() != QMetaType::QStringList
            && value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QVariantMap;
        same = stored == value
            || (stored.typeId() == QMetaType::QString && scalar && stored.toString() == value.toString());
    }
    record({Change::Kind::Set, key, value});
    if (!same)
        emit SettingsChanges::instance()->changed(key);
}

void SettingsManager::remove(const QString &key)
{
    const QString group = key + u'/';
    const QStringList keys = _get_settings()->allKeys();
    const bool held = key.isEmpty() || keys.contains(key)
        || std::any_of(keys.begin(), keys.end(), [&group](const QString &k) { return k.startsWith(group); });
    record({Change::Kind::Remove, key, {}});
    if (held)
        emit SettingsChanges::instance()->changed(key);
}

void SettingsManager::clear()
{
    record({Change::Kind::Clear, {}, {}});
    emit SettingsChanges::instance()->cleared();
}

bool SettingsManager::contains(const QString &key)
{
    return _get_settings()->contains(key);
}

QStringList SettingsManager::all_keys()
{
    return _get_settings()->allKeys();
}

int SettingsManager::getInt(const QString &key, int default_value)
{
    const QVariant value = get(key, default_value);
    bool ok = false;
    int result = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        result = text.toInt(&ok);
        if (!ok) {
            // "3.0" is still a whole number to a person editing the file.
            const double as_double = text.toDouble(&ok);
            ok = ok && as_double == double(qint64(as_double));
            result = int(as_double);
        }
    } else if (value.typeId() == QMetaType::Bool) {
        ok = false;
    } else {
        result = value.toInt(&ok);
    }
    return ok ? result : default_value;
}

QStringList SettingsManager::getStringList(const QString &key, const QStringList &default_value)
{
    if (!_get_settings()->contains(key))
        return default_value;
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
        return default_value;
    }
}

void SettingsManager::drop_settings()
{
    delete _settings;
    _settings = nullptr;
    s_unsaved.clear();
}

void SettingsManager::reset()
{
    QSettings *settings = _get_settings();
    const QString file_name = settings->fileName();
    settings->clear();
    settings->sync();
    delete settings;
    _settings = nullptr;
    s_unsaved.clear();
    if (!IS_WINDOWS)
        QFile::remove(file_name);
    emit SettingsChanges::instance()->cleared();
}
