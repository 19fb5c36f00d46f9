/*
 * Checks how the interface language is chosen from the environment, how a catalogue is found and
 * read, and what the main window then shows. Candidates and lookup are tested with values passed
 * in as arguments, while the later tests change the real process environment through speak() and
 * then call TranslationManager::apply(). Both the environment and the applied language belong to
 * the whole process, so cleanup() resets them after each test. The tests need a compiled pt_BR
 * catalogue in the locale folder.
 */
#include "StdoutCapture.h"
#include "WebEngineTest.h"

#include "app/GettextTranslator.h"
#include "app/TranslationManager.h"
#include "core/Constants.h"
#include "gui/accounts/Browser.h"
#include "gui/window/MainWindow.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <memory>

class TestTranslationManager : public QObject
{
    Q_OBJECT

private:
    // speak() clears all four before it sets any, so a value inherited from the shell that starts
    // the tests can't decide a result.
    static constexpr const char *LANGUAGE_VARIABLES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    static QStringList menuTitles(MainWindow &window)
    {
        QStringList titles;
        for (QAction *action : window.menuBar()->actions())
            titles << action->text();
        return titles;
    }

    static QString compiledCatalogue(const QString &language)
    {
        return QDir(TranslationManager::_locale_dir())
            .filePath(QStringLiteral("%1/LC_MESSAGES/tavelo.mo").arg(language));
    }

    static void speak(const QStringList &pairs)
    {
        for (const char *name : LANGUAGE_VARIABLES)
            qunsetenv(name);
        for (const QString &pair : pairs)
            qputenv(pair.section(u'=', 0, 0).toUtf8().constData(), pair.section(u'=', 1).toUtf8());
    }

private slots:
    // Qt Test calls this after each test function, also a failed one, so a Portuguese interface
    // does not carry over into the next. The variables go first because apply() chooses by them.
    void cleanup()
    {
        speak({});
        TranslationManager::apply();
    }

