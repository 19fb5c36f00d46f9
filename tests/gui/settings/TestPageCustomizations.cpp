/*
 * Works the page for custom style sheets and scripts through its buttons, dialogs and tables,
 * against a local HTTPS server and a fake client, and checks the stored files, the messages and
 * the colour the web view paints. Qt Test runs the tests in the order they are declared, and that
 * order matters here: paint.css, dark.css and 123.user.css are made by one test and used by later
 * ones. Modal dialogs are answered by a handler registered before the click that opens them, and
 * its result is read once the click has returned. cleanup() closes the settings after each test,
 * but the files, the switches and the window stay.
 */
#include "DialogAnswerer.h"
#include "FileDialogAnswerer.h"
#include "HttpsTestServer.h"
#include "MessageBoxAnswerer.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "customizations/CssPreviewService.h"
#include "customizations/CustomizationsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/AssetEditorDialog.h"
#include "gui/settings/ImportUrlDialog.h"
#include "gui/settings/PageCustomizations.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "ui_PageCustomizations.h"
#include "ui_Settings.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace WebEngineTest;
using CM = CustomizationsManager;

// The Customizations page in the real window: files made, edited, imported
// and removed through its controls, and what the fake client's page shows
// after its reload.
class TestPageCustomizations : public QObject
{
    Q_OBJECT

private:
    // Null until window() is first called, because the first test needs a program without a
    // window. Code that must not create one, such as cleanup(), reads this member directly.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<HttpsTestServer> m_server;
    // Holds the certificates made for the run, from which the server takes its certificate and
    // key. The directory is deleted with the test object.
    QTemporaryDir m_certificates;
    // Holds the pictures and style sheets that the file dialogs are made to choose, kept apart
    // from the program's own asset directories.
    QTemporaryDir m_files;
    // Messages received through the page's feedback signal, next to what its label shows.
    // cleanup() empties the list, so a test sees only its own messages.
    QStringList m_feedback;

    // The colour the painting style sheets give the page, expected again by pageColour().
    static const QColor BLUE;
    // The client's own colour where pageColour() looks, before any style.
    QColor m_clientColour;

    // Creates and shows the window on first use and returns the same one afterwards. The tests
    // call this rather than open a window in initTestCase(), so the moment it appears is decided
    // by the first test that needs it.
    MainWindow *window()
    {
        if (!m_window) {
            m_window = std::make_unique<MainWindow>();
            m_window->show();
        }
        return m_window.get();
    }

    // Needs at least one web view, since first() must not be called on an empty list. Like
    // window(), it creates the window if there is none.
    WebView *view() { return window()->browser->web_views().first(); }

    // Opens the page by its button in the settings and records its messages from then on. It can
    // return null, in which case nothing is connected. The pointer is good only until the settings
    // close, so a test that closes them has to call this again.
    PageCustomizations *openPage()
    {
        auto *page = WindowFixture::openPage<PageCustomizations>(window(),
                                                                 QStringLiteral("btn_page_customizations"));
        // The signal is recorded as well as the label, so a test can check that both carry the
        // same message.
        if (page)
            connect(page, &PageCustomizations::feedback, this, [this](const QString &m) { m_feedback << m; });
        return page;
    }

    static QString feedbackOf(PageCustomizations *page) { return page->ui->feedback_label->text(); }

    // Turns a table into strings that compare in one go: the tick in column 0 becomes "[x] " or "[
    // ] ", and the name in column 1 follows, as in "[x] paint.css".
    static QStringList rows(QTableWidget *table)
    {
        QStringList list;
        for (int row = 0; row < table->rowCount(); ++row)
            list << (table->item(row, 0)->checkState() == Qt::Checked ? QStringLiteral("[x] ")
                                                                      : QStringLiteral("[ ] "))
                    + table->item(row, 1)->text();
        return list;
    }

