#include "StdoutCapture.h"
#include "TestMain.h"

#include "app/CommandLine.h"
#include "config/SettingsManager.h"
#include "models/User.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using Pairs = QList<QPair<QString, QString>>;

class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
    }

    // Reads the settings file the way another process would.
    static QVariant storedValue(const QString &key)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        return file.value(key);
    }

    // Keeps the first-run project page from being asked for.
    static void notFirstRun()
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("website/open_page"), false);
        file.sync();
        TestSupport::completeOnboarding();
    }

private slots:
    void init()
    {
        QFile::remove(settingsFile());
        SettingsManager::reset();
    }

    void parsing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Pairs>("settings");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("hideStart");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("error");

        const QString link = QStringLiteral("https://api.whatsapp.com/send?phone=5511999999999");
        QTest::newRow("nothing") << QStringList() << Pairs() << false << false << QStringList() << false;
        QTest::newRow("one pair") << QStringList {QStringLiteral("--setSettings"),
                                                  QStringLiteral("users/size"), QStringLiteral("3")}
                                  << Pairs {{QStringLiteral("users/size"), QStringLiteral("3")}} << false
                                  << false << QStringList() << false;
        QTest::newRow("toolkit options left alone")
            << QStringList {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                            QStringLiteral("--wayland"), QStringLiteral("--hideStart"),
                            QStringLiteral("--unknown")}
            << Pairs() << true << true << QStringList() << false;
        QTest::newRow("chat link") << QStringList {link} << Pairs() << false << false << QStringList {link}
                                   << false;
        QTest::newRow("negative value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("x/y"), QStringLiteral("-1")}
            << Pairs {{QStringLiteral("x/y"), QStringLiteral("-1")}} << false << false << QStringList()
            << false;
        QTest::newRow("one value") << QStringList {QStringLiteral("--setSettings"),
                                                   QStringLiteral("users/size")}
                                   << Pairs() << false << false << QStringList() << true;
        QTest::newRow("engine flags as value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                            QStringLiteral("--disable-gpu --enable-logging"), QStringLiteral("--hideStart")}
            << Pairs {{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--disable-gpu --enable-logging")}}
            << false << true << QStringList() << false;
        QTest::newRow("option as value is a value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("x/y"),
                            QStringLiteral("--wayland")}
            << Pairs {{QStringLiteral("x/y"), QStringLiteral("--wayland")}} << false << false << QStringList()
            << false;
        QTest::newRow("option as key, no value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("--wayland")} << Pairs() << false
            << false << QStringList() << true;
    }

    void parsing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Pairs, settings);
        QFETCH(bool, wayland);
        QFETCH(bool, hideStart);
        QFETCH(QStringList, links);
        QFETCH(bool, error);
        const CommandLine line = CommandLine::parse(QStringList {QStringLiteral("tavelo")} + arguments);
        QCOMPARE(!line.error.isEmpty(), error);
        if (error)
            return;
        QCOMPARE(line.setSettings, settings);
        QCOMPARE(line.wayland, wayland);
        QCOMPARE(line.hideStart, hideStart);
        QCOMPARE(line.chatLinks, links);
    }

    void setSettingsStoresTextAndTheProgramGoesOn()
    {
        notFirstRun();
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE),
                     {QStringLiteral("--setSettings"), QStringLiteral("users/size"), QStringLiteral("3")});
        QVERIFY(tavelo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(tavelo.peek(4096).contains("Configurando users/size para 3\n"), 20000);
        QTRY_COMPARE(storedValue(QStringLiteral("users/size")), QVariant(QStringLiteral("3")));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("size=3"));

        // It goes on to a full start: its event loop reports the failed page load.
        QTRY_VERIFY_WITH_TIMEOUT(tavelo.peek(1 << 20).contains("You are not connected to the Internet."),
                                 30000);
        QCOMPARE(tavelo.state(), QProcess::Running);
        tavelo.terminate();
        QVERIFY(tavelo.waitForFinished(30000));
        QCOMPARE(tavelo.exitCode(), 0);

        // The account limit is now 3 (the program made the first account).
        while (User::count_users() < 3)
            QVERIFY(User::create_new_user());
        StdoutCapture capture;
        QVERIFY(!User::create_new_user());
        QVERIFY(capture.text().startsWith(QStringLiteral("Limite de 3 usuários atingido.")));
    }

    // Other users can read a process's arguments for as long as it runs.
    void theArgumentsAreBlankedOnceRead()
    {
        notFirstRun();
        const QString secret = QStringLiteral("proxy-password-Zq81");
        const QString phone = QStringLiteral("5511987654321");
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE),
                     {QStringLiteral("--setSettings"), QStringLiteral("proxy/password"), secret,
                      QStringLiteral("https://api.whatsapp.com/send?phone=") + phone});
        QVERIFY(tavelo.waitForStarted());
        // Up: it listens for later starts, so the toolkit has taken its arguments.
        const QString channel
            = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tavelo-application");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(channel);
                return probe.waitForConnected(1000);
            }(),
            60000);
        QTRY_COMPARE(storedValue(QStringLiteral("proxy/password")), QVariant(secret));
        // Nor does the output show it. The file can be written before the
        // line is read from the program's pipe.
        QTRY_VERIFY_WITH_TIMEOUT(tavelo.peek(1 << 20).contains("Configurando proxy/password para ********\n"),
                                 20000);
        QVERIFY(!tavelo.peek(1 << 20).contains(secret.toUtf8()));

        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(tavelo.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray shown = cmdline.readAll();
        QVERIFY2(shown.startsWith(QByteArray(TAVELO_EXECUTABLE "\0", sizeof TAVELO_EXECUTABLE)),
                 shown.constData());
        QVERIFY(!shown.contains(secret.toUtf8()));
        QVERIFY(!shown.contains(phone.toUtf8()));
        QVERIFY(!shown.contains("setSettings"));

        QCOMPARE(tavelo.state(), QProcess::Running);
        tavelo.terminate();
        QVERIFY(tavelo.waitForFinished(30000));
        QCOMPARE(tavelo.exitCode(), 0);
    }

    void setSettingsWithOneValueExitsWithStatus2()
    {
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE),
                     {QStringLiteral("--setSettings"), QStringLiteral("users/size")});
        QVERIFY(tavelo.waitForFinished(20000));
        QCOMPARE(tavelo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tavelo.exitCode(), 2);
        const QString errors = QString::fromUtf8(tavelo.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("usage: tavelo")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("error: argument --setSettings: expected 2 arguments")),
                 qPrintable(errors));
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void helpPrintsTheUsageText()
    {
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("-h")});
        QVERIFY(tavelo.waitForFinished(20000));
        QCOMPARE(tavelo.exitCode(), 0);
        const QString help = QString::fromUtf8(tavelo.readAllStandardOutput());
        QVERIFY(
            help.startsWith(QStringLiteral("usage: tavelo [-h] [--setSettings chave valor] [--wayland]")));
        QVERIFY(help.contains(QStringLiteral("Gerenciar configurações do tavelo")));
        QVERIFY(help.contains(QStringLiteral("Define uma configuração específica")));
        QVERIFY(help.contains(QStringLiteral("Força o uso do Wayland (QT_QPA_PLATFORM=wayland)")));
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void missingDataFilesEndTheStartWithAClearMessage_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::newRow("one script missing") << true;
        QTest::newRow("no data folder") << false;
    }

    void missingDataFilesEndTheStartWithAClearMessage()
    {
        QFETCH(bool, partial);
        notFirstRun();
        // A copy of the program in a folder of its own, with what data it has.
        QTemporaryDir install;
        const QString program = install.filePath(QStringLiteral("bin/tavelo"));
        QVERIFY(QDir().mkpath(install.filePath(QStringLiteral("bin"))));
        QVERIFY(QFile::copy(QStringLiteral(TAVELO_EXECUTABLE), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (partial) {
            QVERIFY(QDir().mkpath(install.filePath(QStringLiteral("bin/data/webengine"))));
            QVERIFY(QFile::copy(QFileInfo(QStringLiteral(TAVELO_EXECUTABLE))
                                    .dir()
                                    .filePath(QStringLiteral("data/webengine/webrtc_shield.js")),
                                install.filePath(QStringLiteral("bin/data/webengine/webrtc_shield.js"))));
        }
        QProcess tavelo;
        tavelo.start(program, QStringList());
        QVERIFY(tavelo.waitForFinished(60000));
        QCOMPARE(tavelo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tavelo.exitCode(), 1);
        const QString errors = QString::fromUtf8(tavelo.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("data files are missing: webengine/theme_controller.js")),
                 qPrintable(errors));
        QCOMPARE(errors.contains(QStringLiteral("webrtc_shield.js")), !partial);
        QVERIFY2(errors.contains(QStringLiteral("Looked for the data folder in: ")
                                 + install.filePath(QStringLiteral("bin/data"))),
                 qPrintable(errors));
        QVERIFY(!errors.contains(QStringLiteral("terminate")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
