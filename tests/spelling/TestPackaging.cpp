#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "packaging/EnvironmentDetector.h"
#include "packaging/EnvironmentManager.h"
#include "spelling/DictionariesManager.h"
#include "spelling/PathManager.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

using Packaging = EnvironmentManager::Packaging;
Q_DECLARE_METATYPE(EnvironmentManager::Packaging)

class TestPackaging : public QObject
{
    Q_OBJECT

private:
    static QProcessEnvironment environment(const QStringList &pairs)
    {
        QProcessEnvironment env;
        for (const QString &pair : pairs)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        return env;
    }

private slots:
    void init() { SettingsManager::reset(); }

    void identify_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("program");
        QTest::addColumn<Packaging>("expected");
        QTest::newRow("AppImage over Flatpak")
            << QStringList {QStringLiteral("APPIMAGE=/tmp/T.AppImage"),
                            QStringLiteral("FLATPAK_ID=io.github.tavelo.tavelo")}
            << QStringLiteral("/usr/bin/tavelo") << Packaging::APPIMAGE;
        QTest::newRow("Flatpak") << QStringList {QStringLiteral("FLATPAK_ID=io.github.tavelo.tavelo")}
                                 << QStringLiteral("/app/bin/tavelo") << Packaging::FLATPAK;
        QTest::newRow("/usr/bin") << QStringList() << QStringLiteral("/usr/bin/tavelo") << Packaging::RPM;
        QTest::newRow("/usr/local/bin")
            << QStringList() << QStringLiteral("/usr/local/bin/tavelo") << Packaging::RPM;
        QTest::newRow("home folder") << QStringList() << QStringLiteral("/home/ana/src/tavelo/build/tavelo")
                                     << Packaging::UNOFFICIAL;
        QTest::newRow("look-alike") << QStringList() << QStringLiteral("/usr/binx/tavelo")
                                    << Packaging::UNOFFICIAL;
    }

    void identify()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, program);
        QFETCH(Packaging, expected);
        QCOMPARE(EnvironmentManager::identify_packaging(program, environment(variables)), expected);
    }

    void thisTestIsAnUnofficialBuild()
    {
        QCOMPARE(EnvironmentManager::identify_packaging(), Packaging::UNOFFICIAL);
        QVERIFY(EnvironmentManager::program_path().endsWith(QStringLiteral("/TestPackaging")));
        if (qEnvironmentVariableIsSet("TAVELO_PRINT_PROGRAM_PATH"))
            std::printf("program path: %s\n", qPrintable(EnvironmentManager::program_path()));
    }

    // As from a menu: the first argument is a bare name and the current
    // folder is anything at all.
    void aBareProgramNameDoesNotDependOnTheFolder()
    {
        QTemporaryDir elsewhere;
        QProcess child;
        child.setWorkingDirectory(elsewhere.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVELO_PRINT_PROGRAM_PATH"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec -a TestPackaging \"$0\" thisTestIsAnUnofficialBuild"),
                     QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(output.contains(
                     QStringLiteral("program path: %1\n").arg(QCoreApplication::applicationFilePath())),
                 qPrintable(output));
    }

    void defaultFolders()
    {
        const auto paths = PathManager::default_paths(
            environment({QStringLiteral("APPDIR=/tmp/.mount_TaveloX"),
                         QStringLiteral("QTWEBENGINE_DICTIONARIES_PATH=/app/dicts"),
                         QStringLiteral("LOCALAPPDATA=C:/Users/Ana/AppData/Local")}));
        QCOMPARE(paths.value(Packaging::APPIMAGE),
                 QStringLiteral("/tmp/.mount_TaveloX/qtwebengine_dictionaries"));
        QCOMPARE(paths.value(Packaging::FLATPAK), QStringLiteral("/app/dicts"));
        QCOMPARE(paths.value(Packaging::RPM), QStringLiteral("/usr/share/qt6/qtwebengine_dictionaries"));
        QCOMPARE(paths.value(Packaging::UNOFFICIAL),
                 QStringLiteral("/usr/share/qt6/qtwebengine_dictionaries"));
        QCOMPARE(paths.value(Packaging::WINDOWS),
                 QStringLiteral("C:/Users/Ana/AppData/Local/tavelo/dictionaries"));
        const auto bare = PathManager::default_paths(QProcessEnvironment());
        QCOMPARE(bare.value(Packaging::APPIMAGE), QStringLiteral("/qtwebengine_dictionaries"));
        QCOMPARE(bare.value(Packaging::FLATPAK), QString());
    }

    void anOverrideAndItsRestore()
    {
        StdoutCapture out;
        PathManager::set_custom_path(Packaging::FLATPAK, QStringLiteral("/my/dicts"));
        QCOMPARE(PathManager::get_paths(Packaging::FLATPAK)->first, QStringLiteral("/my/dicts"));
        QVERIFY(SettingsManager::contains(QStringLiteral("spellcheck/folder_Flatpak")));
        PathManager::restore_default_path(Packaging::FLATPAK);
        QVERIFY(!SettingsManager::contains(QStringLiteral("spellcheck/folder_Flatpak")));
        QCOMPARE(PathManager::get_paths(Packaging::FLATPAK)->first,
                 PathManager::get_paths(Packaging::FLATPAK)->second);
        QCOMPARE(out.text(),
                 QStringLiteral("Caminho customizado para Flatpak alterado para: /my/dicts\n"
                                "Restaura caminho customizado para Flatpak restaurado para o padrão.\n"));
    }

    void dictionariesOfAFolder()
    {
        QTemporaryDir folder;
        for (const char *name : {"en_US.bdic", "pt_BR.bdic", "notes.txt"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DictionariesManager::set_spell_folder(folder.path());
        QCOMPARE(DictionariesManager::get_path(), folder.path());
        QStringList names = DictionariesManager::list();
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("en_US"), QStringLiteral("pt_BR")}));
        QCOMPARE(DictionariesManager::restore_default_path(),
                 QStringLiteral("/usr/share/qt6/qtwebengine_dictionaries"));
    }

    void aMissingFolderListsNothing()
    {
        DictionariesManager::set_spell_folder(QStringLiteral("/nonexistent/dictionaries"));
        StdoutCapture out;
        QVERIFY(DictionariesManager::list().isEmpty());
        QCOMPARE(out.text(), QStringLiteral("Caminho de dicionários não encontrado ou inválido.\n"));
    }

    void buildInformationFallsBack_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("provider");
        QTest::newRow("nothing recorded")
            << QString() << QStringLiteral("Custom") << QStringLiteral("Unknown");
        QTest::newRow("blank") << QStringLiteral("  ") << QStringLiteral("Custom")
                               << QStringLiteral("Unknown");
        QTest::newRow("recorded") << QStringLiteral("Community") << QStringLiteral("Community")
                                  << QStringLiteral("Community");
    }

    void buildInformationFallsBack()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, channel);
        QFETCH(QString, provider);
        QCOMPARE(EnvironmentDetector::channel_or(recorded), channel);
        QCOMPARE(EnvironmentDetector::provider_or(recorded), provider);
        QCOMPARE(EnvironmentDetector::repository_or(recorded), provider);
    }

    void theChosenLanguages_data()
    {
        QTest::addColumn<QVariant>("oldValue");
        QTest::addColumn<QVariant>("list");
        QTest::addColumn<QStringList>("chosen");
        const QString pt = QStringLiteral("pt_BR");
        const QString de = QStringLiteral("de_DE");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << QStringList {QLocale::system().name()};
        QTest::newRow("an older version's one language") << QVariant(pt) << QVariant() << QStringList {pt};
        QTest::newRow("a list") << QVariant(pt) << QVariant(QStringList {de, pt}) << QStringList {de, pt};
        QTest::newRow("an emptied list") << QVariant(pt) << QVariant(QStringList()) << QStringList();
    }

    void theChosenLanguages()
    {
        QFETCH(QVariant, oldValue);
        QFETCH(QVariant, list);
        QFETCH(QStringList, chosen);
        SettingsManager::remove(QStringLiteral("system/spellCheckLanguage"));
        SettingsManager::remove(QStringLiteral("system/spellCheckLanguages"));
        if (oldValue.isValid())
            SettingsManager::set(QStringLiteral("system/spellCheckLanguage"), oldValue);
        if (list.isValid())
            SettingsManager::set(QStringLiteral("system/spellCheckLanguages"), list);
        // Read back from the file, as the next start does.
        QVERIFY(SettingsManager::flush());
        SettingsManager::drop_settings();
        QCOMPARE(DictionariesManager::get_current_dicts(), chosen);
        QCOMPARE(DictionariesManager::get_current_dict(), chosen.value(0));
    }

    void choosingLanguages()
    {
        QTemporaryDir folder;
        for (const char *name : {"en_US.bdic", "pt_BR.bdic", "de_DE.bdic"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DictionariesManager::set_spell_folder(folder.path());
        SettingsManager::remove(QStringLiteral("system/spellCheckLanguage"));
        SettingsManager::remove(QStringLiteral("system/spellCheckLanguages"));
        QSignalSpy changed(DictionariesManager::instance(), &DictionariesManager::changed);
        // The system's language (no dictionary here) only stood in.
        DictionariesManager::set_lang_chosen(QStringLiteral("pt_BR"), true);
        QCOMPARE(DictionariesManager::get_current_dicts(), QStringList {QStringLiteral("pt_BR")});
        DictionariesManager::set_lang_chosen(QStringLiteral("de_DE"), true);
        DictionariesManager::set_lang_chosen(QStringLiteral("de_DE"), true);
        QCOMPARE(DictionariesManager::get_current_dicts(),
                 (QStringList {QStringLiteral("pt_BR"), QStringLiteral("de_DE")}));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckLanguage")).toString(),
                 QStringLiteral("pt_BR"));
        DictionariesManager::set_lang_chosen(QStringLiteral("pt_BR"), false);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckLanguage")).toString(),
                 QStringLiteral("de_DE"));
        // None left: an older version falls back to the system's language.
        DictionariesManager::set_lang_chosen(QStringLiteral("de_DE"), false);
        QVERIFY(DictionariesManager::get_current_dicts().isEmpty());
        QVERIFY(!SettingsManager::contains(QStringLiteral("system/spellCheckLanguage")));
        DictionariesManager::set_lang(QStringLiteral("en_US"));
        QCOMPARE(DictionariesManager::get_current_dicts(), QStringList {QStringLiteral("en_US")});
        QCOMPARE(changed.count(), 6);
        DictionariesManager::restore_default_path();
    }
};

TAVELO_TEST_GUILESS_MAIN(TestPackaging)
#include "TestPackaging.moc"