    // Makes the row with this name current, which is what the edit, delete and preview controls
    // act on. Returns false when no row has the name, so callers wrap it in QVERIFY to stop there.
    static bool select(QTableWidget *table, const QString &name)
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 1)->text() == name) {
                table->setCurrentCell(row, 1);
                return true;
            }
        }
        return false;
    }

    // Fills the editor and presses Save; the dialog stays open when the save
    // failed, and is then cancelled after its state was recorded.
    struct EditorState
    {
        // True when Save did not close the dialog. Only then are the error and text below filled
        // in; after a successful save they stay empty.
        bool stayedOpen = false;
        QString error;
        QString text;
        // Title and name are recorded before anything is typed, so they show what the page itself
        // put into the dialog.
        QString title;
        QString name;
    };
    // Registers the answer for the next editor and returns at once; the fields are filled later,
    // while the dialog is open. The state is shared between the handler and the test, so it
    // outlives whichever ends first. Passing no text leaves the content as the dialog loaded it,
    // which is how a plain rename is made.
    static std::shared_ptr<EditorState> answerEditor(const QString &name, const std::optional<QString> &text)
    {
        auto state = std::make_shared<EditorState>();
        DialogAnswerer::next<AssetEditorDialog>([state, name, text](AssetEditorDialog *dialog) {
            state->title = dialog->windowTitle();
            state->name = dialog->file_name_edit->text();
            dialog->file_name_edit->setText(name);
            if (text)
                dialog->content_edit->setPlainText(*text);
            // The dialog's own button is clicked rather than accept() called, so that its checks
            // run.
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            if (dialog->isVisible()) {
                state->stayedOpen = true;
                // A hidden label may hold text that the user does not see, so it counts as no
                // error.
                state->error = dialog->error_label->isVisible() ? dialog->error_label->text() : QString();
                state->text = dialog->content_edit->toPlainText();
                // Without this a refused dialog would stay open over the tests that follow.
                dialog->reject();
            }
        });
        return state;
    }

    // Answers the next address dialog; the returned flag becomes true once that has happened. With
    // the name left empty the page has to take it from the address, so "/themes/dark.css" is
    // stored as dark.css.
    static std::shared_ptr<bool> answerUrl(const QString &url, const QString &name = QString())
    {
        return DialogAnswerer::next<ImportUrlDialog>([url, name](ImportUrlDialog *dialog) {
            dialog->url_edit->setText(url);
            dialog->file_name_edit->setText(name);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
    }

    // Samples the middle pixel of the view. Width and height are those of the grabbed image and
    // not of the widget, so the point is right on a scaled screen too.
    QColor pageColour()
    {
        const QImage image = view()->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Back to the page, as the user would, to see what the reload brought.
    bool reloadedAndShown()
    {
        // The settings have to go first, since the grab in pageColour() needs the web view itself
        // to be on show.
        window()->close_settings();
        return waitForClient(view()->page());
    }

    // Writes a plain picture of the given size and returns its path, or an empty string when it
    // could not be saved. The suffix of the name decides the file format.
    QString image(const QString &name, const QSize &size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString path = m_files.filePath(name);
        return picture.save(path) ? path : QString();
    }

    // Only for paths that begin with a slash, as the origin is put in front unchanged.
    QString url(const QString &path) const { return m_server->origin() + path; }

private slots:
    // Runs once, and its steps build on each other: the certificates come before the server that
    // loads them, and the server before the setting that needs its port. No window is created
    // here, because the first test depends on that.
    void initTestCase()
    {
        startFakeClient(this);
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(TestCertificates::make(m_certificates.path()), "openssl is missing: run scripts/bootstrap");
        QVERIFY(TestCertificates::trustCa(m_certificates.path()));
        m_server = std::make_unique<HttpsTestServer>(m_certificates.filePath(QStringLiteral("server.pem")),
                                                     m_certificates.filePath(QStringLiteral("server.key")));
        QVERIFY(m_server->start());
        // Names the local server as the style gallery, so that /api/style/123.user.css counts as a
        // gallery address and its preview is looked for on the same server. The port is asked of
        // the running server, so this comes after start().
        qputenv("TAVELO_USERSTYLE_GALLERY", QStringLiteral("localhost:%1").arg(m_server->port()).toUtf8());

        m_server->route(QStringLiteral("/themes/dark.css"),
                        {200, "body { color: red; }", {}, true, 0, false});
        m_server->route(QStringLiteral("/api/style/123.user.css"),
                        {200, "body { color: green; }", {}, true, 0, false});
        // The preview is PNG data under a path ending in .webp. theGalleryPreviewIsShown() expects
        // it at its 40 by 30 size, so the picture must load whatever the suffix says.
        QByteArray png;
        QBuffer buffer(&png);
        QImage(QSize(40, 30), QImage::Format_RGB32).save(&buffer, "PNG");
        m_server->route(QStringLiteral("/preview/123/0.webp"), {200, png, {}, true, 0, false});
        m_server->route(QStringLiteral("/tools/script.js"), {200, "window.x = 1;", {}, true, 0, false});
        // One byte above the limit, the smallest download that has to be refused for its size.
        m_server->route(QStringLiteral("/huge.css"),
                        {200, QByteArray(CM::MAX_DOWNLOAD_SIZE + 1, 'a'), {}, true, 0, false});
        m_server->route(QStringLiteral("/missing.css"), {404, "no", {}, true, 0, false});
        // A well-formed userstyle that names only example.org, to be refused for its target and
        // not for its syntax.
        m_server->route(QStringLiteral("/elsewhere.css"),
                        {200, "@-moz-document domain(\"example.org\") { a {} }", {}, true, 0, false});
        QVERIFY(User::create_new_user());
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    // Runs after each test function and each data row. It closes the settings a test left open,
    // also when the test stopped early at a failed check.
    void cleanup()
    {
        // Reads the member and not window(), which would create the window after the first test.
        if (m_window && m_window->app_settings)
            m_window->close_settings();
        // An object handed to deleteLater() lives on until the event loop gets to it. Deleting it
        // here keeps the old page from reaching into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Emptied last, so that nothing said while the page was closing is carried over.
        m_feedback.clear();
    }

    // Runs before any window exists.
    void theAccountScopeNeedsAnAccountView()
    {
        // Built without the settings window around it, and window() has not been called yet, so
        // there is no account to show. This has to stay ahead of the tests that open the window.
        PageCustomizations page;
        QCOMPARE(page.ui->account_label->text(), QStringLiteral("Current account: unavailable"));
        QVERIFY(page.ui->inherit_checkbox->isHidden());
        // Index 1 is the account scope. Choosing it without an account springs back to Global, in
        // the box as well as in the page's own state.
        page.ui->scope_combo->setCurrentIndex(1);
        QCOMPARE(page.ui->scope_combo->currentText(), QStringLiteral("Global"));
        QCOMPARE(page.current_scope, CM::SCOPE_GLOBAL);
        QVERIFY(page.ui->inherit_checkbox->isHidden());
    }

    // Made on the page, switched on, reloaded: the page shows it.
    void aStyleSheetMadeOnThePageReachesThePage()
    {
        // The first call that creates the window, which then stays for the rest of the run.
        QVERIFY(waitForClient(view()->page()));
        // Painted: a frame not painted yet is white or black.
        QTRY_VERIFY((m_clientColour = pageColour()) != QColor(Qt::white)
                    && m_clientColour != QColor(Qt::black));
        // If the client were already this colour, the comparison at the end would prove nothing.
        QVERIFY(m_clientColour != BLUE);
        PageCustomizations *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->ui->account_label->text(),
                 QStringLiteral("Current account: Unnamed account (storage-whats)"));
        QVERIFY(!page->ui->css_enabled->isChecked());

        // The answer is registered before the click, because the dialog opens and closes within
        // it.
        auto editor
            = answerEditor(QStringLiteral("paint.css"),
                           QStringLiteral("html, body, body * { background: rgb(12, 34, 250) !important; }"));
        QTest::mouseClick(page->ui->btn_css_create, Qt::LeftButton);
        QVERIFY(!editor->stayedOpen);
        QCOMPARE(editor->title, QStringLiteral("Create file"));
        // The name the editor offered before the test typed its own.
        QCOMPARE(editor->name, QStringLiteral("custom.css"));
        QCOMPARE(feedbackOf(page), QStringLiteral("File created: paint.css"));
        // A new file is ticked without further action, yet it has no effect until the switch for
        // its kind is on as well.
        QCOMPARE(rows(page->ui->css_files), QStringList {QStringLiteral("[x] paint.css")});

        page->ui->css_enabled->setChecked(true);
        // Set up before the click, so that a load finishing early is not missed.
        QSignalSpy loaded(view()->page(), &QWebEnginePage::loadFinished);
        QTest::mouseClick(page->ui->btn_save_reload, Qt::LeftButton);
        QVERIFY(CM::get_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QCOMPARE(feedbackOf(page), QStringLiteral("All pages reloaded."));
        QVERIFY(loaded.wait(20000));
        QVERIFY(reloadedAndShown());
        // A finished load does not mean a painted frame, so the colour is polled.
        QTRY_COMPARE(pageColour(), BLUE);
    }

    // A style sheet for another site is refused; the editor keeps the text
    // and says why, and nothing is written.
    void aRefusedUserstyleKeepsTheEditorsText()
    {
        // The rule is valid CSS but limited to another domain, which is what the page objects to.
        const QString elsewhere
            = QStringLiteral("@-moz-document domain(\"example.org\") { a { color: red; } }");
        PageCustomizations *page = openPage();
        auto created = answerEditor(QStringLiteral("other.css"), elsewhere);
        QTest::mouseClick(page->ui->btn_css_create, Qt::LeftButton);
        QVERIFY(created->stayedOpen);
        QCOMPARE(created->error, QStringLiteral("This userstyle does not target WhatsApp Web."));
        QCOMPARE(created->text, elsewhere);
        QCOMPARE(feedbackOf(page), QStringLiteral("This userstyle does not target WhatsApp Web."));
        // Only the file of the test before is listed, so other.css was not written.
        QCOMPARE(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS),
                 QStringList {QStringLiteral("paint.css")});

        QVERIFY(select(page->ui->css_files, QStringLiteral("paint.css")));
        // Kept to show after both failed saves below that the file still has its old content.
        const QString before
            = CM::read_asset_file_content(QStringLiteral("paint.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).value;
        // Changes name and text together, so that a rename done ahead of the check would show as a
        // missing paint.css.
        auto edited = answerEditor(QStringLiteral("moved.css"), elsewhere);
        QTest::mouseClick(page->ui->btn_css_edit, Qt::LeftButton);
        QVERIFY(edited->stayedOpen);
        QCOMPARE(edited->title, QStringLiteral("Edit CSS: paint.css"));
        QCOMPARE(edited->text, elsewhere);
        QCOMPARE(edited->error, QStringLiteral("This userstyle does not target WhatsApp Web."));
        // Refused before anything moved: same name, same text.
        QCOMPARE(
            CM::read_asset_file_content(QStringLiteral("paint.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).value,
            before);

        // A write that fails keeps the editor and its text too.
        const QString kept = QStringLiteral("body { color: green; }");
        const QString path
            = CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_CSS) + QStringLiteral("/paint.css");
        // answerEditor() does not fit here, as the file has to be swapped while the dialog is
        // open: after the editor has loaded it and before Save writes it.
        auto unwritable = std::make_shared<EditorState>();
        DialogAnswerer::next<AssetEditorDialog>([unwritable, kept, path](AssetEditorDialog *dialog) {
            // The file turns into a folder while the editor is open.
            QFile::rename(path, path + QStringLiteral(".away"));
            // A path that is a directory cannot be opened for writing, whatever rights the user
            // running the test has.
            QDir().mkpath(path);
            dialog->content_edit->setPlainText(kept);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            unwritable->stayedOpen = dialog->isVisible();
            unwritable->error = dialog->error_label->text();
            unwritable->text = dialog->content_edit->toPlainText();
            dialog->reject();
            // The real file goes back before the handler ends, because the rest of this test and
            // later ones use paint.css.
            QDir().rmdir(path);
            QFile::rename(path + QStringLiteral(".away"), path);
        });
        QTest::mouseClick(page->ui->btn_css_edit, Qt::LeftButton);
        QVERIFY(unwritable->stayedOpen);
        QCOMPARE(unwritable->error, QStringLiteral("Could not save file."));
        QCOMPARE(unwritable->text, kept);
        QCOMPARE(feedbackOf(page), QStringLiteral("Could not save file."));
        QCOMPARE(
            CM::read_asset_file_content(QStringLiteral("paint.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS).value,
            before);

        // The name is checked even when the text is fine, and the refusal again leaves the editor
        // open.
        auto empty = answerEditor(QString(), QStringLiteral("a {}"));
        QTest::mouseClick(page->ui->btn_css_create, Qt::LeftButton);
        QVERIFY(empty->stayedOpen);
        QCOMPARE(empty->error, QStringLiteral("File name cannot be empty."));
    }

    // Covers an edit that changes name and text at once, after first trying the button with
    // nothing selected.
    void editingSavesUnderTheNewName()
    {
        PageCustomizations *page = openPage();
        // A page just opened has no current row, so the click ends in a message and no dialog
        // needs an answer.
        QTest::mouseClick(page->ui->btn_js_edit, Qt::LeftButton);
        QCOMPARE(feedbackOf(page), QStringLiteral("Select a file first."));

        auto created = answerEditor(QStringLiteral("mark.js"), QStringLiteral("window.a = 1;"));
        QTest::mouseClick(page->ui->btn_js_create, Qt::LeftButton);
        QVERIFY(select(page->ui->js_files, QStringLiteral("mark.js")));
        auto edited = answerEditor(QStringLiteral("marker.js"), QStringLiteral("window.a = 2;"));
        QTest::mouseClick(page->ui->btn_js_edit, Qt::LeftButton);
        QVERIFY(!edited->stayedOpen);
        QCOMPARE(edited->title, QStringLiteral("Edit JavaScript: mark.js"));
        QCOMPARE(feedbackOf(page), QStringLiteral("File saved: marker.js"));
        // The list has to match exactly, so the old mark.js must be gone and not merely joined by
        // the new name.
        QCOMPARE(rows(page->ui->js_files), QStringList {QStringLiteral("[x] marker.js")});
        QCOMPARE(
            CM::read_asset_file_content(QStringLiteral("marker.js"), CM::SCOPE_GLOBAL, CM::TYPE_JS).value,
            QStringLiteral("window.a = 2;"));
    }

    void importingFromDisk()
    {
        // Writes a file for the dialog to choose and returns its full path, or an empty string if
        // it could not be opened or fully written. The QFile closes when the lambda returns, so
        // the content is on disk before the page reads it.
        const auto put = [this](const QString &name, const QByteArray &text) {
            QFile file(m_files.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? file.fileName()
                                                                                      : QString();
        };
        PageCustomizations *page = openPage();
        // The file is written and the answer registered before the click, as with the other
        // dialogs.
        auto answer = FileDialogAnswerer::answerNext(put(QStringLiteral("disk.css"), "a { color: red; }"));
        QTest::mouseClick(page->ui->btn_css_import, Qt::LeftButton);
        QVERIFY(answer->answered);
        QCOMPARE(answer->caption, QStringLiteral("Select file"));
        QCOMPARE(feedbackOf(page), QStringLiteral("File imported successfully."));
        QVERIFY(rows(page->ui->css_files).contains(QStringLiteral("[x] disk.css")));

        auto refused = FileDialogAnswerer::answerNext(
            put(QStringLiteral("far.css"), "@-moz-document domain(\"example.org\") { a {} }"));
        QTest::mouseClick(page->ui->btn_css_import, Qt::LeftButton);
        QVERIFY(refused->answered);
        QCOMPARE(feedbackOf(page), QStringLiteral("This userstyle does not target WhatsApp Web."));
        // The refusal has to come before the copy into the asset directory, not after it.
        QVERIFY(
            !QFile::exists(CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_CSS) + QStringLiteral("/far.css")));

        auto cancelled = FileDialogAnswerer::cancelNext();
        QTest::mouseClick(page->ui->btn_js_import, Qt::LeftButton);
        QVERIFY(cancelled->answered);
        // Cancelling says nothing, so the label still shows the refusal from the import before.
        QCOMPARE(feedbackOf(page), QStringLiteral("This userstyle does not target WhatsApp Web."));
    }

    // Paths that start with a slash are fetched from the test server; the others are typed into
    // the dialog as they stand. The first two rows leave dark.css and 123.user.css behind for the
    // preview tests further down.
    void importsFromAnAddress_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Not a gallery address, so no preview is found and the message says so. The gallery row
        // below it has one and gets the short message.
        QTest::newRow("style sheet") << CM::TYPE_CSS << "/themes/dark.css"
                                     << "File imported: dark.css. No preview found, upload one manually.";
        QTest::newRow("gallery style") << CM::TYPE_CSS << "/api/style/123.user.css"
                                       << "File imported: 123.user.css";
        QTest::newRow("script") << CM::TYPE_JS << "/tools/script.js"
                                << "File imported: script.js";
        QTest::newRow("too large") << CM::TYPE_CSS << "/huge.css"
                                   << "Download is too large.";
        QTest::newRow("not found") << CM::TYPE_CSS << "/missing.css"
                                   << "Could not download CSS from URL.";
        QTest::newRow("another site") << CM::TYPE_CSS << "/elsewhere.css"
                                      << "This userstyle does not target WhatsApp Web.";
        // A full address, since the server's origin would make it HTTPS. It has to be refused for
        // its scheme.
        QTest::newRow("plain http") << CM::TYPE_JS << "http://localhost/tools/script.js"
                                    << "Only HTTPS URLs are allowed.";
        QTest::newRow("no address css") << CM::TYPE_CSS << ""
                                        << "Enter a CSS HTTPS URL.";
        QTest::newRow("no address js") << CM::TYPE_JS << ""
                                       << "Enter a JavaScript HTTPS URL.";
    }

    // The page is busy while the download waits, then says what came of it.
    void importsFromAnAddress()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, message);
        PageCustomizations *page = openPage();
        // Watches from before the click, so that the change to busy is counted.
        QSignalSpy busy(page, &PageCustomizations::busy_changed);
        // An empty path does not start with a slash, so it stays empty and the dialog is confirmed
        // with nothing in it.
        const QString address = path.startsWith(u'/') ? url(path) : path;
        auto asked = answerUrl(address);
        QTest::mouseClick(type == CM::TYPE_CSS ? page->ui->btn_css_import_url : page->ui->btn_js_import_url,
                          Qt::LeftButton);
        // Shows that the dialog really came up and was answered, without which the checks below
        // could pass on an old state.
        QVERIFY(*asked);
        // An empty address is turned down at once. Any other, even the plain HTTP one, makes the
        // page busy first, so its verdict arrives only later.
        if (!path.isEmpty()) {
            QCOMPARE(busy.size(), 1);
            // Just after the click the download is still under way, so the locked groups can be
            // seen here before the wait lets it finish.
            QVERIFY(page->is_busy());
            QVERIFY(!page->ui->css_files_group->isEnabled());
            QVERIFY(!page->ui->scope_group->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!page->is_busy(), 20000);
        }
        QCOMPARE(feedbackOf(page), message);
        // The signal and the label have to carry the same text.
        QCOMPARE(m_feedback.last(), message);
        QVERIFY(page->ui->css_files_group->isEnabled());
        if (message.startsWith(QStringLiteral("File imported: "))) {
            // The stored name is the last part of the path: "/api/style/123.user.css" gives
            // "123.user.css".
            const QString name = QFileInfo(path).fileName();
            QVERIFY(rows(type == CM::TYPE_CSS ? page->ui->css_files : page->ui->js_files)
                        .contains(QStringLiteral("[x] ") + name));
        }
    }

    // Uses the files that importsFromAnAddress() left behind, one with a preview and one without.
    void theGalleryPreviewIsShown()
    {
        PageCustomizations *page = openPage();
        QVERIFY(select(page->ui->css_files, QStringLiteral("123.user.css")));
        QCOMPARE(page->ui->css_preview_stack->currentWidget(), page->ui->css_preview_image_page);
        QVERIFY(page->_preview_pixmap);
        // The page keeps the picture at its full size, 40 by 30 as the server sent it, and scales
        // only what it shows.
        QCOMPARE(page->_preview_pixmap->size(), QSize(40, 30));

        // A style sheet without one offers the upload.
        QVERIFY(select(page->ui->css_files, QStringLiteral("dark.css")));
        QCOMPARE(page->ui->css_preview_stack->currentWidget(), page->ui->css_preview_placeholder_page);
        QCOMPARE(page->ui->css_preview_placeholder->text(), QStringLiteral("No preview available."));
        QVERIFY(!page->ui->css_preview_placeholder_upload_button->isHidden());
    }

    // A picture smaller than the pane keeps its size; a larger one is scaled
    // down to fit.
    void anUploadedPreviewFitsThePane()
    {
        // dark.css has no preview at this point, so the first upload goes through the
        // placeholder's button and the second through the replace button.
        PageCustomizations *page = openPage();
        QVERIFY(select(page->ui->css_files, QStringLiteral("dark.css")));
        auto small = FileDialogAnswerer::answerNext(image(QStringLiteral("small.png"), QSize(24, 16)));
        QTest::mouseClick(page->ui->css_preview_placeholder_upload_button, Qt::LeftButton);
        QVERIFY(small->answered);
        QCOMPARE(small->caption, QStringLiteral("Select preview image"));
        QCOMPARE(feedbackOf(page), QStringLiteral("Preview image updated."));
        QCOMPARE(page->ui->css_preview_stack->currentWidget(), page->ui->css_preview_image_page);
        // Polled, because the label may get its pixmap only after the layout has settled.
        QTRY_COMPARE(page->ui->css_preview_image->pixmap().size(), QSize(24, 16));

        auto large = FileDialogAnswerer::answerNext(image(QStringLiteral("large.png"), QSize(3000, 1500)));
        // The replace button shows while the pointer is over the picture.
        QVERIFY(page->ui->css_preview_replace_button->isHidden());
        // The event is sent by hand, so the result does not depend on where the real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(page->ui->css_preview_image_page, &enter);
        QVERIFY(!page->ui->css_preview_replace_button->isHidden());
        QTest::mouseClick(page->ui->css_preview_replace_button, Qt::LeftButton);
        QVERIFY(large->answered);
        const QSize room = page->ui->css_preview_image_page->size();
        // The small picture was 24 wide, so anything wider means that the new one has taken its
        // place. Measuring earlier could catch the old one.
        QTRY_VERIFY(page->ui->css_preview_image->pixmap().width() > 24);
        const QSize shown = page->ui->css_preview_image->pixmap().size();
        QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
        // The source is 3000 by 1500, so the shown width should be twice the height. Whole pixels
        // leave a remainder: 301 wide with 150 high differs by 1, which the margin of 2 allows.
        QVERIFY2(qAbs(shown.width() - 2 * shown.height()) <= 2,
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(room.width())
                                .arg(room.height())));

        // Save and Reload put the placeholder back, the row still selected.
        QTest::mouseClick(page->ui->btn_save, Qt::LeftButton);
        QCOMPARE(page->ui->css_preview_stack->currentWidget(), page->ui->css_preview_placeholder_page);
        QCOMPARE(page->ui->css_preview_placeholder->text(), QStringLiteral("Select a CSS file to preview."));
        QCOMPARE(feedbackOf(page), QStringLiteral("Customizations saved. Reload pages to apply changes."));
        // The preview goes back to its placeholder although the row is still current, so the two
        // must not be taken as one state.
        QCOMPARE(page->ui->css_files->item(page->ui->css_files->currentRow(), 1)->text(),
                 QStringLiteral("dark.css"));
    }

    // Changes only the name, from 123.user.css to gallery.css. The preview is stored apart from
    // the style sheet and has to move along with it; the deletion test next relies on the result.
    void aRenameKeepsThePreview()
    {
        PageCustomizations *page = openPage();
        QVERIFY(select(page->ui->css_files, QStringLiteral("123.user.css")));
        auto edited = answerEditor(QStringLiteral("gallery.css"), std::nullopt);
        QTest::mouseClick(page->ui->btn_css_edit, Qt::LeftButton);
        QVERIFY(!edited->stayedOpen);
        QCOMPARE(feedbackOf(page), QStringLiteral("File saved: gallery.css"));
        QVERIFY(select(page->ui->css_files, QStringLiteral("gallery.css")));
        QCOMPARE(page->ui->css_preview_stack->currentWidget(), page->ui->css_preview_image_page);
        // The page may still hold the old picture, so the stored preview is also looked up under
        // the new name.
        QVERIFY(CssPreviewService::get_css_preview_path(QStringLiteral("gallery.css"), CM::SCOPE_GLOBAL));
    }

    // Needs gallery.css and its preview from the rename test.
    void deletingAFileAndItsPreview()
    {
        PageCustomizations *page = openPage();
        QVERIFY(select(page->ui->css_files, QStringLiteral("gallery.css")));
        // Both paths are worked out while the files exist, so that their absence can be checked
        // after the deletion. The lookup has to succeed here, since its result is dereferenced
        // without a check.
        const QString preview
            = *CssPreviewService::get_css_preview_path(QStringLiteral("gallery.css"), CM::SCOPE_GLOBAL);
        const QString file
            = CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_CSS) + QStringLiteral("/gallery.css");

        // The refusal comes first: with No the file stays, so the same row can be deleted right
        // after.
        auto no = MessageBoxAnswerer::answerNext(QMessageBox::No);
        QTest::mouseClick(page->ui->btn_css_delete, Qt::LeftButton);
        QVERIFY(no->answered);
        QCOMPARE(no->title, QStringLiteral("Confirm deletion"));
        QCOMPARE(no->text, QStringLiteral("Delete selected CSS file: gallery.css?"));
        QCOMPARE(feedbackOf(page), QStringLiteral("Deletion cancelled."));
        QVERIFY(QFile::exists(file));

        auto yes = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        QTest::mouseClick(page->ui->btn_css_delete, Qt::LeftButton);
        QVERIFY(yes->answered);
        QCOMPARE(feedbackOf(page), QStringLiteral("File deleted."));
        QVERIFY(!QFile::exists(file));
        // The preview has to go with its style sheet, or it would be left without an owner.
        QVERIFY(!QFile::exists(preview));
        QVERIFY(!rows(page->ui->css_files).contains(QStringLiteral("[x] gallery.css")));
    }

    // A file switched off is stored at once and gone after the reload.
    void aFileSwitchedOffLeavesThePage()
    {
        // Relies on paint.css being ticked and on the CSS switch still being on from the test that
        // made the page blue.
        PageCustomizations *page = openPage();
        QTableWidget *table = page->ui->css_files;
        QVERIFY(select(table, QStringLiteral("paint.css")));
        // Changing the item's tick is enough to store the choice, with no press of Save.
        table->item(table->currentRow(), 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!CM::is_asset_file_enabled(QStringLiteral("paint.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QCOMPARE(feedbackOf(page),
                 QStringLiteral("CSS file disabled: paint.css. Save and reload to apply changes."));

        // Set up before Reload is clicked, for the same reason as in the first reload test.
        QSignalSpy loaded(view()->page(), &QWebEnginePage::loadFinished);
        QTest::mouseClick(page->ui->btn_reload, Qt::LeftButton);
        QCOMPARE(feedbackOf(page), QStringLiteral("All pages reloaded."));
        QVERIFY(loaded.wait(20000));
        QVERIFY(reloadedAndShown());
        // The client's own colour again, not merely another one (a blank
        // frame is not blue either).
        QTRY_COMPARE(pageColour(), m_clientColour);
    }

    // In the account scope with inheritance on, the file controls are locked
    // and only the inherit flag is stored; unlocking needs no Save.
    void theInheritLock()
    {
        // The manager's calls for the account scope take the account's id, which the global ones
        // do without.
        const QString account = User::USER_DEFAULT;
        PageCustomizations *page = openPage();
        page->ui->scope_combo->setCurrentIndex(1);
        QCOMPARE(page->current_scope, CM::SCOPE_ACCOUNT);
        QVERIFY(!page->ui->inherit_checkbox->isHidden());
        // An account inherits until told otherwise.
        QVERIFY(page->ui->inherit_checkbox->isChecked());
        // The account's own list is shown, not the global files it inherits, and it has none so
        // far.
        QVERIFY(rows(page->ui->css_files).isEmpty());
        // A sample from both kinds: switch, buttons and table. The object name in the message
        // tells which one was left enabled.
        for (QWidget *widget : std::initializer_list<QWidget *> {
                 page->ui->css_enabled, page->ui->btn_css_create, page->ui->btn_js_delete,
                 page->ui->css_files, page->ui->btn_js_import_url})
            QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
        // setChecked() works on a disabled box too, so the tick changes although a user could not
        // do it. Save must still leave that switch out while the account inherits.
        page->ui->css_enabled->setChecked(true);
        QTest::mouseClick(page->ui->btn_save, Qt::LeftButton);
        QVERIFY(CM::get_inherit(account));
        QVERIFY(!CM::get_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, account));

        // Unlocking is stored as it is clicked, with the switches it frees.
        page->ui->inherit_checkbox->setChecked(false);
        QVERIFY(page->ui->btn_css_create->isEnabled());
        QVERIFY(page->ui->css_files->isEnabled());
        QVERIFY(!CM::get_inherit(account));
        QVERIFY(CM::get_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, account));
        // Saving after the unlock must find nothing to change, so the same two values are read
        // again.
        QTest::mouseClick(page->ui->btn_save, Qt::LeftButton);
        QVERIFY(!CM::get_inherit(account));
        QVERIFY(CM::get_scope_enabled(CM::SCOPE_ACCOUNT, CM::TYPE_CSS, account));
    }

    // A kind's switch is stored as it is clicked: it outlives the page closed
    // without Save and the settings read anew as at the next start, and the
    // pages take it up with their reload, as after Save.
    void aKindSwitchedIsStoredAtOnce()
    {
        // The file is made through the manager, since this test is about the switch and not the
        // editor. paint.css was switched off by an earlier test, so the blue expected below comes
        // from this one.
        QVERIFY(CM::create_asset_file(QStringLiteral("switch.css"),
                                      QStringLiteral("html, body, body * { background: rgb(12, 34, 250) "
                                                     "!important; }"),
                                      CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                    .ok());
        // Both kinds start off, whatever earlier tests stored, so that the first click on a box is
        // a change to on.
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS, false);
        CM::set_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_JS, false);
        const auto clickSwitch = [](QCheckBox *box) {
            // On its box, where a person clicks.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        };

        PageCustomizations *page = openPage();
        QVERIFY(!page->ui->css_enabled->isChecked());
        clickSwitch(page->ui->css_enabled);
        QVERIFY(page->ui->css_enabled->isChecked());
        QVERIFY(CM::get_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        QCOMPARE(feedbackOf(page), QStringLiteral("Customizations saved. Reload pages to apply changes."));
        // On and then off again, to see both directions stored. The off state is what the reopened
        // page has to show.
        clickSwitch(page->ui->js_enabled);
        QVERIFY(CM::get_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_JS));
        clickSwitch(page->ui->js_enabled);
        QVERIFY(!CM::get_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_JS));

        // Stands in for a restart: the page goes without Save, the store is written out, and then
        // dropped so that it is read again. Flushing has to come before dropping, or values not
        // yet written could be lost.
        window()->close_settings();
        // Deletes the closed page now, so that it cannot store anything later. The old pointer is
        // dead from here on and is replaced below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(SettingsManager::flush());
        SettingsManager::drop_settings();
        page = openPage();
        // Both boxes now show what was read back: CSS left on and JavaScript left off.
        QVERIFY(page->ui->css_enabled->isChecked());
        QVERIFY(!page->ui->js_enabled->isChecked());

        QSignalSpy loaded(view()->page(), &QWebEnginePage::loadFinished);
        QTest::mouseClick(page->ui->btn_reload, Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
        QVERIFY(reloadedAndShown());
        QTRY_COMPARE(pageColour(), BLUE);

        // Off again the same way, and gone after the next reload.
        page = openPage();
        clickSwitch(page->ui->css_enabled);
        QVERIFY(!CM::get_scope_enabled(CM::SCOPE_GLOBAL, CM::TYPE_CSS));
        // The earlier reload is forgotten, so that the wait below is for the next one.
        loaded.clear();
        QTest::mouseClick(page->ui->btn_reload, Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
        QVERIFY(reloadedAndShown());
        // Back to the client's own colour, though switch.css itself is still there and ticked.
        // Only the switch for its kind was turned off.
        QTRY_COMPARE(pageColour(), m_clientColour);
        // Removed here so that a test added later does not find it among the global files.
        QVERIFY(CM::delete_asset_file(QStringLiteral("switch.css"), CM::SCOPE_GLOBAL, CM::TYPE_CSS));
    }

    void openingTheFolder()
    {
        // Takes "file" addresses for the length of this test and notes them, so the click can be
        // checked by the address it asked for.
        DesktopCapture desktop({QStringLiteral("file")});
        PageCustomizations *page = openPage();
        QTest::mouseClick(page->ui->btn_js_folder, Qt::LeftButton);
        // The list must hold exactly one address, that of the global script directory.
        QCOMPARE(desktop.opened,
                 QList<QUrl> {QUrl::fromLocalFile(CM::get_assets_dir(CM::SCOPE_GLOBAL, CM::TYPE_JS))});
    }

    // A name changed on the Accounts page shows when the page comes back,
    // as typed.
    void theAccountLabelFollowsARename()
    {
        // The page stays the same object while the other settings page is shown, so its label has
        // to be brought up to date on return and not just when the page is built.
        PageCustomizations *page = openPage();
        window()->app_settings->ui->btn_account->click();
        // The name is changed on the user directly, behind the page's back, and with markup in it
        // for the format check below.
        User::select_by_id(User::USER_DEFAULT)->setName(QStringLiteral("Ana <b>Work</b>"));
        window()->app_settings->ui->btn_page_customizations->click();
        QCOMPARE(page->ui->account_label->text(),
                 QStringLiteral("Current account: Ana <b>Work</b> (storage-whats)"));
        // A label left to detect the format itself would take the tags as rich text and show
        // "Work" in bold instead of the name as typed.
        QCOMPARE(page->ui->account_label->textFormat(), Qt::PlainText);
    }
};

// The same numbers as the rgb(12, 34, 250) in paint.css and switch.css; a change here has to be
// made in both style sheets as well.
const QColor TestPageCustomizations::BLUE(12, 34, 250);

// As the class sits in a .cpp file, its moc output is included right below and has to follow the
// class definition.
TAVELO_WEBENGINE_TEST_MAIN(TestPageCustomizations)
#include "TestPageCustomizations.moc"
