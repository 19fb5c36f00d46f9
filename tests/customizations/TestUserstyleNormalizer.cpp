#include "TestMain.h"

#include "customizations/CustomizationsManager.h"
#include "customizations/UserstyleNormalizer.h"

// Userstyles keep only their rules for the messaging service.
class TestUserstyleNormalizer : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain style sheet") << "body { color: red; }" << true << "body { color: red; }";
        QTest::newRow("two blocks for the service, one for another site")
            << "@-moz-document domain(\"web.whatsapp.com\") {\n  a { color: red; }\n}\n"
               "@-moz-document domain(\"example.org\") { b { color: blue; } }\n"
               "@-moz-document url-prefix(\"https://web.WhatsApp.com/\") { c { color: green; } }"
            << true << "a { color: red; }\n\nc { color: green; }";
        QTest::newRow("other sites only") << "@-moz-document domain(\"example.org\") { b { x: y; } }" << false
                                          << "@-moz-document domain(\"example.org\") { b { x: y; } }";
        QTest::newRow("rules outside any block are dropped")
            << "@import url(x.css);\nbody{}\n@-moz-document domain(\"whatsapp.com\") { a{} }" << true
            << "a{}";
        QTest::newRow("nested blocks stay inside their parent")
            << "@-moz-document domain(\"whatsapp.com\") { a{} @-moz-document domain(\"x.org\") { b{} } }"
            << true << "a{} @-moz-document domain(\"x.org\") { b{} }";
        QTest::newRow("unbalanced: the unclosed block is dropped")
            << "@-moz-document domain(\"whatsapp.com\") { a{} }\n@-moz-document domain(\"whatsapp.com\") { b{"
            << true << "a{}";
        QTest::newRow("unbalanced only") << "@-moz-document domain(\"whatsapp.com\") { a{" << false
                                         << "@-moz-document domain(\"whatsapp.com\") { a{";
        QTest::newRow("no opening brace") << "@-moz-document domain(\"whatsapp.com\")" << false
                                          << "@-moz-document domain(\"whatsapp.com\")";
        QTest::newRow("braces in comments count")
            << "@-moz-document domain(\"whatsapp.com\") { /* } */ a{} }\nb{}" << true << "/*";
        QTest::newRow("an empty body for the service")
            << "@-moz-document domain(\"whatsapp.com\") {   }" << true << "";
        QTest::newRow("marker in another case is not one")
            << "@-MOZ-DOCUMENT domain(\"x.org\") { a{} }" << true
            << "@-MOZ-DOCUMENT domain(\"x.org\") { a{} }";
    }

    void normalize()
    {
        QFETCH(QString, css);
        QFETCH(bool, accepted);
        QFETCH(QString, normalized);
        bool ok = false;
        QCOMPARE(UserstyleNormalizer::normalize(css, &ok), normalized);
        QCOMPARE(ok, accepted);

        const CustomizationsManager::Result strict = CustomizationsManager::_normalize_css(css, true);
        QCOMPARE(strict.error, accepted ? QString() : QStringLiteral("invalid-userstyle-target"));
        // The lenient form never refuses: it keeps such a text as it is.
        const CustomizationsManager::Result lenient = CustomizationsManager::_normalize_css(css, false);
        QVERIFY(lenient.ok());
        QCOMPARE(lenient.value, normalized);
    }
};

TAVELO_TEST_GUILESS_MAIN(TestUserstyleNormalizer)
#include "TestUserstyleNormalizer.moc"
