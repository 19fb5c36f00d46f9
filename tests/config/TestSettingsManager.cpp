/*
 * Exercises the settings store with values set in process and with values read from an ini file,
 * where booleans and numbers come back as text. The tests share one static store, which init
 * empties before each test and each data row. In these tests reset also removes the file, while
 * drop_settings leaves it in place, so that the next access reads it again as a new start would.
 * Later tests follow a change outwards: to the watchers of SettingsChanges, and to WriteFailures
 * when a small file system refuses the write.
 */
#include "SmallFileSystem.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/SettingsChanges.h"
#include "config/SettingsManager.h"
#include "config/WriteFailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>
#include <memory>

class TestSettingsManager : public QObject
{
    Q_OBJECT

private:
    // Writes the settings file by hand, as an earlier run would have left it,
    // and makes the store read it afresh.
    static void writeFile(const QByteArray &contents)
    {
        // The store is asked for its path, so nothing here has to know where the file lives.
        SettingsManager::reset();
        const QString fileName = SettingsManager::_get_settings()->fileName();
        // Asking for the path brought the store to life again. It is reset once more before the
        // file is written, because a reset afterwards would remove the file.
        SettingsManager::reset();
        // QFile creates files but no folders, so the folder has to be there first.
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and its buffer written out, when it goes out of scope here. The
        // contents are on disk before the caller's first read.
        file.write(contents);
    }

    static QByteArray readFile(const QString &fileName) { return TestSupport::fileContents(fileName); }

    // Makes the small file system refuse writes, as the row asks.
    static bool refuse(SmallFileSystem &disk, bool readOnly)
    {
        // The two ways fail with different system errors, which the rows of
        // aRefusedWriteKeepsTheFileAndTheChanges spell out.
        return readOnly ? disk.setReadOnly(true) : disk.fill();
    }

    // Undoes refuse and needs the same flag: making room does not lift a read-only state, nor the
    // other way round.
    static bool accept(SmallFileSystem &disk, bool readOnly)
    {
        return readOnly ? disk.setReadOnly(false) : disk.makeRoom();
    }

private slots:
    // Also runs between data rows. The "a new key" row, for one, counts on system/menubar being
    // absent.
    void init() { SettingsManager::reset(); }

    void fileLivesInTheConfigFolder()
    {
        // The run needs XDG_CONFIG_HOME to be set. Without it the text is empty and the expected
        // path would start at the root folder.
        const QString expected
            = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
        QCOMPARE(SettingsManager::_get_settings()->fileName(), expected);
    }

