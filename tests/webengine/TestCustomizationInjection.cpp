#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "customizations/CustomizationsManager.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "webengine/WebView.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <memory>

using namespace WebEngineTest;
using CM = CustomizationsManager;

// The user's style sheets and scripts in a real page of the fake client,
// read back from the document after each load.
class TestCustomizationInjection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebView> m_view;
    QString m_account;

    // The account is needed for SCOPE_ACCOUNT alone. A failed QVERIFY here marks the test as
    // failed but returns from this helper, not from the test that called it.
    static void put(const QString &scope, const QString &type, const QString &name, const QString &text,
                    const QString &account = QString())
    {
        // No folder is made here, so get_assets_dir() has to name one that exists, even right
        // after init() removed the whole tree.
        QFile file(CM::get_assets_dir(scope, type, account) + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope: the text is on disk
        // before the caller loads the page.
        file.write(text.toUtf8());
    }

    void reload(WebView *view = nullptr)
    {
        view = view ? view : m_view.get();
        // The spy listens before the load starts, so that a quick finish is not missed. It tells
        // that the load ended; waitForClient() then tells that the client is really there.
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->load_page();
        QVERIFY(loaded.wait(20000));
        QVERIFY(waitForClient(view->page()));
    }

    // id and text of every marked element of this kind, in document order.
    QList<QPair<QString, QString>> installed(const QString &element, const QString &marker,
                                             WebView *view = nullptr)
    {
        // The page answers with one JSON string, which brings line breaks, quotes and closing tags
        // back unchanged. For styles() the selector becomes style[data-tavelo-custom-css].
        const QString json
            = js((view ? view : m_view.get())->page(),
                 QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('%1[%2]'))"
                                ".map(function (e) { return [e.id, e.textContent]; }))")
                     .arg(element, marker))
                  .toString();
        // An answer that is no JSON array gives an empty list, so a polling caller just asks
        // again.
        QList<QPair<QString, QString>> list;
        for (const QJsonValue &item : QJsonDocument::fromJson(json.toUtf8()).array())
            list.append({item.toArray().at(0).toString(), item.toArray().at(1).toString()});
        return list;
    }
    // A script that leaves its name in the document, after those that ran before it.
    static QString mark(const QString &name)
    {
        // Appending shows order and repeats alike: "global" and then account 7 leave
        // "[global][7]", and a script run twice would show its name twice.
        return QStringLiteral("document.documentElement.dataset.marks = "
                              "(document.documentElement.dataset.marks || '') + '[%1]';")
            .arg(name);
    }
    QList<QPair<QString, QString>> styles(WebView *view = nullptr)
    {
        return installed(QStringLiteral("style"), QStringLiteral("data-tavelo-custom-css"), view);
    }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        // The account's id is what put() and the scope switches are given later, so it is kept
        // beside the view.
        const UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        m_account = user->id();
        m_view = std::make_unique<WebView>(user, 1);
        m_view->resize(800, 600);
        m_view->show();
        QVERIFY(waitForClient(m_view->page()));
    }

    void cleanupTestCase()
    {
        m_view->shutdown();
        m_view.reset();
    }

    void init()
    {
        // Switches left by an earlier test would change what the next one injects. Settings
        // outside "custom/" stay as they are.
        for (const QString &key : SettingsManager::all_keys()) {
            if (key.startsWith(QStringLiteral("custom/")))
                SettingsManager::remove(key);
        }
        // Cleaned first: once "global" is gone, a path through "global/.."
        // leads nowhere, and the accounts' folders would stay.
        QDir(QDir::cleanPath(CM::scope_dir(CM::SCOPE_GLOBAL) + QStringLiteral("/.."))).removeRecursively();
    }

    void aStyleSheetColoursThePage()
    {
        const QString paint = QStringLiteral(
            "html, body, body * { background: rgb(12, 34, 250) !important; }\n/* </style> */");
        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("paint.css"), paint);
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        reload();
        QTRY_COMPARE(styles().size(), 1);
        QCOMPARE(styles().first().first, CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:paint.css")));
        // The text arrives as written, closing tag and all.
        QCOMPARE(styles().first().second, paint);
        QTRY_COMPARE(m_view->grab().toImage().pixelColor(400, 300), QColor(12, 34, 250));
    }

    void aScriptRunsInThePage()
    {
        // The doubled back-slash leaves the escape for the script engine to resolve, so the
        // attribute holds the real U+2028 character. The closing tag would end an inline script
        // early if the text went through the HTML parser.
        put(CM::SCOPE_GLOBAL, CM::TYPE_JS, QStringLiteral("mark.js"),
            QStringLiteral("document.documentElement.setAttribute('data-marked', 'yes \\u2028 </script>');"));
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_JS, true);
        reload();
        QTRY_COMPARE(
            js(m_view->page(), QStringLiteral("document.documentElement.getAttribute('data-marked')")),
            QVariant(QStringLiteral("yes \u2028 </script>")));
        QCOMPARE(installed(QStringLiteral("script"), QStringLiteral("data-tavelo-custom-js")).size(), 1);
    }

    void theSameNameInTwoScopes()
    {
        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("a.css"), QStringLiteral("a { color: red; }"));
        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("blank.css"), QStringLiteral(" \n\t "));
        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("off.css"), QStringLiteral("b { color: red; }"));
        CM::set_asset_file_enabled(QStringLiteral("off.css"), false, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        put(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, QStringLiteral("a.css"), QStringLiteral("a { color: blue; }"),
            m_account);
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, true, m_account);
        CM::set_inherit(m_account, false);
        reload();
        QTRY_COMPARE(styles().size(), 2);
        const auto list = styles();
        QCOMPARE(list.at(0).first, CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:a.css")));
        QCOMPARE(list.at(1).first,
                 CM::entry_id(CM::TYPE_CSS,
                              QStringLiteral("account-") + m_account + QStringLiteral(":file:a.css")));
        QCOMPARE(list.at(1).second, QStringLiteral("a { color: blue; }"));

        // Running it again in the same document replaces, never adds.
        m_view->apply_custom_css();
        m_view->apply_custom_css();
        QCOMPARE(js(m_view->page(),
                    QStringLiteral("document.querySelectorAll('style[data-tavelo-custom-css]').length")),
                 QVariant(2));
        // An empty list takes the installed ones away.
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, false);
        CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, false, m_account);
        m_view->apply_custom_css();
        QTRY_COMPARE(styles().size(), 0);
    }

    // Two accounts, each with a style sheet and a script of the same names
    // but its own text, and a global one of each: every page gets the global
    // ones and its own account's, never the other's.
    void eachAccountGetsItsOwn()
    {
        const UserPtr second = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        auto other = std::make_unique<WebView>(second, 2);
        const auto close = qScopeGuard([&other] { other->shutdown(); });
        other->resize(800, 600);
        other->show();
        QVERIFY(waitForClient(other->page()));

        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("all.css"), QStringLiteral("i { color: red; }"));
        put(CM::SCOPE_GLOBAL, CM::TYPE_JS, QStringLiteral("all.js"), mark(QStringLiteral("global")));
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_JS, true);
        const QList<std::pair<WebView *, QString>> accounts
            = {{m_view.get(), m_account}, {other.get(), second->id()}};
        for (const auto &[view, account] : accounts) {
            put(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, QStringLiteral("own.css"),
                QStringLiteral("b { content: '%1'; }").arg(account), account);
            put(CM::SCOPE_ACCOUNT, CM::TYPE_JS, QStringLiteral("own.js"), mark(account), account);
            CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, true, account);
            CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_JS, true, account);
            CM::set_inherit(account, false);
        }
        for (const auto &[view, account] : accounts) {
            reload(view);
            const QString own = QStringLiteral("account-") + account + QStringLiteral(":file:own.css");
            const QList<QPair<QString, QString>> expected
                = {{CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:all.css")),
                    QStringLiteral("i { color: red; }")},
                   {CM::entry_id(CM::TYPE_CSS, own), QStringLiteral("b { content: '%1'; }").arg(account)}};
            QTRY_COMPARE(styles(view), expected);
            QTRY_COMPARE(
                js(view->page(), QStringLiteral("document.documentElement.dataset.marks")).toString(),
                QStringLiteral("[global][%1]").arg(account));
            QCOMPARE(
                installed(QStringLiteral("script"), QStringLiteral("data-tavelo-custom-js"), view).size(), 2);
        }
    }

    void anInheritingAccountGetsTheGlobalOnes()
    {
        put(CM::SCOPE_GLOBAL, CM::TYPE_CSS, QStringLiteral("g.css"), QStringLiteral("g { color: red; }"));
        put(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, QStringLiteral("own.css"), QStringLiteral("o { color: red; }"),
            m_account);
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, true, m_account);
        reload();
        QTRY_COMPARE(styles().size(), 1);
        QCOMPARE(styles().first().first, CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:g.css")));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestCustomizationInjection)
#include "TestCustomizationInjection.moc"
