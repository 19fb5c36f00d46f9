/*
 * Runs the program's own writers under a wide umask and reads the permission bits back from disk.
 * The rows of writtenPrivate each name one writer and the file and folder it must leave private.
 * widerOnesAreNarrowedAtStart goes the other way: it plants files and folders that are too open
 * and expects one call of PrivateFiles::tighten_at_start to narrow them. The path helpers at the
 * top serve both tests, and make prepares files with an exact mode.
 */
#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/Database.h"
#include "config/PrivateFiles.h"
#include "config/SettingsManager.h"
#include "customizations/CustomizationsManager.h"
#include "debug/RuntimeEnvironmentDebug.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/stat.h>

// What Tavelo writes about its user, made under the usual umask (022, which
// leaves new files readable by everyone): each file 0600, each folder 0700.
class TestPrivateFiles : public QObject
{
    Q_OBJECT

private:
    static QString data()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Tavelo");
    }
    static QString config()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Tavelo");
    }
    static QString cache()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/Tavelo");
    }
    // Gives -1 when the path cannot be read, so a missing file fails a comparison with 0600
    // instead of slipping through.
    static int mode(const QString &path)
    {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        // The mask drops the file type: a regular file's 0100600 becomes 0600, a folder's 040700
        // becomes 0700.
        return int(info.st_mode & 07777);
    }
    // A failing QVERIFY in here returns from this helper alone. The test is marked as failed, but
    // its caller runs on.
    static void make(const QString &path, int fileMode, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // chmod ignores the umask, which open does not: a file wanted at 0666 would otherwise end
        // as 0644.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
    }

private slots:
    // Runs once before the other slots. The umask holds for the whole process, so a writer that
    // does nothing about modes leaves files at 0644 and folders at 0755, and its row fails.
    void initTestCase()
    {
        ::umask(022);
        QCoreApplication::setApplicationName(QStringLiteral("Tavelo"));
    }

    void writtenPrivate_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::newRow("settings file")
            << QStringLiteral("settings") << config() + QStringLiteral("/Tavelo.conf") << config();
        // These two paths come from Database itself; the other rows spell theirs out.
        QTest::newRow("accounts database")
            << QStringLiteral("database") << Database::DATABASE_FILE() << Database::DATABASE_DIR();
        QTest::newRow("customization made here")
            << QStringLiteral("created") << data() + QStringLiteral("/customizations/global/css/mine.css")
            << data() + QStringLiteral("/customizations/global/css");
        QTest::newRow("customization imported from a file everyone may write")
            << QStringLiteral("imported") << data() + QStringLiteral("/customizations/global/js/shared.js")
            << data() + QStringLiteral("/customizations/global/js");
        QTest::newRow("environment report")
            << QStringLiteral("report") << data() + QStringLiteral("/report/runtime-debug.json")
            << data() + QStringLiteral("/report");
    }

    void writtenPrivate()
    {
        QFETCH(QString, what);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        if (what == u"settings") {
            SettingsManager::set(QStringLiteral("proxy/hostName"), QStringLiteral("proxy.example.org"));
            // flush forces the write now, so that there is a file to look at.
            QVERIFY(SettingsManager::flush());
        } else if (what == u"database") {
            // The connection lives in this branch, so it is gone before the modes are read below.
            Database::Connection connection = Database::connect_db();
            QVERIFY2(connection.is_open(), qPrintable(connection.error_text()));
            QSqlQuery query(connection.database());
            // The table and the row make the connection really write, so the modes are checked
            // after a write and not just after opening. IF NOT EXISTS allows for a database that
            // already has the table.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (x)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO probe VALUES (1)")));
        } else if (what == u"created") {
            const auto result = CustomizationsManager::create_asset_file(
                QStringLiteral("mine.css"), QStringLiteral("body {}"), CustomizationsManager::SCOPE_GLOBAL,
                CustomizationsManager::TYPE_CSS);
            QVERIFY2(result.ok(), qPrintable(result.error));
            // If the asset landed under another name, the mode checks below would look at the
            // wrong file.
            QCOMPARE(result.value, file);
        } else if (what == u"imported") {
            QTemporaryDir shared;
            const QString source = shared.filePath(QStringLiteral("shared.js"));
            // An import that carried the source's mode along would end at 0666. The temporary
            // folder goes away with this branch, so the stored asset also has to be a file of its
            // own.
            make(source, 0666, QByteArrayLiteral("console.log(1);"));
            const auto result = CustomizationsManager::import_asset_file(
                source, CustomizationsManager::SCOPE_GLOBAL, CustomizationsManager::TYPE_JS);
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(result.value, file);
        } else {
            QVERIFY(PrivateFiles::makeFolder(folder));
            QVERIFY(RuntimeEnvironmentDebug().save_json(file));
        }
        // Compared as octal text, so a failure shows 644 and not the decimal 420.
        QCOMPARE(QString::number(mode(file), 8), QStringLiteral("600"));
        QCOMPARE(QString::number(mode(folder), 8), QStringLiteral("700"));
    }

    void widerOnesAreNarrowedAtStart()
    {
        make(config() + QStringLiteral("/Tavelo.conf"), 0644);
        make(data() + QStringLiteral("/db/tavelo.db"), 0644);
        make(data() + QStringLiteral("/crash-dumps/Tavelo-crash-1.zip"), 0644);
        make(data() + QStringLiteral("/customizations/global/js/old.js"), 0666);
        QDir().mkpath(cache() + QStringLiteral("/downloads"));
        // The folders may already be 0700 from the rows before, and mkpath leaves the mode of an
        // existing folder alone. They are opened up by hand so that there is something to narrow.
        for (const QString &folder :
             QStringList {config(), data(), cache(), data() + QStringLiteral("/crash-dumps"),
                          data() + QStringLiteral("/customizations"), cache() + QStringLiteral("/downloads")})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Another program's file in the data folder is none of its business.
        make(data() + QStringLiteral("/QtWebEngine/other"), 0644);

        StdoutCapture capture;
        PrivateFiles::tighten_at_start();
        for (const QString &file :
             QStringList {config() + QStringLiteral("/Tavelo.conf"), data() + QStringLiteral("/db/tavelo.db"),
                          data() + QStringLiteral("/crash-dumps/Tavelo-crash-1.zip"),
                          data() + QStringLiteral("/customizations/global/js/old.js")})
            QVERIFY2(mode(file) == 0600, qPrintable(file + u' ' + QString::number(mode(file), 8)));
        for (const QString &folder :
             QStringList {config(), data(), cache(), data() + QStringLiteral("/crash-dumps"),
                          data() + QStringLiteral("/customizations"), cache() + QStringLiteral("/downloads")})
            QVERIFY2(mode(folder) == 0700, qPrintable(folder + u' ' + QString::number(mode(folder), 8)));
        QCOMPARE(mode(data() + QStringLiteral("/QtWebEngine/other")), 0644);
        // Four files and six folders were too open, yet the message comes once for all of them.
        QCOMPARE(capture.text().count(QStringLiteral("they are now private")), 1);
        QVERIFY(capture.text().contains(config() + QStringLiteral("/Tavelo.conf")));

        // Nothing left to narrow: nothing said.
        StdoutCapture again;
        PrivateFiles::tighten_at_start();
        // The other program's file is still 0644 at this point, so this also shows that it does
        // not count as something to narrow.
        QVERIFY(!again.text().contains(QStringLiteral("private")));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
TAVELO_TEST_GUILESS_MAIN(TestPrivateFiles)
#include "TestPrivateFiles.moc"
