#include "WebEngineTest.h"

#include "models/User.h"
#include "resources/UserIcon.h"
#include "spelling/DictionariesManager.h"
#include "webengine/WebView.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// Spell checking in the real page with two tiny dictionaries (an English and
// a Portuguese one, each knowing a few words of its own): a word is taken as
// written right when any chosen language knows it, and the menu offers the
// corrections of every chosen language.
class TestSpellChecking : public QObject
{
    Q_OBJECT

private:
    struct Answer
    {
        QString misspelled;
        QStringList offered;
    };

    static QPoint wordCentre(WebView *view, const QString &word)
    {
        const QVariantList centre
            = js(view->page(),
                 QStringLiteral("(function () { var box = document.getElementById('draft');"
                                " var text = box.firstChild; var at = text.data.indexOf('%1');"
                                " var range = document.createRange(); range.setStart(text, at);"
                                " range.setEnd(text, at + %2); var r = range.getBoundingClientRect();"
                                " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                     .arg(word)
                     .arg(word.size()))
                  .toList();
        return centre.size() == 2 ? QPoint(centre.at(0).toInt(), centre.at(1).toInt()) : QPoint();
    }

    // A right click on the word, as a person asks for corrections: what the
    // engine took as misspelled and the menu's entries above its first
    // separator (the corrections).
    static Answer askAbout(WebView *view, const QString &word)
    {
        Answer answer;
        const QPoint point = wordCentre(view, word);
        if (point.isNull())
            return answer;
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, point);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = view->findChild<QMenu *>()) && menu->isVisible(); }))
            return answer;
        if (QWebEngineContextMenuRequest *request = view->lastContextMenuRequest())
            answer.misspelled = request->misspelledWord();
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                break;
            answer.offered << action->text();
        }
        menu->close();
        // Gone now, not at the next turn of the loop: the next click looks
        // for a new menu.
        delete menu;
        return answer;
    }

private slots:
    void initTestCase()
    {
        // The engine reads its dictionaries folder once, at its first
        // profile: the fixtures go there before.
        const QDir folder(qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"));
        QVERIFY(folder.exists());
        for (const char *name : {"en_US.bdic", "pt_BR.bdic"}) {
            const QString target = folder.filePath(QLatin1String(name));
            QFile::remove(target);
            QVERIFY(QFile::copy(QStringLiteral(TAVELO_FIXTURES_DIR "/dictionaries/") + QLatin1String(name),
                                target));
        }
        DictionariesManager::set_spell_folder(folder.path());
        startFakeClient(this);
    }

    void everyChosenLanguageChecks_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("englishKnown");
        QTest::addColumn<bool>("portugueseKnown");
        const QString en = QStringLiteral("en_US");
        const QString pt = QStringLiteral("pt_BR");
        QTest::newRow("English") << QStringList {en} << true << false;
        QTest::newRow("Portuguese") << QStringList {pt} << false << true;
        QTest::newRow("both") << QStringList {en, pt} << true << true;
    }

    void everyChosenLanguageChecks()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, englishKnown);
        QFETCH(bool, portugueseKnown);
        DictionariesManager::set_enabled(true);
        DictionariesManager::set_langs(languages);
        // A fresh account each time: its profile starts with the choice.
        const UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        QVERIFY(user);
        auto view = std::make_unique<WebView>(user, 1);
        view->resize(800, 500);
        view->show();
        QVERIFY(waitForClient(view->page()));
        QCOMPARE(view->profile->spellCheckLanguages(), languages);
        js(view->page(),
           QStringLiteral("(function () { var box = document.createElement('div');"
                          " box.id = 'draft'; box.contentEditable = 'true';"
                          " box.spellcheck = true; box.style.fontSize = '28px';"
                          " box.textContent = 'xqzt aple banan apple banana';"
                          " document.body.prepend(box); box.focus(); })()"));
        // Checking runs on its own time; a word no language knows is the
        // barrier that says this text has been checked.
        QTRY_COMPARE_WITH_TIMEOUT(askAbout(view.get(), QStringLiteral("xqzt")).misspelled,
                                  QStringLiteral("xqzt"), 20000);

        QCOMPARE(askAbout(view.get(), QStringLiteral("apple")).misspelled.isEmpty(), englishKnown);
        QCOMPARE(askAbout(view.get(), QStringLiteral("banana")).misspelled.isEmpty(), portugueseKnown);
        // The corrections come from each chosen dictionary.
        const Answer english = askAbout(view.get(), QStringLiteral("aple"));
        QCOMPARE(english.misspelled, QStringLiteral("aple"));
        QCOMPARE(english.offered.contains(QStringLiteral("apple")), englishKnown);
        const Answer portuguese = askAbout(view.get(), QStringLiteral("banan"));
        QCOMPARE(portuguese.misspelled, QStringLiteral("banan"));
        QCOMPARE(portuguese.offered.contains(QStringLiteral("banana")), portugueseKnown);
        view->shutdown();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestSpellChecking)
#include "TestSpellChecking.moc"
