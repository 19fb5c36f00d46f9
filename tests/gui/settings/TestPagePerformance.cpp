/*
 * Checks the page against the settings store alone, with no window or web engine around it. init()
 * empties the store, a case changes a control or plants a value, and a page built afterwards must
 * show what is stored. The data tables pair each control's object name with its key, since neither
 * the key's prefix nor its stored form can be told from the control. The last cases restore the
 * defaults and check the tool tips.
 */
#include "ComboChoice.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "gui/settings/PagePerformance.h"
#include "ui_PagePerformance.h"

#include <QComboBox>
#include <memory>

// The Performance page on its own: every control stores its key in its
// stored form, and odd stored values load as a person would expect.
class TestPagePerformance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too. Several cases compare the complete list of keys, so one left
    // by an earlier row would break them.
    void init() { SettingsManager::reset(); }

    void buildingWritesNothing()
    {
        PagePerformance page;
        // Filling the controls emits their change signals unless that is held back; a handler that
        // stored the value then would leave a key here.
        QVERIFY(SettingsManager::all_keys().isEmpty());
        QCOMPARE(page.ui->cache_type->currentText(), QStringLiteral("DiskHttpCache"));
        QCOMPARE(page.ui->cache_size_max->currentText(), QStringLiteral("0 MB"));
        // Index 0 is "Automatic", the entry that the rows for unusable heap values below also fall
        // back to.
        QCOMPARE(page.ui->js_memory_limit->currentIndex(), 0);
        QVERIFY(page.ui->persistent_cookies->isChecked());
        QVERIFY(page.ui->process_per_site->isChecked());
        QVERIFY(page.ui->background_throttling->isChecked());
        QVERIFY(!page.ui->single_process->isChecked());
    }

    // The last column is the state of the box while its key is missing. The last four keys lie
    // under "web/" although their boxes are on this page, so the key cannot be built from the box
    // name.
    void checkBoxesStoreTheirState_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("defaultValue");
        const QList<std::tuple<const char *, const char *, bool>> rows = {
            {"persistent_cookies", "performance/persistent_cookies", true},
            {"in_process_gpu", "performance/in_process_gpu", false},
            {"disable_gpu", "performance/disable_gpu", false},
            {"disable_gpu_vsync", "performance/disable_gpu_vsync", false},
            {"software_rendering", "performance/software_rendering", false},
            {"single_process", "performance/single_process", false},
            {"process_per_site", "performance/process_per_site", true},
            {"scroll_animator", "web/scroll_animator", false},
            {"background_throttling", "web/background_throttling", true},
            {"disable_animations", "web/disable_animations", false},
            {"disable_pinch", "web/disable_pinch", false},
        };
        // The object name doubles as the row name, so a failure names the box at fault.
        for (const auto &[box, key, value] : rows)
            QTest::newRow(box) << QString::fromLatin1(box) << QString::fromLatin1(key) << value;
    }

    void checkBoxesStoreTheirState()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(bool, defaultValue);
        {
            // The inner scope destroys this page before the next one is built, so the second page
            // can know the new state only from the store.
            PagePerformance page;
            auto *check = page.findChild<QCheckBox *>(box);
            QVERIFY(check);
            QCOMPARE(check->isChecked(), defaultValue);
            check->click();
            // The default is passed as the fallback, the opposite of what is expected. For
            // "persistent_cookies" the default is true, the click must store false, and a missing
            // key would read as true and fail.
            QCOMPARE(SettingsManager::get(key, defaultValue), QVariant(!defaultValue));
            // The click may store its own key and no other.
            QCOMPARE(SettingsManager::all_keys(), QStringList {key});
        }
        // A new page shows the stored state.
        PagePerformance page;
        QCOMPARE(page.findChild<QCheckBox *>(box)->isChecked(), !defaultValue);
    }

    // Each list has its own stored form: the cache type its text, the cache size its number as
    // text without the unit, the heap limit its position in the list, and the idle settings a
    // number of minutes or megabytes.
    void comboBoxesStoreTheirForm_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("memory cache")
            << "cache_type"
            << "MemoryHttpCache"
            << "performance/cache_type" << QVariant(QStringLiteral("MemoryHttpCache"));
        QTest::newRow("no cache") << "cache_type"
                                  << "NoCache"
                                  << "performance/cache_type" << QVariant(QStringLiteral("NoCache"));
        QTest::newRow("50 MB") << "cache_size_max"
                               << "50 MB"
                               << "performance/cache_size_max" << QVariant(QStringLiteral("50"));
        QTest::newRow("200 MB") << "cache_size_max"
                                << "200 MB"
                                << "performance/cache_size_max" << QVariant(QStringLiteral("200"));
        // The stored number is the position, not the size: "Automatic" is 0, 256 MB is 1, 1024 MB
        // is 2 and 4096 MB is 3. Adding or moving an entry would change the meaning of values
        // already stored.
        QTest::newRow("heap maximum") << "js_memory_limit"
                                      << "Maximum (4096 MB)"
                                      << "performance/js_memory_limit_index" << QVariant(3);
        QTest::newRow("heap minimum") << "js_memory_limit"
                                      << "Minimum (256 MB)"
                                      << "performance/js_memory_limit_index" << QVariant(1);
        // Stored in minutes whatever unit the text uses, so 1 hour becomes 60.
        QTest::newRow("sleep after 1 hour") << "suspend_after"
                                            << "After 1 hour"
                                            << "performance/suspend_after" << QVariant(60);
        QTest::newRow("sleep after 15 minutes") << "suspend_after"
                                                << "After 15 minutes"
                                                << "performance/suspend_after" << QVariant(15);
        QTest::newRow("check every 5 minutes") << "suspend_check"
                                               << "Every 5 minutes"
                                               << "performance/suspend_check" << QVariant(5);
        // Stored in megabytes: 2 GB is 2 * 1024 = 2048.
        QTest::newRow("memory limit 2 GB") << "suspend_memory_cap"
                                           << "2 GB"
                                           << "performance/suspend_memory_cap" << QVariant(2048);
    }

    void comboBoxesStoreTheirForm()
    {
        QFETCH(QString, combo);
        QFETCH(QString, choice);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        {
            PagePerformance page;
            page.show();
            QVERIFY(ComboChoice::choose(page.findChild<QComboBox *>(combo), choice));
            // Compared as text, so a store that returns the number 60 as "60" passes as well.
            QCOMPARE(SettingsManager::get(key).toString(), stored.toString());
        }
        PagePerformance page;
        // The way back: the stored form alone must select the same entry again, such as 2048
        // giving "2 GB".
        QCOMPARE(page.findChild<QComboBox *>(combo)->currentText(), choice);
    }

    // Values that the page's own lists would not have written, such as those of a settings file
    // edited by hand.
    void storedValuesOutsideTheLists_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("shown");
        // The list ends at index 3, so 7 is brought down to the last entry rather than selecting
        // nothing.
        QTest::newRow("heap index above the list")
            << "performance/js_memory_limit_index" << QVariant(7) << "js_memory_limit"
            << "Maximum (4096 MB)";
        // Below the range it is the first entry: -2 becomes 0.
        QTest::newRow("heap index below the list")
            << "performance/js_memory_limit_index" << QVariant(-2) << "js_memory_limit"
            << "Automatic";
        QTest::newRow("heap index not a number")
            << "performance/js_memory_limit_index" << QVariant(QStringLiteral("lots")) << "js_memory_limit"
            << "Automatic";
        // Text that holds a number counts as that number, so "2" selects index 2.
        QTest::newRow("heap index as text")
            << "performance/js_memory_limit_index" << QVariant(QStringLiteral("2")) << "js_memory_limit"
            << "Default (1024 MB)";
        // An unknown name shows the default entry, the same one a missing key gives.
        QTest::newRow("unknown cache kind")
            << "performance/cache_type" << QVariant(QStringLiteral("CloudCache")) << "cache_type"
            << "DiskHttpCache";
        // Sizes are not rounded to a neighbour: 75 lies between the offered 50 and 100, yet the
        // first entry is shown.
        QTest::newRow("cache size without an entry")
            << "performance/cache_size_max" << QVariant(QStringLiteral("75")) << "cache_size_max"
            << "0 MB";
        // The page itself stores sizes as text; a number must find its entry too.
        QTest::newRow("cache size as a number")
            << "performance/cache_size_max" << QVariant(100) << "cache_size_max"
            << "100 MB";
        // A value the list does not offer is shown as it is, not lost.
        QTest::newRow("sleep time not offered")
            << "performance/suspend_after" << QVariant(45) << "suspend_after"
            << "After 45 min";
        // Unlike 45, a negative time is not shown as an entry of its own but counts as switched
        // off.
        QTest::newRow("sleep time negative") << "performance/suspend_after" << QVariant(-5) << "suspend_after"
                                             << "Never";
    }

    void storedValuesOutsideTheLists()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, combo);
        QFETCH(QString, shown);
        // Stored before the page is built, since the shown text is checked straight after
        // construction.
        SettingsManager::set(key, value);
        PagePerformance page;
        QCOMPARE(page.findChild<QComboBox *>(combo)->currentText(), shown);
        // Loading leaves the stored value as it was.
        QCOMPARE(SettingsManager::get(key), value);
    }

    void restoreDefaults()
    {
        PagePerformance page;
        page.show();
        // These controls are moved off their defaults first, so that restoring has something to
        // undo in check boxes and lists alike. The check interval is left alone, yet its key must
        // be written too.
        QVERIFY(ComboChoice::choose(page.ui->cache_type, QStringLiteral("NoCache")));
        QVERIFY(ComboChoice::choose(page.ui->cache_size_max, QStringLiteral("100 MB")));
        QVERIFY(ComboChoice::choose(page.ui->js_memory_limit, QStringLiteral("Default (1024 MB)")));
        page.ui->single_process->click();
        page.ui->process_per_site->click();
        page.ui->disable_pinch->click();
        QVERIFY(ComboChoice::choose(page.ui->suspend_after, QStringLiteral("After 4 hours")));
        QVERIFY(ComboChoice::choose(page.ui->suspend_memory_cap, QStringLiteral("1 GB")));

        page.ui->btn_restore->click();
        // Both lists are sorted before they are compared, so the order in which the store and the
        // table give their keys does not matter.
        QStringList keys = SettingsManager::all_keys();
        keys.sort();
        QStringList expected;
        // The page's own table is the reference here, for the keys as well as the values, which
        // are compared as text.
        for (const auto &[key, value] : PagePerformance::_default_settings()) {
            expected << key;
            QCOMPARE(SettingsManager::get(key).toString(), value.toString());
        }
        expected.sort();
        // Equal lists mean that no default is missing and no other key was written. The fixed
        // count below guards the table itself: an entry dropped from it would vanish from both
        // lists and go unnoticed.
        QCOMPARE(keys, expected);
        // The fourteen engine settings and the three of idle accounts.
        QCOMPARE(keys.size(), 17);
        // Read from the same page, so restoring must also update the controls on screen and not
        // just the store.
        QCOMPARE(page.ui->suspend_after->currentText(), QStringLiteral("Never"));
        QCOMPARE(page.ui->suspend_check->currentText(), QStringLiteral("Every 15 minutes"));
        QCOMPARE(page.ui->suspend_memory_cap->currentText(), QStringLiteral("No limit"));
        QCOMPARE(page.ui->cache_type->currentText(), QStringLiteral("DiskHttpCache"));
        QCOMPARE(page.ui->cache_size_max->currentText(), QStringLiteral("0 MB"));
        QCOMPARE(page.ui->js_memory_limit->currentIndex(), 0);
        QVERIFY(!page.ui->single_process->isChecked());
        QVERIFY(page.ui->process_per_site->isChecked());
        QVERIFY(!page.ui->disable_pinch->isChecked());
    }

    void toolTipsSpanLines()
    {
        PagePerformance page;
        // The expected text holds real line breaks; a tool tip with a backslash followed by an n
        // would not match.
        QCOMPARE(page.ui->js_memory_limit->toolTip(),
                 QStringLiteral("JavaScript (V8) memory limit.\nAutomatic is the safest option.\n"
                                "Higher values allow heavier pages.\n\nRestart required."));
        QCOMPARE(page.ui->cache_size_max->toolTip(),
                 QStringLiteral("Maximum HTTP cache size.\n0 MB uses the default Chromium behavior."));
    }
};

TAVELO_TEST_MAIN(TestPagePerformance)
#include "TestPagePerformance.moc"
