#include "MessageBoxAnswerer.h"
#include "TestMain.h"
#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "debug/engine/CrashDumpHandler.h"
#include "gui/settings/PageDebugging.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

// The Debugging page on a real crash folder and settings file, its boxes
// answered as a person would.
class TestPageDebugging : public QObject
{
    Q_OBJECT

private:
    static QString folder() { return CrashDumpHandler::crash_handler().dump_dir; }

    static bool make(const QString &name, int daysOld = 0)
    {
        QFile file(QDir(folder()).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1 || !file.flush())
            return false;
        if (daysOld > 0)
            return file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld),
                                    QFileDevice::FileModificationTime);
        return true;
    }

    static QString details(PageDebugging &page)
    {
        return page.label_debug_logs_hint->text().section(u'\n', 1);
    }

    static QStringList files() { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

private slots:
    void init()
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }

    void theFolderAndItsCount()
    {
        // The shared handler keeps its fatal-signal log open; start without it.
        QFile::remove(QDir(folder()).filePath(CrashDumpHandler::fatalLogName()));
        PageDebugging empty;
        QCOMPARE(empty.objectName(), QStringLiteral("PageDebugging"));
        QCOMPARE(empty.debug_logs_path->text(), folder());
        QVERIFY(empty.debug_logs_path->isReadOnly());
        QCOMPARE(
            empty.label_debug_logs_hint->text(),
            QStringLiteral("Crash reports are stored in this folder. You can open the directory or clean old "
                           "files.\nFiles: 0 crash report(s)."));

        QVERIFY(make(QStringLiteral("Tavelo-crash-20261201-101010.zip")));
        QVERIFY(make(QStringLiteral("Tavelo-crash-20261202-101010.zip")));
        QVERIFY(make(CrashDumpHandler::fatalLogName()));
        QVERIFY(make(QStringLiteral("notes.txt")));
        PageDebugging page;
        QCOMPARE(details(page), QStringLiteral("Files: 2 crash report(s) + fatal-signals.log."));
    }

    void openingTheFolder()
    {
        DesktopCapture desktop({QStringLiteral("file")});
        PageDebugging page;
        QDir(folder()).removeRecursively();
        QTest::mouseClick(page.btn_open_debug_logs, Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl> {QUrl::fromLocalFile(folder())});
        QVERIFY(QDir(folder()).exists());
    }

    void deletingOldReports()
    {
        QVERIFY(make(QStringLiteral("Tavelo-crash-20260101-000000.zip"), 40));
        QVERIFY(make(QStringLiteral("Tavelo-crash-20261214-000000.zip"), 2));
        QVERIFY(make(CrashDumpHandler::fatalLogName(), 90));
        PageDebugging page;
        auto box = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        QTest::mouseClick(page.btn_delete_old_debug_logs, Qt::LeftButton);
        QVERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Debug logs"));
        QCOMPARE(box->text, QStringLiteral("Deleted 1 old crash report(s) (older than 30 days)."));
        QCOMPARE(files(),
                 (QStringList {QStringLiteral("Tavelo-crash-20261214-000000.zip"),
                               CrashDumpHandler::fatalLogName()}));
        QCOMPARE(details(page), QStringLiteral("Files: 1 crash report(s) + fatal-signals.log."));

        // Only recent ones: nothing goes.
        auto none = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        QTest::mouseClick(page.btn_delete_old_debug_logs, Qt::LeftButton);
        QCOMPARE(none->text, QStringLiteral("Deleted 0 old crash report(s) (older than 30 days)."));
        QCOMPARE(files().size(), 2);
    }

    void deletingEverything()
    {
        QVERIFY(make(QStringLiteral("Tavelo-crash-20261214-000000.zip")));
        QVERIFY(make(CrashDumpHandler::fatalLogName()));
        QVERIFY(make(QStringLiteral("notes.txt")));
        QVERIFY(QDir(folder()).mkpath(QStringLiteral("kept")));
        PageDebugging page;

        auto no = MessageBoxAnswerer::answerNext(QMessageBox::No);
        QTest::mouseClick(page.btn_delete_all_debug_logs, Qt::LeftButton);
        QVERIFY(no->answered);
        QCOMPARE(no->text, QStringLiteral("Delete all crash reports and debug logs?"));
        QCOMPARE(files().size(), 3);

        auto yes = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        auto done = MessageBoxAnswerer::answerNext(QMessageBox::Ok, 20000);
        QTest::mouseClick(page.btn_delete_all_debug_logs, Qt::LeftButton);
        QVERIFY(yes->answered);
        QTRY_VERIFY(done->answered);
        QCOMPARE(done->text, QStringLiteral("Deleted 3 file(s)."));
        QVERIFY(files().isEmpty());
        QVERIFY(QDir(folder()).exists(QStringLiteral("kept")));
        QCOMPARE(details(page), QStringLiteral("Files: 0 crash report(s)."));
    }

    // No keeps the file; Yes leaves none, and the next read gives defaults.
    void resettingTheSettings()
    {
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("dark"));
        SettingsManager::_get_settings()->sync();
        const QString file = SettingsManager::_get_settings()->fileName();
        QVERIFY(QFile::exists(file));
        PageDebugging page;

        auto no = MessageBoxAnswerer::answerNext(QMessageBox::No);
        QTest::mouseClick(page.btn_reset_settings, Qt::LeftButton);
        QCOMPARE(no->title, QStringLiteral("Reset settings"));
        QCOMPARE(
            no->text,
            QStringLiteral(
                "This will delete your current settings file (.config) and requires restart. Continue?"));
        QVERIFY(QFile::exists(file));

        auto yes = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        auto done = MessageBoxAnswerer::answerNext(QMessageBox::Ok, 20000);
        QTest::mouseClick(page.btn_reset_settings, Qt::LeftButton);
        QVERIFY(yes->answered);
        QTRY_VERIFY(done->answered);
        QCOMPARE(done->text, QStringLiteral("Settings were reset successfully. Please restart Tavelo."));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/theme"), QStringLiteral("auto")).toString(),
                 QStringLiteral("auto"));
        QSettings fresh(file, QSettings::NativeFormat);
        QVERIFY(fresh.allKeys().isEmpty());
    }

    // Copy takes what is shown; a change shows only after Refresh.
    void theReportRefreshedAndCopied()
    {
        qunsetenv("GDM_LANG");
        PageDebugging page;
        QVERIFY(page.runtime_environment->isReadOnly());
        QCOMPARE(page.runtime_environment->lineWrapMode(), QTextEdit::NoWrap);
        QVERIFY(page.runtime_environment->toPlainText().contains(QStringLiteral("\"gdm_lang\": null")));
        qputenv("GDM_LANG", "pt_BR");
        QTest::mouseClick(page.btn_copy_runtime, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), page.runtime_environment->toPlainText());
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\"gdm_lang\": null")));

        QTest::mouseClick(page.btn_refresh_runtime, Qt::LeftButton);
        QVERIFY(page.runtime_environment->toPlainText().contains(QStringLiteral("\"gdm_lang\": \"pt_BR\"")));
        QTest::mouseClick(page.btn_copy_runtime, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), page.runtime_environment->toPlainText());
    }
};

TAVELO_TEST_MAIN(TestPageDebugging)
#include "TestPageDebugging.moc"