    void absentKeysGiveTheDefault()
    {
        QCOMPARE(SettingsManager::get(QStringLiteral("system/csr"), false), QVariant(false));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/download_path"), QString()).toString(),
                 QString());
        QCOMPARE(SettingsManager::get(QStringLiteral("users/size"), 5), QVariant(5));
        // With no default given, an absent key yields an invalid QVariant, so a caller can tell it
        // from a stored value.
        QVERIFY(!SettingsManager::get(QStringLiteral("nothing/here")).isValid());
    }

    // The type of the stored value decides. Text is true when it reads "true" in upper, lower or
    // mixed case, a number when it is not zero, a list or map when it has entries.
    void booleanRuleInProcess_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("bool true") << QVariant(true) << true;
        QTest::newRow("bool false") << QVariant(false) << false;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("text True") << QVariant(QStringLiteral("True")) << true;
        QTest::newRow("text TRUE") << QVariant(QStringLiteral("TRUE")) << true;
        // QVariant's own toBool would take "1" and "yes" for true. The store's rule does not, so
        // the two cannot be swapped.
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("empty text") << QVariant(QString()) << false;
        QTest::newRow("number 2") << QVariant(2) << true;
        QTest::newRow("number 0") << QVariant(0) << false;
        QTest::newRow("list") << QVariant(QStringList {QStringLiteral("a")}) << true;
        QTest::newRow("empty list") << QVariant(QStringList()) << false;
        QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), 1}}) << true;
    }

    void booleanRuleInProcess()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        SettingsManager::set(QStringLiteral("test/flag"), stored);
        // A bool default is what asks for the boolean rule, but it must not leak into the result.
        // With both defaults tried, a stored value that was ignored would fail one of the two
        // rounds.
        for (const bool fallback : {false, true}) {
            const QVariant value = SettingsManager::get(QStringLiteral("test/flag"), fallback);
            // Checked separately because toBool below would also convert text, hiding a value that
            // was handed back as it was stored.
            QCOMPARE(value.typeId(), QMetaType::Bool);
            QCOMPARE(value.toBool(), expected);
        }
    }

    // A file holds text only, so flag=1 arrives as the text "1" and is false, where a number set
    // in process would be true.
    void booleanRuleFromFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("flag=true") << true;
        QTest::newRow("True") << QByteArray("flag=True") << true;
        QTest::newRow("1") << QByteArray("flag=1") << false;
        QTest::newRow("yes") << QByteArray("flag=yes") << false;
        QTest::newRow("empty") << QByteArray("flag=") << false;
        QTest::newRow("false") << QByteArray("flag=false") << false;
    }

    void booleanRuleFromFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, expected);
        writeFile("[system]\n" + line + '\n');
        // The default is the opposite of what is expected: for flag=yes it is true and the answer
        // must be false. A fallback to the default therefore shows up as a failure.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/flag"), !expected), QVariant(expected));
    }

    // An int default does not convert anything: 125 comes back as the text "125". Callers who need
    // a number use getInt.
    void nonBooleanDefaultsReturnTheValueUnchanged()
    {
        writeFile("[system]\nscale=125\n");
        const QVariant scale = SettingsManager::get(QStringLiteral("system/scale"), 100);
        QCOMPARE(scale.typeId(), QMetaType::QString);
        QCOMPARE(scale.toString(), QStringLiteral("125"));
    }

    void wholeNumbersAreReadLeniently_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("digits") << QByteArray("size=3") << 3;
        // The quotes are ini syntax that keeps the blanks, so getInt is handed " 7 " and has to
        // strip them itself.
        QTest::newRow("blanks") << QByteArray("size=\" 7 \"") << 7;
        QTest::newRow("not a number") << QByteArray("size=abc") << 5;
        QTest::newRow("empty") << QByteArray("size=") << 5;
        // A fraction is not rounded or cut to 2; it counts as no whole number and gives the
        // default 5.
        QTest::newRow("fraction") << QByteArray("size=2.5") << 5;
    }

    void wholeNumbersAreReadLeniently()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        writeFile("[users]\n" + line + '\n');
        QCOMPARE(SettingsManager::getInt(QStringLiteral("users/size"), 5), expected);
    }

    // In an ini file a list with one entry looks just like plain text, so QSettings reads it back
    // as a string. getStringList has to make a list of it again.
    void oneElementListsComeBackAsText()
    {
        SettingsManager::set(QStringLiteral("custom/global/css/disabled_files"),
                             QStringList {QStringLiteral("a.css")});
        // Without the sync the list might still be in memory alone, with no file to read.
        SettingsManager::_get_settings()->sync();
        QFile file(SettingsManager::_get_settings()->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        file.close();

        // writeFile resets the store, which removes the file. That is why the bytes were read
        // first and are put back here.
        writeFile(contents);
        QCOMPARE(SettingsManager::getStringList(QStringLiteral("custom/global/css/disabled_files")),
                 QStringList {QStringLiteral("a.css")});

        // Below a group, the ini format writes the slashes of a key as backslashes, so this line
        // is custom/global/css/disabled_files. The comma splits it into two entries, and the blank
        // after it is not part of the second.
        writeFile("[custom]\nglobal\\css\\disabled_files=a.css, b.css\n");
        QCOMPARE(SettingsManager::getStringList(QStringLiteral("custom/global/css/disabled_files")),
                 (QStringList {QStringLiteral("a.css"), QStringLiteral("b.css")}));
        // An absent key gives a list with no entries, not a list with one empty text.
        QCOMPARE(SettingsManager::getStringList(QStringLiteral("custom/global/js/disabled_files")),
                 QStringList());
    }

    void removeAndContains()
    {
        SettingsManager::set(QStringLiteral("spellcheck/folder_Flatpak"), QStringLiteral("/dicts"));
        QVERIFY(SettingsManager::contains(QStringLiteral("spellcheck/folder_Flatpak")));
        SettingsManager::remove(QStringLiteral("spellcheck/folder_Flatpak"));
        QVERIFY(!SettingsManager::contains(QStringLiteral("spellcheck/folder_Flatpak")));
        QCOMPARE(
            SettingsManager::get(QStringLiteral("spellcheck/folder_Flatpak"), QStringLiteral("d")).toString(),
            QStringLiteral("d"));

        SettingsManager::set(QStringLiteral("3/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("3/proxy/hostName"), QStringLiteral("h"));
        SettingsManager::set(QStringLiteral("4/notification"), false);
        // Removing a group's name takes all keys below it: both 3/proxy keys go and 4/notification
        // stays. The spellcheck key removed earlier must not show up in the list either.
        SettingsManager::remove(QStringLiteral("3"));
        QCOMPARE(SettingsManager::all_keys(), QStringList {QStringLiteral("4/notification")});
    }

    // Each write says which key it changed, once, and only when the value
    // is another; the last change of a row is the barrier for the ones that
    // must say nothing.
    void everyChangeIsAnnounced_data()
    {
        // An empty "stored" means that the key is absent before the action. Otherwise it is first
        // set to "before".
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("announced");
        const QString key = QStringLiteral("system/menubar");
        QTest::newRow("a new key") << QString() << QVariant() << "set" << QVariant(false)
                                   << QStringList {key};
        QTest::newRow("another value")
            << key << QVariant(true) << "set" << QVariant(false) << QStringList {key};
        QTest::newRow("the same value") << key << QVariant(true) << "set" << QVariant(true) << QStringList();
        // A value read from the file is text, so "true" and true have to count as equal. Otherwise
        // setting an unchanged option after a start would be announced as a change.
        QTest::newRow("the same value, read back as text")
            << key << QVariant(QStringLiteral("true")) << "set" << QVariant(true) << QStringList();
        QTest::newRow("the same list")
            << key << QVariant(QStringList {QStringLiteral("a"), QStringLiteral("b")}) << "set"
            << QVariant(QStringList {QStringLiteral("a"), QStringLiteral("b")}) << QStringList();
        QTest::newRow("another list") << key << QVariant(QStringList {QStringLiteral("a")}) << "set"
                                      << QVariant(QStringList {QStringLiteral("b")}) << QStringList {key};
        QTest::newRow("removed") << key << QVariant(true) << "remove" << QVariant() << QStringList {key};
        QTest::newRow("removed, never there")
            << QString() << QVariant() << "remove" << QVariant() << QStringList();
    }

    void everyChangeIsAnnounced()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, before);
        QFETCH(QString, action);
        QFETCH(QVariant, value);
        QFETCH(QStringList, announced);
        const QString key = QStringLiteral("system/menubar");
        if (!stored.isEmpty())
            SettingsManager::set(stored, before);
        // The spy starts after the preparing set, which would otherwise be counted as an
        // announcement.
        QSignalSpy changes(SettingsChanges::instance(), &SettingsChanges::changed);
        if (action == QLatin1String("set"))
            SettingsManager::set(key, value);
        else
            SettingsManager::remove(key);
        // The random value differs from whatever is stored, so this change is sure to be
        // announced. In the row "the same value" the list then holds barrier/key and nothing else.
        SettingsManager::set(QStringLiteral("barrier/key"), QUuid::createUuid().toString());
        QStringList keys;
        for (const QList<QVariant> &change : std::as_const(changes))
            keys << change.first().toString();
        QCOMPARE(keys, announced + QStringList {QStringLiteral("barrier/key")});
    }

    void watchersHearTheirKeysAndTheirGroups()
    {
        // Both keys get a value before anyone watches, so the sets further down are changes of
        // existing values.
        SettingsManager::set(QStringLiteral("proxy/host"), QStringLiteral("a"));
        SettingsManager::set(QStringLiteral("proxy/port"), 1);
        int heard = 0;
        // Held by a pointer so that the test can end the listener's life before its own. The
        // counter is declared first and outlives the callbacks that refer to it.
        auto context = std::make_unique<QObject>();
        SettingsChanges::watch({QStringLiteral("proxy/host"), QStringLiteral("system/csr")}, context.get(),
                               [&heard] { ++heard; });
        SettingsManager::set(QStringLiteral("proxy/port"), 2);
        QCOMPARE(heard, 0);
        SettingsManager::set(QStringLiteral("proxy/host"), QStringLiteral("b"));
        QCOMPARE(heard, 1);
        SettingsManager::set(QStringLiteral("system/csr"), true);
        QCOMPARE(heard, 2);
        // A group removed whole takes the watched key with it.
        SettingsManager::remove(QStringLiteral("proxy"));
        // proxy/host and proxy/port went in one removal, yet the watcher is called once.
        QCOMPARE(heard, 3);
        QVERIFY(!SettingsManager::contains(QStringLiteral("proxy/host")));
        // "proxy" is no group of "proxyEnable".
        SettingsChanges::watch({QStringLiteral("proxyEnable")}, context.get(), [&heard] { heard += 100; });
        SettingsManager::set(QStringLiteral("proxy/host"), QStringLiteral("c"));
        SettingsManager::remove(QStringLiteral("proxy"));
        // Setting proxy/host and removing the group add 1 each to the 3 from before. A call for
        // proxyEnable would have pushed the count past 100.
        QCOMPARE(heard, 5);
        SettingsManager::clear();
        // clear calls both watchers once, which makes 106. It does so even though proxyEnable was
        // never set and the proxy group is already gone.
        QCOMPARE(heard, 5 + 1 + 100);
        // No call once the listener is gone.
        context.reset();
        // After clear the key is absent, so this set is a real change and would be heard if the
        // watcher were still there.
        SettingsManager::set(QStringLiteral("system/csr"), false);
        QCOMPARE(heard, 106);
    }

    void resetLeavesNoKeysAndNoFile()
    {
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("dark"));
        SettingsManager::set(QStringLiteral("users/size"), 3);
        QSettings *settings = SettingsManager::_get_settings();
        settings->sync();
        // The name is copied out before the reset, so the pointer is not needed after it.
        const QString fileName = settings->fileName();
        QVERIFY(QFile::exists(fileName));

        SettingsManager::reset();
        QVERIFY(!QFile::exists(fileName));
        QVERIFY(SettingsManager::all_keys().isEmpty());
        // Checked again because all_keys has touched the store since: reading an empty store must
        // not create the file.
        QVERIFY(!QFile::exists(fileName));

        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("light"));
        SettingsManager::_get_settings()->sync();
        QVERIFY(QFile::exists(fileName));
        // users/size from before the reset must not come back with the new file.
        QCOMPARE(SettingsManager::all_keys(), QStringList {QStringLiteral("system/theme")});
    }

    // Garbage in the file never stops a start: what can be read is read,
    // the rest falls back to defaults, and the file as it was is kept once
    // before the store writes back only what it understood.
    void anUnreadableFileIsKeptOnceBeforeItIsRewritten()
    {
        // One good entry comes first, then a section header that is never closed, then raw bytes.
        QByteArray contents = QByteArrayLiteral("[system]\ntheme=dark\n[broken\n");
        // 37 is odd, so the steps go through all 256 byte values before repeating, and 512 rounds
        // give each value twice, NUL and line breaks included. The sequence starts 11, 48, 85 and
        // is the same in each run.
        for (int i = 0; i < 512; ++i)
            contents.append(char((i * 37 + 11) % 256));
        const QString fileName = SettingsManager::_get_settings()->fileName();
        QDir folder = QFileInfo(fileName).dir();
        const QString pattern = QFileInfo(fileName).fileName() + QStringLiteral(".unreadable-*");
        // A copy left from before would spoil the count of one below.
        for (const QString &old : folder.entryList({pattern}))
            QVERIFY(folder.remove(old));
        writeFile(contents);

        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme"), QStringLiteral("auto")).toString(),
                 QStringLiteral("dark"));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/quit_in_close"), false).toBool(), false);
        QStringList kept = folder.entryList({pattern});
        QCOMPARE(kept.size(), 1);
        QFile copy(folder.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), contents);

        // The same unreadable file at the next start: no second copy.
        SettingsManager::drop_settings();
        SettingsManager::get(QStringLiteral("system/theme"));
        QCOMPARE(folder.entryList({pattern}), kept);

        // Once rewritten it reads cleanly, and nothing more is kept.
        SettingsManager::set(QStringLiteral("system/scale"), 125);
        // The sync writes back what was understood, the theme and the new scale, so the next read
        // reports no error.
        SettingsManager::_get_settings()->sync();
        SettingsManager::drop_settings();
        QCOMPARE(SettingsManager::_get_settings()->status(), QSettings::NoError);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(folder.entryList({pattern}), kept);
        // aReadableFileIsNeverCopied looks for such copies in the same folder and expects none.
        QVERIFY(folder.remove(kept.first()));
    }

    void aReadableFileIsNeverCopied()
    {
        writeFile(QByteArrayLiteral("[system]\ntheme=light\n"));
        const QString fileName = SettingsManager::_get_settings()->fileName();
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme")).toString(), QStringLiteral("light"));
        QVERIFY(QFileInfo(fileName).dir().entryList({QStringLiteral("*.unreadable-*")}).isEmpty());
    }

    void aRefusedWriteKeepsTheFileAndTheChanges_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        // The reasons are the system's own English error texts, compared word for word, so the run
        // needs untranslated messages.
        QTest::newRow("full disk") << false << QStringLiteral("No space left on device");
        QTest::newRow("read-only folder") << true << QStringLiteral("Read-only file system");
    }

    // The file keeps what it had (never half a file), the user is told once,
    // the changes stay in memory and reach the file once it can be written;
    // a later failure is news again.
    void aRefusedWriteKeepsTheFileAndTheChanges()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        const QString fileName = SettingsManager::_get_settings()->fileName();
        SettingsManager::reset();
        // 64 KiB is little enough to fill up quickly and still has room for the 4096-byte value
        // that is saved later.
        SmallFileSystem disk(QFileInfo(fileName).path(), 64 * 1024);
        QVERIFY2(disk.isMounted(), qPrintable(disk.error()));
        QSignalSpy failures(WriteFailures::instance(), &WriteFailures::failed);

        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("dark"));
        QVERIFY(SettingsManager::flush());
        // The good state on disk. As long as writes are refused, the file must match these bytes
        // exactly.
        const QByteArray before = readFile(fileName);
        QVERIFY(before.contains("theme=dark"));

        QVERIFY2(refuse(disk, readOnly), qPrintable(disk.error()));
        {
            // Lives in this block only, so the count at its end covers the first failure and not
            // the later attempts.
            StdoutCapture output;
            SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("light"));
            // The large value makes the new contents much bigger than the file on disk.
            SettingsManager::set(QStringLiteral("main/geometry"), QByteArray(4096, 'g'));
            // The toolkit's own write a moment later is the one that fails.
            QTRY_COMPARE(failures.size(), 1);
            // The changes carried over after the failure do not ask for
            // another write by themselves: two turns of the event loop later
            // it was still tried once.
            for (int turn = 0; turn < 2; ++turn) {
                bool reached = false;
                // A queued call is delivered after the events already waiting, so a write
                // requested before it would have had its turn by the time it arrives.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
                QTRY_VERIFY(reached);
            }
            QCOMPARE(output.text().count(QStringLiteral("Could not save the settings")), 1);
        }
        // The signal carries the store, the file and the reason, in this order.
        QCOMPARE(failures.first().at(0).value<WriteFailures::Store>(), WriteFailures::Store::Settings);
        QCOMPARE(failures.first().at(1).toString(), fileName);
        QCOMPARE(failures.first().at(2).toString(), reason);
        QCOMPARE(readFile(fileName), before);
        // Memory and disk now differ: the store answers "light" while the file still says dark.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme")).toString(), QStringLiteral("light"));

        // Still refused: not told again, and no temporary file left behind.
        SettingsManager::set(QStringLiteral("system/scale"), 125);
        QVERIFY(!SettingsManager::flush());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(readFile(fileName), before);
        // Hidden files are listed too, since a temporary file may have a name that starts with a
        // dot. The filter passes over files without Tavelo in their name.
        QCOMPARE(QFileInfo(fileName)
                     .dir()
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("Tavelo")),
                 QStringList {QFileInfo(fileName).fileName()});

        QVERIFY2(accept(disk, readOnly), qPrintable(disk.error()));
        SettingsManager::set(QStringLiteral("system/zoom"), 2);
        QVERIFY(SettingsManager::flush());
        // Forces a fresh read, so the values below come from the file and not from memory. Theme,
        // geometry and scale were set while writes were refused, zoom after that.
        SettingsManager::drop_settings();
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme")).toString(), QStringLiteral("light"));
        QCOMPARE(SettingsManager::get(QStringLiteral("main/geometry")).toByteArray(), QByteArray(4096, 'g'));
        QCOMPARE(SettingsManager::getInt(QStringLiteral("system/scale"), 0), 125);
        QCOMPARE(SettingsManager::getInt(QStringLiteral("system/zoom"), 0), 2);
        QCOMPARE(failures.size(), 1);

        QVERIFY2(refuse(disk, readOnly), qPrintable(disk.error()));
        // A removal has to be carried over just like a set: the key is gone from memory while the
        // file still holds it.
        SettingsManager::remove(QStringLiteral("system/zoom"));
        QVERIFY(!SettingsManager::flush());
        // A write has succeeded since the first failure, so this one is reported again.
        QCOMPARE(failures.size(), 2);
        QVERIFY(!SettingsManager::contains(QStringLiteral("system/zoom")));
        QVERIFY2(accept(disk, readOnly), qPrintable(disk.error()));
        // Nothing was changed since writing became possible, so the pending removal alone has to
        // be written.
        QVERIFY(SettingsManager::flush());
        SettingsManager::drop_settings();
        QVERIFY(!SettingsManager::contains(QStringLiteral("system/zoom")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestSettingsManager)
#include "TestSettingsManager.moc"
