#include "models/DatabaseRecovery.h"

#include "config/Database.h"
#include "core/Console.h"
#include "models/User.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// SQLite's primary result codes, as the driver reports them.
constexpr int SQLITE_BUSY = 5;
constexpr int SQLITE_LOCKED = 6;
constexpr int SQLITE_READONLY = 8;
constexpr int SQLITE_CORRUPT = 11;
constexpr int SQLITE_CANTOPEN = 14;
constexpr int SQLITE_NOTADB = 26;

enum class Probe { Fine, Unreadable, Locked, ReadOnly, OtherError };

struct ProbeResult
{
    Probe probe = Probe::Fine;
    QString error;
};

ProbeResult classify(const QSqlError &error)
{
    // Extended codes carry the primary one in their low byte.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    switch (code) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {Probe::Unreadable, error.text()};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Probe::Locked, error.text()};
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        return {Probe::ReadOnly, error.text()};
    default:
        return {Probe::OtherError, error.text()};
    }
}

// Reads the whole file's structure and writes to it inside a transaction
// that is rolled back, so every way the file can fail shows here and not
// later, halfway through an account's start.
ProbeResult probe()
{
    Database::Connection connection = Database::connect_db();
    if (!connection.is_open()) {
        // The driver's open is lazy about the file's contents, so this is the
        // folder or the file itself refusing.
        return {Probe::ReadOnly, connection.error_text()};
    }
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return classify(query.lastError());
    if (query.next() && query.value(0).toString() != u"ok")
        return {Probe::Unreadable, query.value(0).toString()};
    query.finish();
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return classify(query.lastError());
    // A write that is never kept: the schema cookie changes only on commit.
    const bool wrote = query.exec(QStringLiteral("CREATE TABLE \"tavelo_write_probe\" (x)"));
    const QSqlError write_error = query.lastError();
    query.exec(QStringLiteral("ROLLBACK"));
    if (!wrote)
        return classify(write_error);
    return {};
}

// "tavelo.db.unreadable-20261215-181500", with a number added when a file of
// that name is already there (two recoveries in one second).
QString kept_name(const QString &file, const QDateTime &now)
{
    const QString base
        = file + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal"))
         || QFileInfo::exists(name + QStringLiteral("-wal"));
         ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

} // namespace

QList<qint64> DatabaseRecovery::profile_rows(const QString &profiles_root)
{
    QList<qint64> rows;
    const QStringList folders = QDir(profiles_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        const qint64 row = User::row_id_from_id(folder);
        // Only the names the program gives profiles: "storage-whats" and the
        // plain decimal row number ("007" is no account's).
        if (row > 0 && (row == 1 ? folder == User::USER_DEFAULT : folder == QString::number(row)))
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

DatabaseRecovery::Result DatabaseRecovery::check(const QString &profiles_root, const QDateTime &now)
{
    const QString file = Database::DATABASE_FILE();
    if (!QFileInfo::exists(file))
        return {};

    const ProbeResult found = probe();
    switch (found.probe) {
    case Probe::Fine:
        return {};
    case Probe::Locked:
        return {State::Locked, {}, {}, found.error};
    case Probe::ReadOnly:
        return {State::ReadOnly, {}, {}, found.error};
    case Probe::OtherError:
        // Something SQLite does not call corruption: keep the file as it is,
        // and let the operations report what they meet.
        Console::printLine(QStringLiteral("Accounts database check failed: %1").arg(found.error));
        return {};
    case Probe::Unreadable:
        break;
    }

    Result result;
    result.kept_as = kept_name(file, now);
    // The journal files belong to the unreadable file: a new database must
    // never pick them up.
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file + suffix) && !QFile::rename(file + suffix, result.kept_as + suffix)) {
            return {State::Failed,
                    {},
                    {},
                    QStringLiteral("cannot rename %1 to %2 (%3)")
                        .arg(file + suffix, result.kept_as + suffix, found.error)};
        }
    }
    Console::printLine(
        QStringLiteral("Accounts database unreadable (%1); kept as %2").arg(found.error, result.kept_as));

    for (qint64 row : profile_rows(profiles_root)) {
        if (UserPtr user = User::restore(row))
            result.restored_ids << user->id();
    }
    result.state = State::Recovered;
    return result;
}
