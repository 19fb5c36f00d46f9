#include "models/User.h"

#include "config/Database.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "config/WriteFailures.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "resources/UserIcon.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

const QString User::USER_DEFAULT = QStringLiteral("storage-whats");
const QString User::_table_name = QStringLiteral("users");
const QList<QPair<QString, QString>> User::_fields = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
    {QStringLiteral("name"), QStringLiteral("TEXT NOT NULL")},
    {QStringLiteral("icon"), QStringLiteral("TEXT")},
    {QStringLiteral("enable"), QStringLiteral("INTEGER DEFAULT 1")},
    {QStringLiteral("zoomFactor"), QStringLiteral("REAL DEFAULT 1.0")},
};

namespace {

// Thrown inside an operation and caught at its end, so every failure takes
// the same path: print the text, close the connection, return empty.
struct SqlFailure
{
    QString text;
};

Database::Connection open_connection()
{
    Database::Connection connection = Database::connect_db();
    if (!connection.is_open())
        throw SqlFailure {connection.error_text()};
    return connection;
}

void run(QSqlQuery &query, const QString &sql, const QVariantList &values = {})
{
    if (!query.prepare(sql))
        throw SqlFailure {query.lastError().text()};
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw SqlFailure {query.lastError().text()};
}

void commit(Database::Connection &connection)
{
    if (!connection.database().commit())
        throw SqlFailure {connection.database().lastError().text()};
}

void begin(Database::Connection &connection)
{
    if (!connection.database().transaction())
        throw SqlFailure {connection.database().lastError().text()};
}

// A write that worked ends an earlier failure; one that did not is told to
// the user once (the database keeps its last good state either way).
void written()
{
    WriteFailures::instance()->cleared(WriteFailures::Store::Database);
}

void not_written(const QString &text)
{
    WriteFailures::instance()->report(WriteFailures::Store::Database, Database::DATABASE_FILE(), text);
}

UserPtr from_record(const QSqlQuery &query)
{
    return std::make_shared<User>(query.value(0).toLongLong(), query.value(1).toString(),
                                  query.value(2).toString(), query.value(3).toInt() != 0,
                                  query.value(4).isNull() ? 1.0 : query.value(4).toDouble());
}

} // namespace

User::User(qint64 id, const QString &name, const QString &icon, bool enable, double zoomFactor)
    : m_id(id)
    , m_name(name)
    , m_icon(icon)
    , m_enable(enable)
    , m_zoom_factor(zoomFactor)
{
}

QString User::id() const
{
    if (m_id == 1)
        return USER_DEFAULT;
    if (m_id == 0)
        return QString();
    return QString::number(m_id);
}

qint64 User::row_id_from_id(const QString &id)
{
    if (id == USER_DEFAULT)
        return 1;
    bool ok = false;
    const qint64 row = id.toLongLong(&ok);
    return ok && row > 0 ? row : 0;
}

void User::setName(const QString &name)
{
    m_name = name;
    _persist();
}

void User::setIcon(const QString &icon)
{
    m_icon = icon;
    _persist();
}

void User::setEnable(bool enable)
{
    m_enable = enable;
    _persist();
}

void User::setZoomFactor(double zoomFactor)
{
    m_zoom_factor = zoomFactor;
    _persist();
}

void User::_persist()
{
    if (has_stored_id())
        update(*this);
}

void User::save()
{
    if (has_stored_id()) {
        update(*this);
        return;
    }
    if (const UserPtr stored = create(*this))
        m_id = stored->row_id();
}

void User::remove()
{
    if (has_stored_id())
        delete_(m_id);
}

void User::ensure_table()
{
    try {
        Database::Connection connection = open_connection();
        QStringList columns;
        for (const auto &[column, type] : _fields)
            columns << QStringLiteral("\"%1\" %2").arg(column, type);
        QSqlQuery query(connection.database());
        run(query,
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(_table_name, columns.join(u", ")));
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao verificar/criar a tabela users: %1").arg(failure.text));
    }
}

