#pragma once

// Where the accounts database lives and how a connection to it is opened.
// The database holds a handful of rows, so every operation opens its own
// connection and closes it again; nothing is shared or kept.

#include <QSqlDatabase>
#include <QString>

class Database final
{
public:
    Database() = delete;

    // One open connection; closed and unregistered when it goes out of scope.
    class Connection final
    {
    public:
        Connection(Connection &&other) noexcept;
        ~Connection();
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;
        Connection &operator=(Connection &&) = delete;

        bool is_open() const { return m_error.isEmpty() && m_db.isOpen(); }
        QString error_text() const { return m_error; }
        QSqlDatabase &database() { return m_db; }
        void close();

    private:
        friend class Database;
        explicit Connection(const QString &name);

        QString m_name;
        QSqlDatabase m_db;
        QString m_error;
    };

    static QString DATABASE_DIR();
    static QString DATABASE_FILE();

    // Creates the folder when missing, opens the file (SQLite creates it) and
    // switches on foreign-key enforcement. Check is_open() before use.
    static Connection connect_db();
};
