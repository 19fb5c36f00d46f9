#include "StdoutCapture.h"
#include "TestMain.h"

#include "accounts/DoNotDisturb.h"
#include "accounts/NotificationSound.h"
#include "accounts/QuietHours.h"
#include "config/SettingsManager.h"
#include "models/User.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(QuietHours)

namespace {

// Day 1 is Monday 2026-12-14; day 7 the Sunday after.
QDateTime at(int day, const char *time)
{
    return QDateTime(QDate(2026, 12, 14).addDays(day - 1),
                     QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss")));
}

QuietHours schedule(const QList<int> &days, const char *start, const char *end)
{
    QuietHours hours;
    hours.enabled = true;
    hours.days = days;
    hours.start = QTime::fromString(QLatin1String(start), QStringLiteral("HH:mm"));
    hours.end = QTime::fromString(QLatin1String(end), QStringLiteral("HH:mm"));
    return hours;
}

const QList<int> WEEKDAYS {1, 2, 3, 4, 5};

} // namespace

// An account's weekly quiet hours, the watch that says when one starts or
// ends, and the per-account notification sound.
class TestQuietHours : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        DoNotDisturb::instance()->set_clock(nullptr);
        SettingsManager::clear();
    }

    void covers_data()
    {
        QTest::addColumn<QuietHours>("hours");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("silent");
        const QuietHours nights = schedule(WEEKDAYS, "22:00", "07:00");
        QTest::newRow("before a night starts") << nights << at(5, "21:59:59") << false;
        QTest::newRow("a Friday night") << nights << at(5, "22:00:00") << true;
        QTest::newRow("Friday's night goes on into Saturday") << nights << at(6, "06:59:59") << true;
        QTest::newRow("and ends at its end") << nights << at(6, "07:00:00") << false;
        QTest::newRow("Saturday evening is not chosen") << nights << at(6, "23:30:00") << false;
        QTest::newRow("nor is Monday morning, after Sunday") << nights << at(1, "03:00:00") << false;
        QTest::newRow("Tuesday morning, after Monday") << nights << at(2, "03:00:00") << true;
        const QuietHours office = schedule({2}, "09:00", "17:30");
        QTest::newRow("within a daytime range") << office << at(2, "12:00:00") << true;
        QTest::newRow("at a daytime range's end") << office << at(2, "17:30:00") << false;
        QTest::newRow("a daytime range on another day") << office << at(3, "12:00:00") << false;
        const QuietHours sundays = schedule({7}, "00:00", "00:00");
        QTest::newRow("a whole Sunday") << sundays << at(7, "15:00:00") << true;
        QTest::newRow("but not Monday") << sundays << at(1, "00:00:00") << false;
        QuietHours off = nights;
        off.enabled = false;
        QTest::newRow("switched off") << off << at(5, "23:00:00") << false;
        QTest::newRow("no day chosen") << schedule({}, "22:00", "07:00") << at(5, "23:00:00") << false;
    }

    void covers()
    {
        QFETCH(QuietHours, hours);
        QFETCH(QDateTime, now);
        QFETCH(bool, silent);
        QCOMPARE(hours.covers(now), silent);
    }

    void nextChange_data()
    {
        QTest::addColumn<QuietHours>("hours");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("next");
        const QuietHours nights = schedule(WEEKDAYS, "22:00", "07:00");
        QTest::newRow("the evening's start") << nights << at(5, "21:00:00") << at(5, "22:00:00");
        QTest::newRow("the morning's end") << nights << at(5, "23:00:00") << at(6, "07:00:00");
        QTest::newRow("over the weekend") << nights << at(6, "08:00:00") << at(1, "22:00:00").addDays(7);
        QTest::newRow("a whole day ends at midnight")
            << schedule({7}, "00:00", "00:00") << at(7, "10:00:00") << at(1, "00:00:00").addDays(7);
        QuietHours off = nights;
        off.enabled = false;
        QTest::newRow("never, switched off") << off << at(5, "21:00:00") << QDateTime();
    }

    void nextChange()
    {
        QFETCH(QuietHours, hours);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, next);
        QCOMPARE(hours.next_change(now), next);
    }

    // What the settings file holds is read with care: days out of range,
    // repeated or not numbers, and times that are no times are left out.
    void storedPerAccount()
    {
        const QuietHours nights = schedule({1, 3, 5}, "22:15", "06:45");
        nights.save(QStringLiteral("2"));
        QCOMPARE(SettingsManager::get(QStringLiteral("2/quiet_days")).toString(), QStringLiteral("1,3,5"));
        QCOMPARE(SettingsManager::get(QStringLiteral("2/quiet_start")).toString(), QStringLiteral("22:15"));
        QVERIFY(QuietHours::load(QStringLiteral("2")) == nights);
        QVERIFY(QuietHours::load(QStringLiteral("3")) == QuietHours());
        QVERIFY(!QuietHours::load(QStringLiteral("3")).enabled);

        SettingsManager::set(QStringLiteral("2/quiet_days"), QStringLiteral("7,x,9,3,3,0"));
        SettingsManager::set(QStringLiteral("2/quiet_end"), QStringLiteral("25:99"));
        const QuietHours read = QuietHours::load(QStringLiteral("2"));
        QCOMPARE(read.days, (QList<int> {3, 7}));
        QCOMPARE(read.end, QTime(7, 0));
        QCOMPARE(read.start, QTime(22, 15));
    }

    // Silenced by hand or by schedule; the watch says when a period starts,
    // on the clock it is given, without anyone asking.
    void aPeriodStartsOnItsOwn()
    {
        const UserPtr user = User::create_new_user();
        QVERIFY(user);
        const QString id = user->id();
        DoNotDisturb *watch = DoNotDisturb::instance();
        // The clock stands just before Wednesday 22:00 and runs from there.
        const qint64 offset = QDateTime::currentDateTime().msecsTo(at(3, "21:59:59").addMSecs(700));
        watch->set_clock([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
        schedule(WEEKDAYS, "22:00", "07:00").save(id);
        watch->reschedule();
        QVERIFY(!watch->silenced(id));

        QSignalSpy changed(watch, &DoNotDisturb::changed);
        QVERIFY(changed.wait(5000));
        QVERIFY(watch->now() >= at(3, "22:00:00"));
        QVERIFY(watch->in_quiet_hours(id));
        QVERIFY(watch->silenced(id));

        // By hand, without a schedule.
        QuietHours().save(id);
        QVERIFY(!watch->silenced(id));
        SettingsManager::set(id + QStringLiteral("/notification"), false);
        QVERIFY(watch->silenced(id));
        QVERIFY(!watch->in_quiet_hours(id));
        User::delete_(user->row_id());
    }

    void soundHints_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QVariantMap>("hints");
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("the desktop's default") << "default" << false << QVariantMap() << false;
        QTest::newRow("none") << "none" << false << QVariantMap {{QStringLiteral("suppress-sound"), true}}
                              << false;
        QTest::newRow("a file") << "file" << true
                                << QVariantMap {{QStringLiteral("sound-file"), QStringLiteral("@file")}}
                                << false;
        QTest::newRow("a file that is gone") << "file" << false << QVariantMap() << true;
    }

    void soundHints()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fileExists);
        QFETCH(QVariantMap, hints);
        QFETCH(bool, fellBack);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("bell & \"chime\".oga"));
        if (fileExists) {
            QFile sound(file);
            QVERIFY(sound.open(QIODevice::WriteOnly));
            sound.write("OggS");
        }
        NotificationSound chosen;
        chosen.kind = NotificationSound::kindFromName(kind);
        chosen.file = file;
        chosen.save(QStringLiteral("4"));
        QCOMPARE(SettingsManager::get(QStringLiteral("4/sound")).toString(), kind);

        StdoutCapture out;
        const QVariantMap sent
            = NotificationSound::load(QStringLiteral("4")).effective(QStringLiteral("4")).freedesktop_hints();
        if (hints.contains(QStringLiteral("sound-file")))
            hints[QStringLiteral("sound-file")] = file;
        QCOMPARE(sent, hints);
        QCOMPARE(
            out.text().contains(QStringLiteral("Sound file \"%1\" of account 4 cannot be read; playing the "
                                               "default sound.")
                                    .arg(file)),
            fellBack);
    }
};

TAVELO_TEST_MAIN(TestQuietHours)
#include "TestQuietHours.moc"