UserPtr User::create(const User &user)
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        qint64 new_id = 0;
        {
            QSqlQuery query(connection.database());
            begin(connection);
            run(query,
                QStringLiteral("INSERT INTO users (name, icon, enable, zoomFactor) VALUES (?, ?, ?, ?)"),
                {user.name().isNull() ? QStringLiteral("") : user.name(), user.icon(), user.enable() ? 1 : 0,
                 user.zoomFactor()});
            commit(connection);
            written();
            QSqlQuery last(connection.database());
            run(last, QStringLiteral("SELECT last_insert_rowid()"));
            if (!last.next())
                throw SqlFailure {QStringLiteral("no row id after insert")};
            new_id = last.value(0).toLongLong();
        }
        connection.close();
        return select_by_id(new_id);
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao criar usuário: %1").arg(failure.text));
        not_written(failure.text);
        return nullptr;
    }
}

void User::update(const User &user)
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        QSqlQuery query(connection.database());
        begin(connection);
        run(query,
            QStringLiteral("UPDATE users SET name = ?, icon = ?, enable = ?, zoomFactor = ? WHERE id = ?"),
            {user.name().isNull() ? QStringLiteral("") : user.name(), user.icon(), user.enable() ? 1 : 0,
             user.zoomFactor(), user.row_id()});
        commit(connection);
        written();
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao atualizar usuário: %1").arg(failure.text));
        not_written(failure.text);
    }
}

QList<UserPtr> User::select()
{
    ensure_table();
    QList<UserPtr> users;
    try {
        Database::Connection connection = open_connection();
        QSqlQuery query(connection.database());
        run(query, QStringLiteral("SELECT * FROM users"));
        while (query.next())
            users << from_record(query);
        if (query.lastError().isValid())
            throw SqlFailure {query.lastError().text()};
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao listar usuários: %1").arg(failure.text));
    }
    return users;
}

UserPtr User::select_by_id(qint64 id)
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        QSqlQuery query(connection.database());
        run(query, QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
        if (query.next())
            return from_record(query);
        if (query.lastError().isValid())
            throw SqlFailure {query.lastError().text()};
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao buscar usuário: %1").arg(failure.text));
    }
    return nullptr;
}

UserPtr User::select_by_id(const QString &id)
{
    const qint64 row = row_id_from_id(id);
    return row > 0 ? select_by_id(row) : nullptr;
}

void User::delete_(qint64 id)
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        QSqlQuery query(connection.database());
        begin(connection);
        run(query, QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
        commit(connection);
        written();
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao excluir usuário: %1").arg(failure.text));
        not_written(failure.text);
    }
}

int User::count_users()
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        QSqlQuery query(connection.database());
        run(query, QStringLiteral("SELECT COUNT(*) FROM users"));
        if (!query.next())
            throw SqlFailure {query.lastError().text()};
        return query.value(0).toInt();
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao contar os usuários: %1").arg(failure.text));
        return 0;
    }
}

UserPtr User::restore(qint64 row_id)
{
    ensure_table();
    try {
        Database::Connection connection = open_connection();
        {
            QSqlQuery query(connection.database());
            begin(connection);
            run(query,
                QStringLiteral(
                    "INSERT INTO users (id, name, icon, enable, zoomFactor) VALUES (?, ?, ?, ?, ?)"),
                {row_id, QStringLiteral(""),
                 row_id == 1 ? UserIcon::ICON_DEFAULT : UserIcon::get_new_icon_svg(), 1, 1.0});
            commit(connection);
            written();
        }
        connection.close();
        return select_by_id(row_id);
    } catch (const SqlFailure &failure) {
        Console::printLine(QStringLiteral("Erro ao criar usuário: %1").arg(failure.text));
        not_written(failure.text);
        return nullptr;
    }
}

UserPtr User::create_new_user(const QString &name, const QString &icon)
{
    const auto limit = [] { return SettingsManager::getInt(SettingsKeys::USERS_SIZE, LIMITE_USERS); };
    if (count_users() >= limit()) {
        Console::printLine(
            QStringLiteral("Limite de %1 usuários atingido. Não é possível criar mais usuários.")
                .arg(limit()));
        return nullptr;
    }
    auto user
        = std::make_shared<User>(0, name, icon.isEmpty() ? UserIcon::get_new_icon_svg() : icon, true, 1.0);
    user->save();
    return user->has_stored_id() ? user : nullptr;
}
