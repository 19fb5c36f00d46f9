#include "TestMain.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

// Starts the real program on a virtual X server and looks at it from outside,
// as the desktop would: which windows are mapped, and what a quit does.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
    }

    static void setStored(const QString &key, const QVariant &value)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(key, value);
    }

    static QVariant stored(const QString &key)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        return file.value(key);
    }

    static QString xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(15000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    static QString visibleMainWindow()
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Tavelo$")});
    }

    struct Program
    {
        QProcess process;
        QByteArray output;
    };

    static void start(Program &program, const QStringList &arguments)
    {
        program.process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&program.process, &QProcess::readyRead, &program.process,
                         [&program] { program.output += program.process.readAll(); });
        program.process.start(QStringLiteral(TAVELO_EXECUTABLE), arguments);
        QVERIFY(program.process.waitForStarted());
    }

    static bool instanceAnswers()
    {
        QLocalSocket probe;
        probe.connectToServer(qEnvironmentVariable("XDG_RUNTIME_DIR")
                              + QStringLiteral("/tavelo-application"));
        return probe.waitForConnected(1000);
    }

    static void quitWithCtrlQ(Program &program, const QString &window)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.output.contains("Expect troubles"), program.output.constData());
        QVERIFY2(!program.output.contains("still not deleted"), program.output.constData());
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QFAIL("xdotool is missing: run scripts/bootstrap");
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
    }

    void init()
    {
        QFile::remove(settingsFile());
        // One program per user: a start while an earlier one still runs
        // would only hand over to it.
        QTRY_VERIFY_WITH_TIMEOUT(!instanceAnswers(), 30000);
    }

    void aFirstStartShowsTheWindowAndQuitsCleanly()
    {
        Program program;
        start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindow().isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("website/open_page")).toString(),
                                  QStringLiteral("false"), 10000);
        quitWithCtrlQ(program, visibleMainWindow().split(u'\n').first());
        // The quit stored the window's geometry for the next start.
        QVERIFY(!stored(QStringLiteral("main/geometry")).toByteArray().isEmpty());
    }

    void startingInTheBackground_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("startBackground");
        QTest::newRow("--hideStart") << QStringList {QStringLiteral("--hideStart")} << false;
        QTest::newRow("system/start_background") << QStringList() << true;
    }

    void startingInTheBackground()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, startBackground);
        setStored(QStringLiteral("website/open_page"), false);
        setStored(QStringLiteral("system/start_background"), startBackground);
        Program program;
        start(program, arguments);
        // The program is up once it has made the first account's profile.
        const QString profile
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/QtWebEngine/storage-whats");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(profile), 30000);
        QTest::qWait(1500);
        QVERIFY(visibleMainWindow().isEmpty());
        QVERIFY2(program.process.state() == QProcess::Running, program.output.constData());
        program.process.terminate();
        if (!program.process.waitForFinished(30000)) {
            program.process.kill();
            program.process.waitForFinished();
        }
    }
};

TAVELO_TEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
