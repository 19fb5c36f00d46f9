#include "SmallFileSystem.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/Database.h"
#include "config/SettingsManager.h"
#include "config/WriteFailures.h"
#include "models/DatabaseRecovery.h"
#include "models/User.h"
#include "resources/UserIcon.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

// An accounts database that cannot be read must cost the user nothing but
// names and colours: the file is kept, the sign-ins (profile folders) get
// their rows back. One that is locked is reported and left alone.
class TestDatabaseRecovery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_profiles;
    const QDateTime m_now = QDateTime(QDate(2026, 12, 15), QTime(18, 15, 0));

    static QByteArray garbage()
    {
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 131 + 7) % 251));
        return bytes;
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static QByteArray read(const QString &path) { return TestSupport::fileContents(path); }

    void makeProfiles(const QStringList &names)
    {
        for (const QString &name : names)
            QVERIFY(QDir(m_profiles.path()).mkpath(name + QStringLiteral("/Local Storage")));
    }

    QString keptPath(const QString &suffix = QString()) const
    {
        return Database::DATABASE_FILE() + QStringLiteral(".unreadable-20261215-181500") + suffix;
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        QDir(Database::DATABASE_DIR()).removeRecursively();
        QDir(m_profiles.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_profiles.path()));
        QVERIFY(QDir().mkpath(Database::DATABASE_DIR()));
    }

    void aMissingDatabaseIsLeftToBeMade()
    {
        const DatabaseRecovery::Result result = DatabaseRecovery::check(m_profiles.path(), m_now);
        QCOMPARE(result.state, DatabaseRecovery::State::Healthy);
        QVERIFY(!QFileInfo::exists(Database::DATABASE_FILE()));
    }

    void aSoundDatabaseIsUntouched()
    {
        User::create_new_user(QStringLiteral("Work"), UserIcon::ICON_DEFAULT);
        const QByteArray before = read(Database::DATABASE_FILE());
        const DatabaseRecovery::Result result = DatabaseRecovery::check(m_profiles.path(), m_now);
        QCOMPARE(result.state, DatabaseRecovery::State::Healthy);
        QCOMPARE(read(Database::DATABASE_FILE()), before);
        QCOMPARE(User::select().size(), 1);
        QCOMPARE(User::select().first()->name(), QStringLiteral("Work"));
    }

    void unreadableFilesAreKeptAndProfilesGetTheirRowsBack_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("garbage") << garbage();
        // A real database whose pages were overwritten in the middle.
        QTest::newRow("damaged pages") << QByteArray();
    }

    void unreadableFilesAreKeptAndProfilesGetTheirRowsBack()
    {
        QFETCH(QByteArray, contents);
        if (contents.isEmpty()) {
            for (int i = 0; i < 40; ++i)
                User::create_new_user(QStringLiteral("account %1").arg(i).repeated(50),
                                      UserIcon::ICON_DEFAULT);
            contents = read(Database::DATABASE_FILE());
            QVERIFY(contents.size() > 8192);
            contents.replace(4096, 4096, garbage());
        }
        write(Database::DATABASE_FILE(), contents);
        // Profiles of rows 1, 3 and 12; the rest is no account's.
        makeProfiles({QStringLiteral("storage-whats"), QStringLiteral("3"), QStringLiteral("12"),
                      QStringLiteral("007"), QStringLiteral("1"), QStringLiteral("notes")});

        StdoutCapture out;
        const DatabaseRecovery::Result result = DatabaseRecovery::check(m_profiles.path(), m_now);
        QCOMPARE(result.state, DatabaseRecovery::State::Recovered);
        QCOMPARE(result.kept_as, keptPath());
        QCOMPARE(read(keptPath()), contents);
        QVERIFY(out.text().contains(keptPath()));

        QCOMPARE(result.restored_ids,
                 QStringList({QStringLiteral("storage-whats"), QStringLiteral("3"), QStringLiteral("12")}));
        const QList<UserPtr> users = User::select();
        QCOMPARE(users.size(), 3);
        QCOMPARE(users.at(0)->id(), QStringLiteral("storage-whats"));
        QCOMPARE(users.at(0)->icon(), UserIcon::ICON_DEFAULT);
        for (const UserPtr &user : users) {
            QVERIFY(user->name().isEmpty());
            QVERIFY(user->enable());
            QVERIFY(!user->icon().isEmpty());
        }
        // New accounts never take a row whose profile came back.
        SettingsManager::set(QStringLiteral("users/size"), 10);
        QCOMPARE(User::create_new_user()->id(), QStringLiteral("13"));
        // The new database is sound for the next start.
        QCOMPARE(DatabaseRecovery::check(m_profiles.path(), m_now).state, DatabaseRecovery::State::Healthy);
    }

    void aKeptFileIsNeverOverwritten()
    {
        write(keptPath(), QByteArrayLiteral("kept earlier"));
        write(Database::DATABASE_FILE(), garbage());
        const DatabaseRecovery::Result result = DatabaseRecovery::check(m_profiles.path(), m_now);
        QCOMPARE(result.state, DatabaseRecovery::State::Recovered);
        QCOMPARE(result.kept_as, keptPath(QStringLiteral("-2")));
        QCOMPARE(read(keptPath()), QByteArrayLiteral("kept earlier"));
        QCOMPARE(read(keptPath(QStringLiteral("-2"))), garbage());
        QVERIFY(result.restored_ids.isEmpty());
    }

    // Another program (here another connection) holds the write lock: the
    // file is reported, never taken for unreadable.
    void aLockedDatabaseIsReportedAndLeftAlone()
    {
        User::create_new_user(QStringLiteral("Work"), UserIcon::ICON_DEFAULT);
        const QByteArray before = read(Database::DATABASE_FILE());
        {
            QSqlDatabase holder
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(Database::DATABASE_FILE());
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

            const DatabaseRecovery::Result result = DatabaseRecovery::check(m_profiles.path(), m_now);
            QCOMPARE(result.state, DatabaseRecovery::State::Locked);
            QVERIFY(!result.error.isEmpty());
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QCOMPARE(read(Database::DATABASE_FILE()), before);
        QVERIFY(!QFileInfo::exists(keptPath()));
    }

    void aRefusedWriteLeavesTheDatabaseAsItWas_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("full disk") << false;
        QTest::newRow("read-only folder") << true;
    }

    // The database keeps its last saved state (never half-written), the
    // user is told once, and again after a write has worked in between.
    void aRefusedWriteLeavesTheDatabaseAsItWas()
    {
        QFETCH(bool, readOnly);
        SmallFileSystem disk(Database::DATABASE_DIR(), 256 * 1024);
        QVERIFY2(disk.isMounted(), qPrintable(disk.error()));
        const UserPtr ana = User::create_new_user(QStringLiteral("Ana"), UserIcon::ICON_DEFAULT);
        QVERIFY(ana);
        const QByteArray before = read(Database::DATABASE_FILE());
        QSignalSpy failures(WriteFailures::instance(), &WriteFailures::failed);

        QVERIFY2(readOnly ? disk.setReadOnly(true) : disk.fill(), qPrintable(disk.error()));
        if (readOnly)
            QCOMPARE(DatabaseRecovery::check(m_profiles.path(), m_now).state,
                     DatabaseRecovery::State::ReadOnly);
        User renamed = *ana;
        renamed.setName(QStringLiteral("Bea"));
        {
            StdoutCapture output;
            User::update(renamed);
            QVERIFY(!User::create_new_user(QStringLiteral("Caio"), UserIcon::ICON_DEFAULT));
        }
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().at(0).value<WriteFailures::Store>(), WriteFailures::Store::Database);
        QCOMPARE(failures.first().at(1).toString(), Database::DATABASE_FILE());
        QVERIFY(!failures.first().at(2).toString().isEmpty());
        QCOMPARE(read(Database::DATABASE_FILE()), before);
        QCOMPARE(User::select_by_id(ana->row_id())->name(), QStringLiteral("Ana"));
        QCOMPARE(User::count_users(), 1);

        QVERIFY2(readOnly ? disk.setReadOnly(false) : disk.makeRoom(), qPrintable(disk.error()));
        User::update(renamed);
        QCOMPARE(User::select_by_id(ana->row_id())->name(), QStringLiteral("Bea"));
        QCOMPARE(failures.size(), 1);

        QVERIFY2(readOnly ? disk.setReadOnly(true) : disk.fill(), qPrintable(disk.error()));
        {
            StdoutCapture output;
            User::delete_(ana->row_id());
        }
        QCOMPARE(failures.size(), 2);
        QCOMPARE(User::count_users(), 1);
        QVERIFY2(readOnly ? disk.setReadOnly(false) : disk.makeRoom(), qPrintable(disk.error()));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestDatabaseRecovery)
#include "TestDatabaseRecovery.moc"
