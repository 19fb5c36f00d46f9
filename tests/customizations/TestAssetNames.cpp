/*
 * Pins down three name functions with tables of input and result. sanitize turns arbitrary text
 * into a file name with the wanted extension, free_name avoids names already present in a folder,
 * and contained_path gives a path for a name that stays inside a folder and nothing for one that
 * leaves it. sanitize is tested on text alone, free_name against a real temporary folder, and
 * contained_path with a folder that is never created.
 */
#include "TestMain.h"

#include "customizations/AssetNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The customization store's name rules, as tables.
class TestAssetNames : public QObject
{
    Q_OBJECT

private slots:
    // Together the rows fix an order: keep what follows the last separator, trim blanks, replace
    // other characters with "_", use "custom" if nothing is left, then add the extension if it is
    // missing. Trimming has to come before replacing, or three blanks would give "___.js" and not
    // "custom.js".
    void sanitize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces") << "My Theme"
                                << "css"
                                << "My_Theme.css";
        // The extension is compared without regard to case, so no second one is added.
        QTest::newRow("upper-case extension kept") << "dark.CSS"
                                                   << "css"
                                                   << "dark.CSS";
        QTest::newRow("parent folder") << "../x.css"
                                       << "css"
                                       << "x.css";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "css"
                                       << "passwd.css";
        // Backslashes separate folders here as slashes do, whatever the platform.
        QTest::newRow("backslashes") << "..\\..\\evil.js"
                                     << "js"
                                     << "evil.js";
        QTest::newRow("trailing separator") << "folder/"
                                            << "css"
                                            << "custom.css";
        QTest::newRow("empty") << ""
                               << "css"
                               << "custom.css";
        QTest::newRow("blank") << "   "
                               << "js"
                               << "custom.js";
        // The dot is an allowed character and stays, with ".css" added behind it. The results
        // "..css" and "...css" are ordinary file names, not the folder's own or its parent's.
        QTest::newRow("dot") << "."
                             << "css"
                             << "..css";
        QTest::newRow("dot dot") << ".."
                                 << "css"
                                 << "...css";
        // The three underscores in a row stand for the blank, the ç and the ã; the o is kept.
        QTest::newRow("non-ASCII letters, one _ each") << "tema escuro ção"
                                                       << "css"
                                                       << "tema_escuro___o.css";
        // The emoji takes two UTF-16 units but gives a single "_", so characters are counted and
        // not QChars.
        QTest::newRow("outside the basic plane") << "a😀b"
                                                 << "css"
                                                 << "a_b.css";
        // Put together from pieces because a plain literal would end at the NUL.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.css") << "css"
                             << "a_b.css";
        QTest::newRow("script gets .js") << "tool"
                                         << "js"
                                         << "tool.js";
        // Another type's extension is treated as part of the name and is not replaced.
        QTest::newRow("css name for a script") << "tool.css"
                                               << "js"
                                               << "tool.css.js";
        QTest::newRow("allowed punctuation") << "a-b_c.d"
                                             << "css"
                                             << "a-b_c.d.css";
    }

    void sanitize()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, expected);
        QCOMPARE(AssetNames::sanitize(name, ext), expected);
    }

    // The number goes before the extension and counts up from 1 until the name is free.
    void freeName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << "a.css"
                              << "a.css";
        QTest::newRow("taken") << QStringList {QStringLiteral("a.css")} << "a.css"
                               << "a_1.css";
        QTest::newRow("taken twice") << QStringList {QStringLiteral("a.css"), QStringLiteral("a_1.css")}
                                     << "a.css"
                                     << "a_2.css";
        // The slash at the end tells freeName to make a folder. A folder blocks the name just as a
        // file does.
        QTest::newRow("taken by a folder") << QStringList {QStringLiteral("a.css/")} << "a.css"
                                           << "a_1.css";
        QTest::newRow("last dot splits") << QStringList {QStringLiteral("dark.user.css")} << "dark.user.css"
                                         << "dark.user_1.css";
        // A dot in first place does not start an extension, otherwise the result would be
        // "_1.hidden".
        QTest::newRow("leading dot is no extension") << QStringList {QStringLiteral(".hidden")} << ".hidden"
                                                     << ".hidden_1";
        QTest::newRow("no extension") << QStringList {QStringLiteral("notes")} << "notes"
                                      << "notes_1";
    }

    void freeName()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        for (const QString &entry : present) {
            if (entry.endsWith(u'/')) {
                QVERIFY(QDir(folder.path()).mkdir(entry.chopped(1)));
            } else {
                QFile file(folder.filePath(entry));
                // Opening for writing is enough to create the empty file; its contents do not
                // matter here.
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(AssetNames::free_name(folder.path(), name), expected);
    }

    void containment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain") << "a.css" << true;
        // A name is judged by where it ends up, so ".." is allowed as long as the path stays
        // inside.
        QTest::newRow("through a subfolder and back") << "sub/../a.css" << true;
        QTest::newRow("parent") << "../x.css" << false;
        QTest::newRow("two up") << "../../other.css" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // This resolves to a path that begins with the same letters as the folder, "css" and then
        // "2". A prefix check without the closing slash would accept it.
        QTest::newRow("sibling folder with the same prefix") << "../css2/a.css" << false;
        QTest::newRow("the folder itself") << "." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        // Cut off at the NUL this would be the harmless-looking "a", while the whole text climbs
        // out of the folder.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("/../../x") << false;
        // Unlike in sanitize, the backslash does not separate folders here, so this is one odd
        // file name inside the folder.
        QTest::newRow("backslash is a character here") << "..\\x.css" << true;
        QTest::newRow("non-ASCII") << "ção.css" << true;
    }

    void containment()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        QTemporaryDir root;
        // The folder is not created, so the answer cannot depend on its being there.
        const QString folder = root.filePath(QStringLiteral("css"));
        const auto path = AssetNames::contained_path(folder, name);
        QCOMPARE(bool(path), inside);
        // The slash matters: without it a path in css2 would pass as well.
        if (path)
            QVERIFY(path->startsWith(folder + u'/'));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestAssetNames)
#include "TestAssetNames.moc"
