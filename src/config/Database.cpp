#include "config/Database.h"

#include "config/PrivateFiles.h"
#include "core/Constants.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <atomic>

namespace {

QString resolve_database_dir()
{
    // The generic data folder is what the application-local location resolves
    // to before any application name is set (~/.local/share on Linux).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(base + QLatin1Char('/') + APP_NAME + QStringLiteral("/db"));
}

} // namespace

QString Database::DATABASE_DIR()
{
    static const QString FOLDER = resolve_database_dir();
    return FOLDER;
}

QString Database::DATABASE_FILE()
{
    static const QString PATH = DATABASE_DIR() + QStringLiteral("/tavelo.db");
    return PATH;
}

Database::Connection::Connection(const QString &name)
    : m_name(name)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name))
{
}

Database::Connection::Connection(Connection &&other) noexcept
    : m_name(std::move(other.m_name))
    , m_db(std::move(other.m_db))
    , m_error(std::move(other.m_error))
{
    other.m_name.clear();
    other.m_db = QSqlDatabase();
}

Database::Connection::~Connection()
{
    close();
}

void Database::Connection::close()
{
    if (m_name.isEmpty())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

Database::Connection Database::connect_db()
{
    static std::atomic<quint64> counter {0};
    Connection connection(QStringLiteral("tavelo-db-%1").arg(++counter));

    if (!PrivateFiles::makeFolder(DATABASE_DIR())) {
        connection.m_error = QStringLiteral("unable to create the folder %1").arg(DATABASE_DIR());
        return connection;
    }
    connection.m_db.setDatabaseName(DATABASE_FILE());
    if (!connection.m_db.open()) {
        connection.m_error = connection.m_db.lastError().text();
        return connection;
    }
    // SQLite makes the file with the umask's mode and gives its journal the
    // file's own: narrowed before the first byte is written.
    PrivateFiles::restrict(DATABASE_FILE());
    QSqlQuery pragma(connection.m_db);
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        connection.m_error = pragma.lastError().text();
    return connection;
}