    void candidates_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("LANGUAGE list, then LANG, then the system locale")
            << QStringList {QStringLiteral("LANGUAGE=fr:de"), QStringLiteral("LANG=pt_BR.UTF-8")}
            << QStringList {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("pt_BR"),
                            QStringLiteral("en_US")};
        QTest::newRow("charset and modifier are cut")
            << QStringList {QStringLiteral("LC_ALL=sr_RS.UTF-8@latin")}
            << QStringList {QStringLiteral("sr_RS"), QStringLiteral("en_US")};
        QTest::newRow("modifier without charset")
            << QStringList {QStringLiteral("LC_MESSAGES=ca_ES@valencia")}
            << QStringList {QStringLiteral("ca_ES"), QStringLiteral("en_US")};
        // Names come in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, whatever the order of the
        // pairs. Here that gives de_DE (its blank neighbours dropped), it_IT (trimmed) and en_US;
        // de_DE from LANG and the system's en_US are repeats and add nothing.
        QTest::newRow("order of the variables, repeats and blanks")
            << QStringList {QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_MESSAGES=en_US"),
                            QStringLiteral("LC_ALL= it_IT "), QStringLiteral("LANGUAGE=::de_DE:")}
            << QStringList {QStringLiteral("de_DE"), QStringLiteral("it_IT"), QStringLiteral("en_US")};
        QTest::newRow("nothing set") << QStringList() << QStringList {QStringLiteral("en_US")};
    }

    void candidates()
    {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, expected);
        // Starts empty and takes nothing from the process, and the system locale is a fixed
        // argument below, so the result does not depend on the machine.
        QProcessEnvironment environment;
        for (const QString &pair : variables)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QCOMPARE(TranslationManager::candidates(environment, QStringLiteral("en_US")), expected);
    }

    void lookupWidensToTheLanguage()
    {
        QTemporaryDir folder;
        const auto place = [&folder](const QString &language) {
            // QFile::copy() does not create folders, so the path has to exist first. The text in
            // each copy is Portuguese whatever its folder is called, since only paths are
            // compared.
            QDir(folder.path()).mkpath(language + QStringLiteral("/LC_MESSAGES"));
            QFile::copy(compiledCatalogue(QStringLiteral("pt_BR")),
                        folder.filePath(language + QStringLiteral("/LC_MESSAGES/tavelo.mo")));
        };
        place(QStringLiteral("pt"));
        place(QStringLiteral("de"));
        const QString pt = folder.filePath(QStringLiteral("pt/LC_MESSAGES/tavelo.mo"));
        const QString de = folder.filePath(QStringLiteral("de/LC_MESSAGES/tavelo.mo"));
        QCOMPARE(TranslationManager::find_catalogue({QStringLiteral("pt_BR")}, folder.path()), pt);
        // Each candidate is widened before the next is tried: fr has no catalogue, de_AT widens to
        // de, and that wins although pt further on matches exactly.
        QCOMPARE(TranslationManager::find_catalogue(
                     {QStringLiteral("fr"), QStringLiteral("de_AT"), QStringLiteral("pt")}, folder.path()),
                 de);
        QCOMPARE(TranslationManager::find_catalogue({QStringLiteral("fr_FR")}, folder.path()), QString());
        QCOMPARE(TranslationManager::find_catalogue({}, folder.path()), QString());
        QCOMPARE(TranslationManager::find_catalogue({QStringLiteral("pt_BR")},
                                                    folder.filePath(QStringLiteral("none"))),
                 QString());
    }

    void catalogueIsRead()
    {
        GettextTranslator translator;
        QVERIFY(translator.loadCatalogue(compiledCatalogue(QStringLiteral("pt_BR"))));
        QCOMPARE(translator.translate("MainWindow", "Settings"), QStringLiteral("Configurações"));
        QCOMPARE(translator.translate("AlertManager",
                                      "Limit of {} users reached.\nIt is not possible to create more users!"),
                 QStringLiteral("Limite de {} usuários atingido.\nNão é possível criar mais usuários!"));
        // Untranslated texts stay as they are: the toolkit falls back to the source.
        QCOMPARE(translator.translate("MainWindow", "Ctrl+Q"), QString());
        QCOMPARE(translator.translate("MainWindow", "Not a text of the program"), QString());

        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("broken.mo")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // These 32 bytes make a file that can be opened but must be refused for its content. It is
        // closed before loading so that buffered bytes reach the disk.
        broken.write(QByteArray::fromHex("de120495") + QByteArray(4, '\0') + QByteArray::fromHex("ffffff7f")
                     + QByteArray(20, '\0'));
        broken.close();
        QVERIFY(!translator.loadCatalogue(broken.fileName()));
        // The same translator held the Portuguese catalogue until now, so a failed load must also
        // drop the earlier texts.
        QVERIFY(translator.isEmpty());
        QVERIFY(!translator.loadCatalogue(folder.filePath(QStringLiteral("missing.mo"))));
    }

    void mainWindowInPortuguese()
    {
        speak({QStringLiteral("LANG=pt_BR.UTF-8")});
        TranslationManager::apply();
        QCOMPARE(TranslationManager::language(), QStringLiteral("pt_BR"));
        // Asks the application, not a translator object, so it holds only if apply() has installed
        // the catalogue there.
        QCOMPARE(QCoreApplication::translate("Browser", "New account"), QStringLiteral("Nova conta"));
        MainWindow window;
        // The extra parentheses keep the commas of the list from being taken as separate macro
        // arguments.
        QCOMPARE(
            menuTitles(window),
            (QStringList {QStringLiteral("Arquivo"), QStringLiteral("Exibir"), QStringLiteral("Conversa"),
                          QStringLiteral("Usuários"), QStringLiteral("Ajuda")}));
        window.browser->shutdown();
    }

    void portugueseWidensFromAnotherTerritory()
    {
        // No pt_PT catalogue: pt_PT widens to pt, which is not there either,
        // and the next candidate wins.
        speak({QStringLiteral("LANGUAGE=pt_PT:pt_BR")});
        TranslationManager::apply();
        QCOMPARE(TranslationManager::language(), QStringLiteral("pt_BR"));
    }

    void noCatalogueMeansEnglishSilently()
    {
        speak({QStringLiteral("LANG=xx_YY.UTF-8"), QStringLiteral("LANGUAGE=zz")});
        // Capturing starts before apply(), so a message about the missing catalogue would be seen.
        StdoutCapture out;
        TranslationManager::apply();
        QCOMPARE(out.text(), QString());
        QCOMPARE(TranslationManager::language(), QString());
        MainWindow window;
        QCOMPARE(menuTitles(window).first(), QStringLiteral("File"));
        window.browser->shutdown();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestTranslationManager)
#include "TestTranslationManager.moc"
