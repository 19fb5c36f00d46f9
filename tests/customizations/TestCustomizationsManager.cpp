/*
 * Checks how the customization store names, switches, guards and orders its files, and what it
 * finally builds for injection, using real files and no network. Every test begins with default
 * settings and no customization folder, then adds files either through the manager or by writing
 * them directly. Direct writing goes around the manager's checks, which is how tests get content
 * it would refuse. Results are read back from returned errors, folder listings, settings and, for
 * the path tests, a snapshot of the whole tree.
 */
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "customizations/CssPreviewService.h"
#include "customizations/CustomizationsManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using CM = CustomizationsManager;

// The customization store on real files under the test's data folder, and
// the ordered entries and scripts built from it.
class TestCustomizationsManager : public QObject
{
    Q_OBJECT

private:
    // Asking for the assets folder also creates it, as foldersPerScope() checks, so put() can
    // write to the returned path right after init() has removed everything.
    static QString css(const QString &name, const QString &scope = CM::SCOPE_GLOBAL,
                       const QString &account = QString())
    {
        return CM::get_assets_dir(scope, CM::TYPE_CSS, account) + u'/' + name;
    }

    // Writes the bytes as given, replacing any earlier content. A failing QVERIFY leaves only this
    // helper; the calling test is marked as failed but runs on.
    static void put(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every file under the customization folder, with its contents.
    static QMap<QString, QByteArray> snapshot()
    {
        // A QMap is ordered by key, so two snapshots compare equal whatever order the iterator
        // visits the files in.
        QMap<QString, QByteArray> files;
        // One level above the global scope lies the folder shared by all scopes, so changes among
        // the account files are seen too.
        QDirIterator it(CM::scope_dir(CM::SCOPE_GLOBAL) + QStringLiteral("/.."), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                files.insert(QFileInfo(file).canonicalFilePath(), file.readAll());
        }
        return files;
    }

    // Keeps the order of the entries, since that order is what effectiveOrder() compares.
    static QStringList keys(const QList<CM::Entry> &entries)
    {
        QStringList list;
        for (const CM::Entry &entry : entries)
            list << entry.key;
        return list;
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        // Removes the parent of the global scope so that account folders go as well;
        // effectiveOrder() writes into one.
        QDir(CM::scope_dir(CM::SCOPE_GLOBAL) + QStringLiteral("/..")).removeRecursively();
    }

    void foldersPerScope()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/customizations");
        QCOMPARE(CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_CSS), base + QStringLiteral("/global/css"));
        QCOMPARE(CM::get_assets_dir(CM::SCOPE_ACCOUNT, CM::TYPE_JS, QStringLiteral("storage-whats")),
                 base + QStringLiteral("/accounts/storage-whats/js"));
        // Without an account, the account scope falls back to a folder named "default".
        QCOMPARE(CM::get_assets_dir(CM::SCOPE_ACCOUNT, CM::TYPE_CSS),
                 base + QStringLiteral("/accounts/default/css"));
        // Nothing in this test creates the folder explicitly, so it exists because its path was
        // asked for.
        QVERIFY(QFileInfo(base + QStringLiteral("/accounts/default/css")).isDir());
    }

    void importKeepsTheNameAndChecksTheType()
    {
        QTemporaryDir outside;
        put(outside.filePath(QStringLiteral("Theme.CSS")), "body{}");
        put(outside.filePath(QStringLiteral("notes.txt")), "hello");
        const CM::Result theme = CM::import_asset_file(outside.filePath(QStringLiteral("Theme.CSS")),
                                                       CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        QVERIFY(theme.ok());
        // The type check accepts the extension in capitals, and the stored name keeps its case.
        QCOMPARE(QFileInfo(theme.value).fileName(), QStringLiteral("Theme.CSS"));
        const CM::Result again = CM::import_asset_file(outside.filePath(QStringLiteral("Theme.CSS")),
                                                       CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        // A taken name is not overwritten. The number goes before the extension: Theme.CSS becomes
        // Theme_1.CSS.
        QCOMPARE(QFileInfo(again.value).fileName(), QStringLiteral("Theme_1.CSS"));
        const CM::Result notes = CM::import_asset_file(outside.filePath(QStringLiteral("notes.txt")),
                                                       CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        // This error is a full sentence with the file's name in it, unlike the short codes such as
        // file-not-found.
        QCOMPARE(notes.error, QStringLiteral("Invalid file type for css: notes.txt"));
    }

    void createTwiceGivesAFreeName()
    {
        // Create returns a full path, hence the QFileInfo. The given name gets an underscore for
        // its space and the extension of its type.
        QCOMPARE(QFileInfo(CM::create_asset_file(QStringLiteral("my theme"), QStringLiteral("a{}"),
                                                 CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                               .value)
                     .fileName(),
                 QStringLiteral("my_theme.css"));
        QCOMPARE(QFileInfo(CM::create_asset_file(QStringLiteral("my theme"), QStringLiteral("b{}"),
                                                 CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                               .value)
                     .fileName(),
                 QStringLiteral("my_theme_1.css"));
        QCOMPARE(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 (QStringList {QStringLiteral("my_theme.css"), QStringLiteral("my_theme_1.css")}));
    }

    void renameKeepsTheSwitch()
    {
        put(css(QStringLiteral("a.css")), "a{}");
        CM::set_asset_file_enabled(QStringLiteral("a.css"), false, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        // The new name has no extension and gets .css. Unlike create and import, rename returns
        // the bare file name.
        const CM::Result renamed = CM::rename_asset_file(QStringLiteral("a.css"), QStringLiteral("b"),
                                                         CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        QCOMPARE(renamed.value, QStringLiteral("b.css"));
        // The disabled state is stored by name, so a rename has to replace a.css by b.css in the
        // list; otherwise the style sheet would come back switched on.
        QCOMPARE(CM::get_disabled_files(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 QStringList {QStringLiteral("b.css")});
        QVERIFY(!QFile::exists(css(QStringLiteral("a.css"))));

        // Onto itself: nothing changes.
        const CM::Result same = CM::rename_asset_file(QStringLiteral("b.css"), QStringLiteral("b.css"),
                                                      CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        // The file must not count itself as a name already taken, or renaming b.css to b.css would
        // end in a numbered name.
        QCOMPARE(same.value, QStringLiteral("b.css"));
        QVERIFY(!CM::is_asset_file_enabled(QStringLiteral("b.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QCOMPARE(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 QStringList {QStringLiteral("b.css")});

        QCOMPARE(CM::rename_asset_file(QStringLiteral("gone.css"), QStringLiteral("x"), CM::SCOPE_GLOBAL,
                                       CM::TYPE_CSS)
                     .error,
                 QStringLiteral("file-not-found"));
    }

    void namesOutsideTheFolderChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("two up") << "../../other.css";
        // Points at the x.js written by the test, a file that really exists in the sibling folder.
        QTest::newRow("into the scripts") << "../js/x.js";
        QTest::newRow("absolute") << "/tmp/x.css";
        QTest::newRow("the folder") << ".";
        // A QString can carry a NUL in the middle, while a C string ends there, so such a name
        // could mean "a" to one layer and a longer path to another.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("/../../../x.css");
    }

    void namesOutsideTheFolderChangeNothing()
    {
        QFETCH(QString, name);
        put(css(QStringLiteral("a.css")), "a{}");
        put(CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_JS) + QStringLiteral("/x.js"), "x");
        put(CM::scope_dir(CM::SCOPE_GLOBAL) + QStringLiteral("/other.css"), "o");
        // Taken after the files are written and before the first call, so any difference at the
        // end comes from the calls under test.
        const QMap<QString, QByteArray> before = snapshot();
        QVERIFY(!CM::delete_asset_file(name, CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QCOMPARE(CM::read_asset_file_content(name, CM::SCOPE_GLOBAL, CM::TYPE_CSS).error,
                 QStringLiteral("invalid-file-name"));
        QCOMPARE(
            CM::write_asset_file_content(name, QStringLiteral("pwned"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).error,
            QStringLiteral("invalid-file-name"));
        QCOMPARE(CM::rename_asset_file(name, QStringLiteral("b"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).error,
                 QStringLiteral("invalid-file-name"));
        // A new name is reduced to a file name, so it cannot leave the folder.
        QCOMPARE(CM::rename_asset_file(QStringLiteral("a.css"), name, CM::SCOPE_GLOBAL, CM::TYPE_CSS).error,
                 QString());
        // What the new name is reduced to differs from row to row, so it is read from the folder
        // rather than spelled out. Exactly one file must be there.
        const QStringList names = CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        QCOMPARE(names.size(), 1);
        // Renaming back to a.css restores the starting state, which lets the last line compare
        // paths and contents of the whole tree.
        QVERIFY(
            CM::rename_asset_file(names.first(), QStringLiteral("a"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).ok());
        QCOMPARE(snapshot(), before);
    }

    void readAndWrite()
    {
        // The byte 0xff cannot occur in UTF-8, so reading yields one replacement character,
        // U+FFFD, in its place.
        put(css(QStringLiteral("a.css")), "a{}\xff");
        // Undecodable bytes are replaced, nothing is refused.
        QCOMPARE(CM::read_asset_file_content(QStringLiteral("a.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).value,
                 QStringLiteral("a{}") + QChar(0xfffd));
        QVERIFY(CM::write_asset_file_content(QStringLiteral("a.css"), QStringLiteral("b{} ção"),
                                             CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                    .ok());
        QCOMPARE(CM::read_asset_file_content(QStringLiteral("a.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).value,
                 QStringLiteral("b{} ção"));
        // Writing only replaces the content of an existing file; a new one has to go through
        // create or import.
        QCOMPARE(CM::write_asset_file_content(QStringLiteral("new.css"), QStringLiteral("x"),
                                              CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                     .error,
                 QStringLiteral("file-not-found"));
    }

    void userstylesForOtherSitesAreRefusedButKeptWhenPlacedByHand()
    {
        const QString other = QStringLiteral("@-moz-document domain(\"example.org\") { a { color: red; } }");
        QCOMPARE(CM::create_asset_file(QStringLiteral("o"), other, CM::SCOPE_GLOBAL, CM::TYPE_CSS).error,
                 QStringLiteral("invalid-userstyle-target"));
        // Written directly, because create has just refused this same text.
        put(css(QStringLiteral("hand.css")), other.toUtf8());
        // The file already holds a rule for the other site, yet saving is checked again and
        // refused. The added space makes the new text differ from the stored one.
        QCOMPARE(CM::write_asset_file_content(QStringLiteral("hand.css"), other + u' ', CM::SCOPE_GLOBAL,
                                              CM::TYPE_CSS)
                     .error,
                 QStringLiteral("invalid-userstyle-target"));
        QTemporaryDir outside;
        put(outside.filePath(QStringLiteral("o.css")), other.toUtf8());
        QCOMPARE(
            CM::import_asset_file(outside.filePath(QStringLiteral("o.css")), CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                .error,
            QStringLiteral("invalid-userstyle-target"));
        // None of the three refusals left a file behind, so only the one placed by hand is listed.
        QCOMPARE(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 QStringList {QStringLiteral("hand.css")});
        // Injected unchanged.
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        const QList<CM::Entry> entries = CM::build_effective_ordered_assets(CM::TYPE_CSS, QString());
        QCOMPARE(entries.size(), 1);
        // The wrapper for the other site stays around the rule. Blocks for whatsapp.com are
        // unwrapped instead, as userstyleEntriesHoldBothBodies() shows.
        QCOMPARE(entries.first().content, other);
    }

    void theDisabledListIsReadLeniently_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one text") << QVariant(QStringLiteral("x.css"))
                                  << QStringList {QStringLiteral("x.css")};
        // Reading keeps the stored order, b before a; sorting belongs to writing.
        QTest::newRow("list") << QVariant(QStringList {QStringLiteral("b.css"), QStringLiteral("a.css")})
                              << QStringList {QStringLiteral("b.css"), QStringLiteral("a.css")};
        QTest::newRow("empty text") << QVariant(QString()) << QStringList();
        QTest::newRow("number") << QVariant(3) << QStringList();
    }

    void theDisabledListIsReadLeniently()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, names);
        // Stores the raw value under its key instead of using the setter, which could not produce
        // a number or an unsorted list.
        SettingsManager::set(QStringLiteral("custom/global/css/disabled_files"), stored);
        QCOMPARE(CM::get_disabled_files(CM::SCOPE_GLOBAL, CM::TYPE_CSS), names);
    }

    void theDisabledListIsWrittenSortedAndDistinct()
    {
        // c.css is switched off twice but listed once, and b.css goes off and on again, which
        // leaves a.css and c.css. No such files exist here, so the switch works on names alone.
        for (const char *name : {"c.css", "a.css", "c.css", "b.css"})
            CM::set_asset_file_enabled(QLatin1String(name), false, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        CM::set_asset_file_enabled(QStringLiteral("b.css"), true, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        QCOMPARE(CM::get_disabled_files(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 (QStringList {QStringLiteral("a.css"), QStringLiteral("c.css")}));
    }

    void deleteTakesThePreviewAndReenablesTheName()
    {
        put(css(QStringLiteral("a.css")), "a{}");
        CM::set_asset_file_enabled(QStringLiteral("a.css"), false, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        QTemporaryDir outside;
        put(outside.filePath(QStringLiteral("shot.png")), "png");
        const auto image = CssPreviewService::set_css_preview_from_file(
            QStringLiteral("a.css"), outside.filePath(QStringLiteral("shot.png")), CM::SCOPE_GLOBAL);
        QVERIFY(image && QFile::exists(*image));
        QVERIFY(CM::delete_asset_file(QStringLiteral("a.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QVERIFY(!QFile::exists(*image));
        // If the name stayed in the list, a later style sheet called a.css would start out
        // disabled.
        QVERIFY(CM::get_disabled_files(CM::SCOPE_GLOBAL, CM::TYPE_CSS).isEmpty());
        // The file is already gone, so a second delete reports false.
        QVERIFY(!CM::delete_asset_file(QStringLiteral("a.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS));
    }

    void effectiveOrder_data()
    {
        QTest::addColumn<bool>("globalOn");
        QTest::addColumn<bool>("inherit");
        QTest::addColumn<bool>("accountOn");
        QTest::addColumn<QStringList>("expected");
        // Sorting ignores case: a.css comes before B.css, although by character code "B" (66)
        // would precede "a" (97).
        QTest::newRow("global only") << true << true << true
                                     << QStringList {QStringLiteral("global:file:a.css"),
                                                     QStringLiteral("global:file:B.css")};
        // The account has its switch on and a file of its own, but inheriting uses the global
        // entries alone, and those are off.
        QTest::newRow("inheriting ignores the account's own") << false << true << true << QStringList();
        QTest::newRow("account only")
            << false << false << true << QStringList {QStringLiteral("account-3:file:a.css")};
        // Global entries come first and the account's after them, so with equal specificity the
        // account's rules win in the cascade.
        QTest::newRow("both, account last")
            << true << false << true
            << QStringList {QStringLiteral("global:file:a.css"), QStringLiteral("global:file:B.css"),
                            QStringLiteral("account-3:file:a.css")};
        QTest::newRow("account switch off")
            << true << false << false
            << QStringList {QStringLiteral("global:file:a.css"), QStringLiteral("global:file:B.css")};
    }

    void effectiveOrder()
    {
        QFETCH(bool, globalOn);
        QFETCH(bool, inherit);
        QFETCH(bool, accountOn);
        QFETCH(QStringList, expected);
        // B.css is written before a.css, so the expected order cannot come from the order of
        // creation.
        put(css(QStringLiteral("B.css")), "b{}");
        put(css(QStringLiteral("a.css")), "a{}");
        // Three files must not appear in any row: this one holds only white space, off.css is
        // disabled, and notes.txt has the wrong extension.
        put(css(QStringLiteral("blank.css")), "  \n ");
        put(css(QStringLiteral("off.css")), "off{}");
        put(css(QStringLiteral("notes.txt")), "n{}");
        CM::set_asset_file_enabled(QStringLiteral("off.css"), false, CM::SCOPE_GLOBAL, CM::TYPE_CSS);
        // Has the same file name as a global style sheet. The scope in the key keeps them apart:
        // global:file:a.css and account-3:file:a.css.
        put(css(QStringLiteral("a.css"), CM::SCOPE_ACCOUNT, QStringLiteral("3")), "account{}");
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, globalOn);
        CM::set_inherit(QStringLiteral("3"), inherit);
        CM::set_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, accountOn, QStringLiteral("3"));
        const QList<CM::Entry> entries
            = CM::build_effective_ordered_assets(CM::TYPE_CSS, QStringLiteral("3"));
        QCOMPARE(keys(entries), expected);
        // Without an account, the global entries.
        QCOMPARE(CM::build_effective_ordered_assets(CM::TYPE_CSS, QString()).size(), globalOn ? 2 : 0);
    }

    void userstyleEntriesHoldBothBodies()
    {
        put(css(QStringLiteral("u.css")),
            "@-moz-document domain(\"whatsapp.com\") { a{} }\n@-moz-document domain(\"whatsapp.com\") { b{} "
            "}");
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, true);
        const QList<CM::Entry> entries = CM::build_effective_ordered_assets(CM::TYPE_CSS, QString());
        QCOMPARE(entries.size(), 1);
        // Both @-moz-document wrappers are removed and the bodies joined by an empty line, so the
        // two blocks become one entry.
        QCOMPARE(entries.first().content, QStringLiteral("a{}\n\nb{}"));
    }

    void entryIds()
    {
        const QString global = CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:a.css"));
        QVERIFY(
            QRegularExpression(QStringLiteral("^tavelo-custom-css-[0-9a-f]{12}$")).match(global).hasMatch());
        // The id depends only on type and key, so asking again gives the same one; the next line
        // checks that another scope's a.css gets a different one.
        QCOMPARE(CM::entry_id(CM::TYPE_CSS, QStringLiteral("global:file:a.css")), global);
        QVERIFY(CM::entry_id(CM::TYPE_CSS, QStringLiteral("account-3:file:a.css")) != global);
    }

    void scriptsCarryTheTextAsAnEscapedLiteral()
    {
        // Gathers text that is awkward inside a script: a closing tag, an escaped quote, the line
        // separator U+2028 and a letter outside ASCII.
        const QString text
            = QStringLiteral("a::after { content: \"</style><script>x()</script>\\\" \u2028 ç\"; }");
        const QString script = CM::css_injection_script({{QStringLiteral("global:file:a.css"), text}});
        // In an HTML page, "</script>" ends the script element even inside a string literal, so
        // the sequence "</" may not appear unescaped.
        QVERIFY(!script.contains(QStringLiteral("</")));
        // Older JavaScript engines treat U+2028 as a line end, which would break the string
        // literal holding the CSS.
        QVERIFY(!script.contains(QChar(0x2028)));
        for (const QChar c : script)
            QVERIFY2(c.unicode() < 0x80, "the script text is ASCII");
        QVERIFY(script.contains(QStringLiteral("data-tavelo-custom-css")));
        // Even with no entries the script carries its marker attribute.
        QVERIFY(CM::js_injection_script({}).contains(QStringLiteral("data-tavelo-custom-js")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCustomizationsManager)
#include "TestCustomizationsManager.moc"
