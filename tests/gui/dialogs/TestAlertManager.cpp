/*
 * Tests of AlertManager's message boxes that run without a person at the screen. Each test first
 * arms MessageBoxAnswerer with the button to press, then calls AlertManager, then reads the
 * returned record for what the box showed. That order is needed because a modal box holds up its
 * caller until it is answered.
 */
#include "MessageBoxAnswerer.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "gui/dialogs/AlertManager.h"

#include <QApplication>
#include <QTimer>

class TestAlertManager : public QObject
{
    Q_OBJECT

private slots:
    // Clears a "users/size" left by an earlier row, so the "absent" row really runs without a
    // stored limit.
    void init() { SettingsManager::reset(); }

    void questionIsYesOnlyForYes_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Yes") << 0 << true;
        QTest::newRow("No") << 1 << false;
        QTest::newRow("Escape") << 2 << false;
    }

    // Dismissing the box must count as a refusal: "how" 0 presses Yes, 1 presses No and 2 rejects
    // the box, and just the first may return true.
    void questionIsYesOnlyForYes()
    {
        QFETCH(int, how);
        QFETCH(bool, expected);
        std::shared_ptr<MessageBoxAnswerer::Answer> answer;
        if (how == 0)
            answer = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        else if (how == 1)
            answer = MessageBoxAnswerer::answerNext(QMessageBox::No);
        else
            answer = MessageBoxAnswerer::rejectNext();
        QCOMPARE(AlertManager::question(nullptr, QStringLiteral("Delete"), QStringLiteral("Delete it?")),
                 expected);
        // Without this check the No and Escape rows would also pass if question() returned false
        // without showing a box.
        QVERIFY(answer->answered);
        QCOMPARE(answer->icon, QMessageBox::Question);
        QCOMPARE(answer->buttons.size(), 2);
    }

    // "kind" picks the AlertManager function to call, and "icon" is the QMessageBox icon expected
    // from it, carried as an int.
    void boxesShowTheirTextAsPlainText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("information") << 0 << int(QMessageBox::Information);
        QTest::newRow("warning") << 1 << int(QMessageBox::Warning);
        QTest::newRow("critical") << 2 << int(QMessageBox::Critical);
    }

    void boxesShowTheirTextAsPlainText()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);
        // QMessageBox guesses the format by default and would render this string as rich text. The
        // text property returns the raw string either way, so comparing it is not enough and the
        // format is checked as well.
        const QString name = QStringLiteral("<b>Ana</b> <img src=x>");
        auto answer = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        if (kind == 0)
            AlertManager::information(nullptr, QStringLiteral("Title"), name);
        else if (kind == 1)
            AlertManager::warning(nullptr, QStringLiteral("Title"), name);
        else
            AlertManager::critical(nullptr, QStringLiteral("Title"), name);
        QVERIFY(answer->answered);
        QCOMPARE(answer->text, name);
        QCOMPARE(answer->textFormat, Qt::PlainText);
        QCOMPARE(int(answer->icon), icon);
    }

    void theLimitBoxShowsTheStoredLimit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A null string means that no limit is stored, and the box must then show 5.
        QTest::newRow("absent") << QString() << QStringLiteral("5");
        QTest::newRow("three") << QStringLiteral("3") << QStringLiteral("3");
    }

    void theLimitBoxShowsTheStoredLimit()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Tests for null, not empty: the "absent" row skips the write, so the key stays missing
        // after the reset.
        if (!stored.isNull())
            SettingsManager::set(QStringLiteral("users/size"), stored);
        auto answer = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        AlertManager::limit_users(nullptr);
        QVERIFY(answer->answered);
        QCOMPARE(answer->title, QStringLiteral("Information"));
        // The first line carries the number, "Limit of 3 users reached." for a stored "3". The
        // next check takes everything after the first line break, so extra text at the end would
        // fail too.
        QCOMPARE(answer->text.section(u'\n', 0, 0), QStringLiteral("Limit of %1 users reached.").arg(shown));
        QCOMPARE(answer->text.section(u'\n', 1), QStringLiteral("It is not possible to create more users!"));
    }

    void aRefusedWriteSaysWhatWasKept_data()
    {
        // "kept" is the path where the data was saved, empty when there is none, and "says" is the
        // fragment the box must contain.
        QTest::addColumn<WriteFailures::Store>("store");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("says");
        QTest::newRow("settings") << WriteFailures::Store::Settings << QString()
                                  << QStringLiteral("Settings not saved")
                                  << QStringLiteral("saved as soon as the file can be written again");
        QTest::newRow("database") << WriteFailures::Store::Database << QString()
                                  << QStringLiteral("Account changes not saved")
                                  << QStringLiteral("The database keeps its last saved state");
        QTest::newRow("download, kept")
            << WriteFailures::Store::Download << QStringLiteral("/cache/unsaved-downloads/a.pdf")
            << QStringLiteral("Download not saved")
            << QStringLiteral("The downloaded file was kept at:\n/cache/unsaved-downloads/a.pdf");
        // Same store and title as the row above. The empty path alone switches the message from
        // where the file was kept to the partial file being removed.
        QTest::newRow("download, stopped")
            << WriteFailures::Store::Download << QString() << QStringLiteral("Download not saved")
            << QStringLiteral("The part already downloaded was removed.");
    }

    // The file, the system's reason and what became of the data, as plain
    // text: a served file name can hold markup.
    void aRefusedWriteSaysWhatWasKept()
    {
        QFETCH(WriteFailures::Store, store);
        QFETCH(QString, kept);
        QFETCH(QString, title);
        QFETCH(QString, says);
        // The tags are part of the file name and must appear in the text unchanged.
        const QString path = QStringLiteral("/home/ana/<b>x</b>.pdf");
        auto answer = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        AlertManager::write_failed(nullptr, store, path, QStringLiteral("No space left on device"), kept);
        QVERIFY(answer->answered);
        QCOMPARE(answer->title, title);
        QCOMPARE(answer->icon, QMessageBox::Warning);
        QCOMPARE(answer->textFormat, Qt::PlainText);
        // The path and the reason must stand together, the reason in brackets on the next line.
        // Looking for fragments leaves the wording around them free, and a failure prints the
        // whole text.
        QVERIFY2(answer->text.contains(path + QStringLiteral("\n(No space left on device)")),
                 qPrintable(answer->text));
        QVERIFY2(answer->text.contains(says), qPrintable(answer->text));
    }
};

TAVELO_TEST_MAIN(TestAlertManager)
#include "TestAlertManager.moc"
