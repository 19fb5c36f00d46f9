#pragma once

// One account: a row of the accounts database and the record every widget of
// that account shares. Its id names the web profile, prefixes the account's
// settings keys and names its customization folder.

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class User;
using UserPtr = std::shared_ptr<User>;

class User final
{
public:
    static const QString USER_DEFAULT;
    static const QString _table_name;
    static const QList<QPair<QString, QString>> _fields;

    explicit User(qint64 id = 0, const QString &name = QString(), const QString &icon = QString(),
                  bool enable = true, double zoomFactor = 1.0);

    // "storage-whats" for row 1, the decimal row number otherwise, empty for a
    // record that was never stored.
    QString id() const;
    qint64 row_id() const { return m_id; }
    bool has_stored_id() const { return m_id != 0; }

    QString name() const { return m_name; }
    QString icon() const { return m_icon; }
    bool enable() const { return m_enable; }
    double zoomFactor() const { return m_zoom_factor; }

    // Each write reaches the database at once when the record is stored.
    void setName(const QString &name);
    void setIcon(const QString &icon);
    void setEnable(bool enable);
    void setZoomFactor(double zoomFactor);

    void save();
    void remove();

    // Row number behind an account id ("storage-whats" is row 1); 0 when the
    // text is no account id.
    static qint64 row_id_from_id(const QString &id);

    static UserPtr create(const User &user);
    static void update(const User &user);
    static QList<UserPtr> select();
    static UserPtr select_by_id(qint64 id);
    static UserPtr select_by_id(const QString &id);
    // `delete` is a C++ keyword.
    static void delete_(qint64 id);
    static int count_users();
    // Refuses (returns nothing) at the account limit of `users/size`.
    static UserPtr create_new_user(const QString &name = QString(), const QString &icon = QString());
    // Gives an account whose web profile outlived its row (a database that had
    // to be replaced) that row back: no name, the standard icon for the first
    // account and new colours for the others. Nothing when the row is taken.
    static UserPtr restore(qint64 row_id);

private:
    void _persist();
    static void ensure_table();

    qint64 m_id = 0;
    QString m_name;
    QString m_icon;
    bool m_enable = true;
    double m_zoom_factor = 1.0;
};
