#pragma once

// Looks at the accounts database before anything reads it. A file SQLite
// cannot read is kept aside (never deleted or overwritten) and a new database
// is made with one account for every web profile still on disk, so sign-ins
// survive and only names and colours are lost. A database that is locked or
// cannot be written is reported, so start-up can say so instead of running
// on with no accounts.

#include <QDateTime>
#include <QString>
#include <QStringList>

class DatabaseRecovery final
{
public:
    DatabaseRecovery() = delete;

    enum class State {
        Healthy, // readable and writable, or not there yet
        Recovered, // was unreadable: kept aside, a new one made
        Locked, // another program holds it
        ReadOnly, // readable, but no change can be stored
        Failed, // unreadable, and could not be kept aside or replaced
    };

    struct Result
    {
        State state = State::Healthy;
        // Where the unreadable file was kept (Recovered).
        QString kept_as;
        // Account ids given back their rows, in row order (Recovered).
        QStringList restored_ids;
        // SQLite's or the file system's own words, for the message.
        QString error;
    };

    // `profiles_root` holds one folder per account's web profile, named by the
    // account id; `now` names the kept file.
    static Result check(const QString &profiles_root, const QDateTime &now = QDateTime::currentDateTime());

    // Row numbers of the profile folders under `profiles_root`, ascending.
    static QList<qint64> profile_rows(const QString &profiles_root);
};
