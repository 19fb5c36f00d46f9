#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/Database.h"
#include "config/SettingsManager.h"
#include "models/User.h"
#include "resources/UserIcon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

class TestUser : public QObject
{
    Q_OBJECT

private:
    static QVariantList row(qint64 id)
    {
        Database::Connection connection = Database::connect_db();
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("SELECT id, name, icon, enable, zoomFactor FROM users WHERE id = ?"));
        query.addBindValue(id);
        if (!query.exec() || !query.next())
            return {};
        return {query.value(0), query.value(1), query.value(2), query.value(3), query.value(4)};
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        QDir(Database::DATABASE_DIR()).removeRecursively();
    }

    void databaseLivesInTheLocalDataFolder()
    {
        QCOMPARE(Database::DATABASE_FILE(),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/db/tavelo.db"));
    }

    void theDbFolderIsCreatedOnFirstUse()
    {
        QVERIFY(!QDir(Database::DATABASE_DIR()).exists());
        QCOMPARE(User::count_users(), 0);
        QVERIFY(QFile::exists(Database::DATABASE_FILE()));
    }

    void tableHasTheColumnsInOrder()
    {
        User::count_users();
        Database::Connection connection = Database::connect_db();
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'users'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(),
                 QStringLiteral(
                     "CREATE TABLE \"users\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"name\" TEXT NOT "
                     "NULL, \"icon\" TEXT, \"enable\" INTEGER DEFAULT 1, \"zoomFactor\" REAL DEFAULT 1.0)"));
    }

    void firstAccountReadsStorageWhats()
    {
        const UserPtr first = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        QVERIFY(first);
        QCOMPARE(first->id(), QStringLiteral("storage-whats"));

        const QList<UserPtr> users = User::select();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first()->id(), QStringLiteral("storage-whats"));
        QCOMPARE(users.first()->name(), QString());
        QCOMPARE(users.first()->icon(), UserIcon::ICON_DEFAULT);
        QVERIFY(users.first()->enable());
        QCOMPARE(users.first()->zoomFactor(), 1.0);

        const UserPtr second = User::create_new_user(QStringLiteral("Work"));
        QCOMPARE(second->id(), QStringLiteral("2"));
        QVERIFY(second->icon() != UserIcon::ICON_DEFAULT);
        QVERIFY(second->icon().contains(QStringLiteral("{}")));
        QCOMPARE(User::select_by_id(QStringLiteral("storage-whats"))->row_id(), 1);
        QCOMPARE(User::select_by_id(QStringLiteral("2"))->name(), QStringLiteral("Work"));
        QVERIFY(!User::select_by_id(QStringLiteral("7")));
    }

    void theLimitRefusesWithThePrintedLine_data()
    {
        QTest::addColumn<QString>("storedLimit");
        QTest::addColumn<int>("limit");
        QTest::newRow("no key") << QString() << 5;
        QTest::newRow("three") << QStringLiteral("3") << 3;
        QTest::newRow("not a number") << QStringLiteral("many") << 5;
    }

    void theLimitRefusesWithThePrintedLine()
    {
        QFETCH(QString, storedLimit);
        QFETCH(int, limit);
        if (!storedLimit.isNull())
            SettingsManager::set(QStringLiteral("users/size"), storedLimit);

        for (int i = 0; i < limit; ++i)
            QVERIFY(User::create_new_user(QStringLiteral("u%1").arg(i)));

        StdoutCapture capture;
        QVERIFY(!User::create_new_user(QStringLiteral("one too many")));
        QCOMPARE(capture.text(),
                 QStringLiteral("Limite de %1 usuários atingido. Não é possível criar mais usuários.\n")
                     .arg(limit));
        QCOMPARE(User::count_users(), limit);

        SettingsManager::set(QStringLiteral("users/size"), QString::number(limit + 1));
        QVERIFY(User::create_new_user(QStringLiteral("now allowed")));
    }

    void aLowerLimitRemovesNothing()
    {
        for (int i = 0; i < 4; ++i)
            User::create_new_user();
        SettingsManager::set(QStringLiteral("users/size"), QStringLiteral("2"));
        QVERIFY(!User::create_new_user());
        QCOMPARE(User::select().size(), 4);
    }

    void rowIdsAreNeverReused()
    {
        for (int i = 0; i < 3; ++i)
            User::create_new_user();
        User::select_by_id(3)->remove();
        QVERIFY(!User::select_by_id(3));
        QCOMPARE(User::create_new_user()->id(), QStringLiteral("4"));

        QStringList ids;
        for (const UserPtr &user : User::select())
            ids << user->id();
        QCOMPARE(ids,
                 (QStringList {QStringLiteral("storage-whats"), QStringLiteral("2"), QStringLiteral("4")}));
    }

    void writeAccessorsStoreAtOnce()
    {
        const UserPtr first = User::create_new_user(QStringLiteral("Home"), UserIcon::ICON_DEFAULT);
        first->setZoomFactor(1.25);
        first->setName(QStringLiteral("Casa"));
        first->setEnable(false);
        first->setIcon(QStringLiteral("<svg/>"));
        QCOMPARE(row(1), (QVariantList {1, QStringLiteral("Casa"), QStringLiteral("<svg/>"), 0, 1.25}));

        // The first account's id reads as text, and still updates row 1.
        User copy(1, QStringLiteral("Again"), QString(), true, 2.0);
        QCOMPARE(copy.id(), QStringLiteral("storage-whats"));
        User::update(copy);
        QCOMPARE(row(1).at(1).toString(), QStringLiteral("Again"));
        QCOMPARE(row(1).at(4).toDouble(), 2.0);
    }

    void unsavedRecordsWriteNothingUntilSave()
    {
        User draft(0, QStringLiteral("Draft"));
        draft.setZoomFactor(1.5);
        QCOMPARE(User::count_users(), 0);
        draft.save();
        QCOMPARE(draft.id(), QStringLiteral("storage-whats"));
        QCOMPARE(row(1).at(4).toDouble(), 1.5);
        draft.setName(QStringLiteral("Saved"));
        QCOMPARE(row(1).at(1).toString(), QStringLiteral("Saved"));
    }

    void textIsBoundNeverSpliced()
    {
        const QString hostile = QStringLiteral("x', 0); DROP TABLE users; --\"");
        const UserPtr user = User::create_new_user(hostile);
        QVERIFY(user);
        QCOMPARE(User::select_by_id(user->row_id())->name(), hostile);
        QCOMPARE(User::count_users(), 1);
    }

    void aGarbageFileFailsEveryOperationQuietly()
    {
        QDir().mkpath(Database::DATABASE_DIR());
        QByteArray garbage(8192, '\0');
        for (char &byte : garbage)
            byte = char(QRandomGenerator::global()->bounded(256));
        garbage.replace(0, 16, "not a database!!");
        {
            QFile file(Database::DATABASE_FILE());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }

        StdoutCapture capture;
        QVERIFY(User::select().isEmpty());
        QVERIFY(!User::select_by_id(1));
        QVERIFY(!User::create(User(0, QStringLiteral("x"))));
        User::update(User(1, QStringLiteral("x")));
        User::delete_(1);
        QCOMPARE(User::count_users(), 0);
        QVERIFY(!User::create_new_user(QStringLiteral("x")));
        const QString printed = capture.text();
        QVERIFY2(printed.contains(QStringLiteral("Erro ao contar os usuários: ")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("Erro ao verificar/criar a tabela users: ")),
                 qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("Erro ao criar usuário: ")));
        QVERIFY(printed.contains(QStringLiteral("Erro ao atualizar usuário: ")));
        QVERIFY(printed.contains(QStringLiteral("Erro ao excluir usuário: ")));

        QFile file(Database::DATABASE_FILE());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }
};

TAVELO_TEST_GUILESS_MAIN(TestUser)
#include "TestUser.moc"
