#include "DialogAnswerer.h"
#include "LockPassword.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "downloads/DownloadManager.h"
#include "gui/accounts/Browser.h"
#include "gui/dialogs/DownloadDialog.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "webengine/WebView.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <memory>

using namespace WebEngineTest;

namespace {
const QString PASSWORD = QStringLiteral("s3cret lock");
// What a page puts in its dialogs in these tests: never to be seen while locked.
const QString SECRET = QStringLiteral("<b>Ana</b>: the code is 4711");
} // namespace

// The real window with one account on the fake client; the page asks for
// dialogs, files and permissions around a lock, and what would reach the
// desktop is recorded instead.
class TestLockedPageDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    WebView *m_view = nullptr;
    AppLock *m_lock = AppLock::instance();
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DesktopCapture> m_desktop;

    // Every window of the program on screen besides the main window (whose
    // lock screen is all it shows while locked).
    QStringList shownOverTheLock() const
    {
        QStringList shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget != m_window.get() && widget->isVisible())
                shown << QString::fromLatin1(widget->metaObject()->className());
        }
        return shown;
    }

    bool unlock() { return TestSupport::unlock_with(PASSWORD) && !m_lock->is_locked(); }

    template<typename Dialog> static Dialog *shownDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    static DownloadDialog *waitingDownloadDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<DownloadDialog *>(widget); dialog && dialog->is_hidden_by_lock())
                return dialog;
        }
        return nullptr;
    }

    QStringList filesIn() const { return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden); }

    QList<QUrl> openedFiles() const { return m_desktop->opened; }

    // Starts the page's script without waiting for it (it waits on its
    // dialog); `answer` fills in with what the script returned.
    void runWithoutWaiting(const QString &script, std::shared_ptr<QVariant> answer)
    {
        m_view->page()->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        startFakeClient(this);
        TestSupport::completeOnboarding();
        QVERIFY(User::create_new_user());
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_desktop = std::make_unique<DesktopCapture>(QStringList {QStringLiteral("file")});

        m_window = WindowFixture::open(WindowFixture::Options().size(1000, 700).exposed());
        QVERIFY(m_window);
        QCOMPARE(m_window->browser->web_views().size(), 1);
        m_view = m_window->browser->web_views().first();
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_desktop.reset();
    }

    void init()
    {
        if (m_lock->is_locked())
            QVERIFY(unlock());
        m_folder = std::make_unique<QTemporaryDir>();
        DownloadManager::set_path(m_folder->path());
        m_desktop->opened.clear();
        QVERIFY(shownOverTheLock().isEmpty());
    }

    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                widget->close();
        }
    }

    void javaScriptDialogs_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("cancelled");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("alert") << QStringLiteral("alert") << QStringLiteral("undefined")
                               << QStringLiteral("QMessageBox");
        QTest::newRow("confirm") << QStringLiteral("confirm") << QStringLiteral("false")
                                 << QStringLiteral("QMessageBox");
        QTest::newRow("prompt") << QStringLiteral("prompt") << QStringLiteral("null")
                                << QStringLiteral("QInputDialog");
    }

    // Asked while locked, the page's dialog is answered at once as a cancel
    // and nothing shows; the page goes on running behind the lock.
    void javaScriptDialogs()
    {
        QFETCH(QString, call);
        QFETCH(QString, cancelled);
        m_lock->lock();
        QVERIFY(m_lock->is_locked());
        const QString script = QStringLiteral("String(window.%1(%2, 'draft'))")
                                   .arg(call, QStringLiteral("\"") + SECRET + u'"');
        QCOMPARE(js(m_view->page(), script).toString(), cancelled);
        QCOMPARE(shownOverTheLock(), QStringList());
        QVERIFY(unlock());
    }

    void javaScriptDialogsOpenAtTheLock_data() { javaScriptDialogs_data(); }

    // Open when the lock comes, it goes as a cancel: nothing of it over the
    // lock screen, nothing of it after the unlock.
    void javaScriptDialogsOpenAtTheLock()
    {
        QFETCH(QString, call);
        QFETCH(QString, cancelled);
        QFETCH(QString, dialogClass);
        auto answer = std::make_shared<QVariant>();
        QStringList shown;
        QStringList texts;
        QList<Qt::TextFormat> formats;
        // The dialog runs its own loop: it is looked at, and the lock comes,
        // from inside that loop.
        const auto seen = DialogAnswerer::next<QDialog>(
            [&](QDialog *dialog) {
                shown = shownOverTheLock();
                for (QLabel *label : dialog->findChildren<QLabel *>()) {
                    if (!label->text().isEmpty()) {
                        texts << label->text();
                        formats << label->textFormat();
                    }
                }
                m_lock->lock();
            },
            15000);
        runWithoutWaiting(
            QStringLiteral("String(window.%1(%2, 'draft'))").arg(call, QStringLiteral("\"") + SECRET + u'"'),
            answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer->toString(), cancelled, 15000);
        QVERIFY(*seen);
        QCOMPARE(shown, QStringList {dialogClass});
        // The page's words as they are, never as markup.
        QVERIFY2(texts.contains(SECRET), qPrintable(texts.join(u'|')));
        QVERIFY(std::all_of(formats.cbegin(), formats.cend(),
                            [](Qt::TextFormat format) { return format == Qt::PlainText; }));
        QVERIFY(m_lock->is_locked());
        QCOMPARE(shownOverTheLock(), QStringList());
        QVERIFY(unlock());
        // The page answers again, and nothing came back with the unlock.
        QCOMPARE(js(m_view->page(), QStringLiteral("1 + 1")).toInt(), 2);
        QCOMPARE(shownOverTheLock(), QStringList());
    }

    // The download dialog of a download asked about before the lock hides
    // with the accounts, unanswered, and comes back with them; its Open and
    // Open folder hand nothing to the desktop meanwhile.
    void theDownloadDialogWaitsForTheUnlock()
    {
        QPointer<DownloadDialog> dialog
            = startDownload(m_view->page(), QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        // Its menu open, as a user has it while choosing.
        dialog->btn_more->menu()->popup(dialog->btn_more->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(dialog->btn_more->menu()->isVisible());

        m_lock->lock();
        QCOMPARE(shownOverTheLock(), QStringList());
        QVERIFY(dialog);
        QVERIFY(!dialog->btn_more->menu()->isVisible());
        dialog->btn_open->click();
        dialog->action_open_folder->trigger();
        QVERIFY(dialog);
        QCOMPARE(openedFiles(), QList<QUrl>());
        QCOMPARE(shownOverTheLock(), QStringList());

        QVERIFY(unlock());
        QTRY_VERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->title->text(), QStringLiteral("sample.txt"));
        dialog->btn_open->click();
        QTRY_COMPARE_WITH_TIMEOUT(openedFiles().size(), 1, 15000);
        QCOMPARE(openedFiles().first().toLocalFile(), m_folder->filePath(QStringLiteral("sample.txt")));
        QVERIFY(!dialog || !dialog->isVisible());
    }

    // The Save as dialog over the download dialog goes too, choosing nothing.
    void saveAsAtTheLockSavesNothing()
    {
        QPointer<DownloadDialog> dialog
            = startDownload(m_view->page(), QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        const auto seen = DialogAnswerer::next<QFileDialog>([this](QFileDialog *) { m_lock->lock(); }, 15000);
        // Returns once the lock ended the Save as dialog's loop.
        dialog->action_save_as->trigger();
        QVERIFY(*seen);
        QVERIFY(m_lock->is_locked());
        QCOMPARE(shownOverTheLock(), QStringList());
        QVERIFY(dialog);
        QVERIFY(filesIn().isEmpty());
        QVERIFY(unlock());
        QTRY_VERIFY(dialog && dialog->isVisible());
        QVERIFY(!shownDialog<QFileDialog>());
        dialog->btn_save->click();
        QTRY_COMPARE(filesIn(), QStringList {QStringLiteral("sample.txt")});
    }

    // A download that starts while locked is kept; its dialog waits.
    void aDownloadStartingWhileLockedWaits()
    {
        m_lock->lock();
        QSignalSpy requested(m_view->profile, &QWebEngineProfile::downloadRequested);
        js(m_view->page(),
           QStringLiteral("(function () { var a = document.createElement('a');"
                          " a.href = '/download/sample.txt?name=while-locked.txt';"
                          " document.body.appendChild(a); a.click(); a.remove(); })();"));
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 1, 15000);
        const QPointer<QWebEngineDownloadRequest> download
            = requested.first().first().value<QWebEngineDownloadRequest *>();
        QPointer<DownloadDialog> dialog = waitingDownloadDialog();
        QVERIFY(dialog);
        QCOMPARE(shownOverTheLock(), QStringList());
        // Kept: fetched meanwhile perhaps, but neither cancelled nor failed.
        QVERIFY(download);
        QVERIFY(download->state() == QWebEngineDownloadRequest::DownloadInProgress
                || download->state() == QWebEngineDownloadRequest::DownloadCompleted);

        QVERIFY(unlock());
        QTRY_VERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->title->text(), QStringLiteral("while-locked.txt"));
        dialog->btn_save->click();
        QTRY_COMPARE(filesIn(), QStringList {QStringLiteral("while-locked.txt")});
        QCOMPARE(openedFiles(), QList<QUrl>());
    }

    // Open pressed just before the lock: the file is saved behind the lock,
    // and handed to the desktop only after the unlock.
    void openPressedBeforeTheLockWaitsForTheUnlock()
    {
        DownloadDialog *dialog = startDownload(m_view->page(), QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        dialog->btn_open->click();
        m_lock->lock();
        // Finished: the file is in place, and the open would have followed
        // at once.
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(), QStringList {QStringLiteral("sample.txt")}, 15000);
        QCOMPARE(openedFiles(), QList<QUrl>());
        QVERIFY(unlock());
        QCOMPARE(openedFiles().size(), 1);
        QCOMPARE(openedFiles().first().toLocalFile(), m_folder->filePath(QStringLiteral("sample.txt")));
    }

    // The file chooser of an upload open when the lock comes goes, choosing
    // nothing; the page gets no file.
    void theFileChooserGoesAtTheLock()
    {
        js(m_view->page(),
           QStringLiteral("var pick = document.createElement('input'); pick.type = 'file';"
                          " pick.id = 'pick'; pick.style.cssText = 'position:fixed;left:10px;"
                          "top:10px;width:200px;height:40px;z-index:100000';"
                          " window.__picked = 0; pick.onchange = function () {"
                          " window.__picked = pick.files.length; };"
                          " document.body.appendChild(pick); true"));
        const auto seen = DialogAnswerer::next<QFileDialog>([this](QFileDialog *) { m_lock->lock(); }, 15000);
        QVERIFY(clickElement(m_view, QStringLiteral("pick")));
        QTRY_VERIFY_WITH_TIMEOUT(*seen, 15000);
        QVERIFY(m_lock->is_locked());
        QTRY_COMPARE(shownOverTheLock(), QStringList());
        QVERIFY(unlock());
        QCOMPARE(js(m_view->page(), QStringLiteral("window.__picked + pick.files.length")).toInt(), 0);
        QCOMPARE(shownOverTheLock(), QStringList());
        js(m_view->page(), QStringLiteral("pick.remove(); true"));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestLockedPageDialogs)
#include "TestLockedPageDialogs.moc"
