/*
 * Runs imports and preview downloads through the real network path, against two HTTPS servers on
 * loopback: one whose certificate the test has made trusted, and one that must be turned away.
 * Certificates, servers and most routes are set up once for the class, while settings and the
 * global folder are cleared before each test function and data row. The calls under test answer
 * through callbacks, so static helpers wait for the answer and hand it back as a return value.
 * Routes added inside a test stay on the shared server for the tests that run after it.
 */
#include "HttpsTestServer.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "customizations/CssPreviewService.h"
#include "customizations/CustomizationsManager.h"
#include "customizations/HttpsDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using CM = CustomizationsManager;

// Imports from HTTPS addresses and gallery previews against a real HTTPS
// server on loopback whose certificate comes from a CA made by the test.
class TestCustomizationDownloads : public QObject
{
    Q_OBJECT

private:
    // Declared first so that it is destroyed last: both servers are given paths to key files
    // inside this folder.
    QTemporaryDir m_certificates;
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<HttpsTestServer> m_stranger;

    // Turns the callback form into a blocking call, so that tests can compare the result directly.
    // An empty name leaves the choice of file name to the import.
    static CM::Result importCss(const QString &url, const QString &name = QString())
    {
        // Stays empty until the callback runs, which keeps an import that failed apart from one
        // that has not answered.
        std::optional<CM::Result> result;
        CM::import_css_from_url(url, CM::SCOPE_GLOBAL, QString(), name, QCoreApplication::instance(),
                                [&result](const CM::Result &r) { result = r; });
        // Waiting this way keeps the event loop turning, so replies and timers can still be
        // delivered. The 60 s lie well above the downloader timeouts set in this class (1.5 s and
        // 15 s), and "no answer" equals none of the expected error codes, so a hang shows up as a
        // mismatch.
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
            return CM::Result::failed(QStringLiteral("no answer"));
        return *result;
    }

    static CM::Result importJs(const QString &url)
    {
        std::optional<CM::Result> result;
        CM::import_js_from_url(url, CM::SCOPE_GLOBAL, QString(), QString(), QCoreApplication::instance(),
                               [&result](const CM::Result &r) { result = r; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
            return CM::Result::failed(QStringLiteral("no answer"));
        return *result;
    }

    // Has three outcomes: true for attached, false for answered without attaching, and nullopt for
    // no answer within 60 s. Callers compare with std::optional<bool>(false), so a timeout cannot
    // pass for a refusal.
    static std::optional<bool> attachPreview(const QString &url, const QString &css)
    {
        std::optional<bool> attached;
        CssPreviewService::try_auto_attach_userstyle_preview(url, css, CM::SCOPE_GLOBAL, QString(),
                                                             QCoreApplication::instance(),
                                                             [&attached](bool ok) { attached = ok; });
        if (!QTest::qWaitFor([&attached] { return attached.has_value(); }, 60000))
            return std::nullopt;
        return attached;
    }

    QString url(const QString &path) const { return m_server->origin() + path; }

private slots:
    void initTestCase()
    {
        // The order matters: the files must exist before the CA can be trusted and before the
        // servers are given their paths.
        QVERIFY2(TestCertificates::make(m_certificates.path()), "openssl is missing: run scripts/bootstrap");
        QVERIFY(TestCertificates::trustCa(m_certificates.path()));
        m_server = std::make_unique<HttpsTestServer>(m_certificates.filePath(QStringLiteral("server.pem")),
                                                     m_certificates.filePath(QStringLiteral("server.key")));
        QVERIFY(m_server->start());
        m_stranger
            = std::make_unique<HttpsTestServer>(m_certificates.filePath(QStringLiteral("stranger.pem")),
                                                m_certificates.filePath(QStringLiteral("stranger.key")));
        QVERIFY(m_stranger->start());
        // The gallery is this server, read once by the program.
        qputenv("TAVELO_USERSTYLE_GALLERY", QStringLiteral("localhost:%1").arg(m_server->port()).toUtf8());

        // Status, body and headers come first. The last three values have their plain setting
        // here, and only /endless and /silent change them.
        const HttpsTestServer::Response style {200, "body { color: red; }", {}, true, 0, false};
        m_server->route(QStringLiteral("/themes/dark.css"), style);
        m_server->route(QStringLiteral("/themes/"), style);
        m_server->route(QStringLiteral("/tools/script.js"), {200, "window.x = 1;", {}, true, 0, false});
        // This route and the next lie on either side of the limit. Exactly MAX_DOWNLOAD_SIZE bytes
        // must be accepted and one byte more refused, which pins the limit as inclusive.
        m_server->route(QStringLiteral("/exact"),
                        {200, QByteArray(CM::MAX_DOWNLOAD_SIZE, 'a'), {}, true, 0, false});
        m_server->route(QStringLiteral("/declared-too-large"),
                        {200, QByteArray(CM::MAX_DOWNLOAD_SIZE + 1, 'a'), {}, true, 0, false});
        m_server->route(QStringLiteral("/endless"), {200, {}, {}, false, 256 * 1024 * 1024, false});
        m_server->route(QStringLiteral("/missing"), {404, "no", {}, true, 0, false});
        m_server->route(QStringLiteral("/silent"), {200, {}, {}, true, 0, true});
        // The download itself succeeds here, so the refusal has to come from the check on the
        // style sheet's content.
        m_server->route(QStringLiteral("/other-site"),
                        {200, "@-moz-document domain(\"example.org\") { a{} }", {}, true, 0, false});
        // The same path as on the trusted server, so that the "another CA" row fails because of
        // the certificate and not because the route is unknown.
        m_stranger->route(QStringLiteral("/themes/dark.css"), style);
    }

    void init()
    {
        SettingsManager::reset();
        // Names and counts depend on an empty folder: a leftover dark.css would push the next
        // import to a numbered name, and failures() expects no files at all.
        QDir(CM::scope_dir(CM::SCOPE_GLOBAL)).removeRecursively();
    }

    void anImportThroughHttps()
    {
        const CM::Result result = importCss(url(QStringLiteral("/themes/dark.css")));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(QFileInfo(result.value).fileName(), QStringLiteral("dark.css"));
        QFile file(result.value);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("body { color: red; }"));
        // Looks at the latest request, so it has to come before the next import adds another.
        QCOMPARE(m_server->userAgents.last(), QByteArray("Tavelo/1.0"));

        // The scheme in capitals is still HTTPS; the chosen name wins.
        const CM::Result named
            = importCss(QStringLiteral("HTTPS://localhost:%1/themes/dark.css").arg(m_server->port()),
                        QStringLiteral("My Theme"));
        // The space becomes an underscore and the missing extension is added: "My Theme" is stored
        // as My_Theme.css, and the dark.css of the address is not used.
        QCOMPARE(QFileInfo(named.value).fileName(), QStringLiteral("My_Theme.css"));
        // A path ending in "/" gets the default name.
        QCOMPARE(QFileInfo(importCss(url(QStringLiteral("/themes/"))).value).fileName(),
                 QStringLiteral("style.css"));
        QCOMPARE(QFileInfo(importJs(url(QStringLiteral("/tools/script.js"))).value).fileName(),
                 QStringLiteral("script.js"));
    }

    // The braces are placeholders that failures() replaces with the origins of the running
    // servers.
    void failures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // Port 1 is the one the last row uses over HTTPS, where the error is download-failed. The
        // different code here shows that the address was turned down for its scheme.
        QTest::newRow("plain http") << "http://localhost:1/themes/dark.css"
                                    << "invalid-url-scheme";
        QTest::newRow("no address") << "not an address"
                                    << "invalid-url-scheme";
        QTest::newRow("an error status") << "{server}/missing"
                                         << "download-failed";
        QTest::newRow("another CA") << "{stranger}/themes/dark.css"
                                    << "download-failed";
        QTest::newRow("declared too large") << "{server}/declared-too-large"
                                            << "download-too-large";
        QTest::newRow("userstyle for another site") << "{server}/other-site"
                                                    << "invalid-userstyle-target";
        QTest::newRow("nothing listens") << "https://localhost:1/x.css"
                                         << "download-failed";
    }

    void failures()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        // Rows without a placeholder pass through both replacements unchanged.
        address.replace(QStringLiteral("{server}"), m_server->origin());
        address.replace(QStringLiteral("{stranger}"), m_stranger->origin());
        QCOMPARE(importCss(address).error, error);
        // A failed import must leave no file behind, not even a partial one. The check works
        // because init() empties the folder before every row.
        QVERIFY(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS).isEmpty());
    }

    void theCap()
    {
        QVERIFY(importCss(url(QStringLiteral("/exact"))).ok());

        // A body of unknown length is dropped once it passes the cap, long
        // before its end (256 MiB): what was sent beyond the cap is what the
        // two ends' socket buffers held.
        const qint64 before = m_server->bodyBytesSent();
        QCOMPARE(importCss(url(QStringLiteral("/endless"))).error, QStringLiteral("download-too-large"));
        // The server's counter also holds earlier bodies, such as the one from /exact, so only the
        // difference belongs to this download.
        const qint64 sent = m_server->bodyBytesSent() - before;
        // The 24 MiB on top of the cap are room for data already in the socket buffers when the
        // client gives up. The bound fails if the client goes on reading far past the cap.
        QVERIFY2(sent < CM::MAX_DOWNLOAD_SIZE + 24 * 1024 * 1024, qPrintable(QString::number(sent)));
        // The one file is the import from /exact at the start of this test; the dropped download
        // added none.
        QCOMPARE(CM::list_asset_file_names(CM::SCOPE_GLOBAL, CM::TYPE_CSS).size(), 1);
    }

    void aRedirectToPlainHttpIsRefused()
    {
        HttpsTestServer::Response redirect {302,  {}, {{"Location", "http://localhost:1/dark.css"}},
                                            true, 0,  false};
        m_server->route(QStringLiteral("/moved"), redirect);
        QCOMPARE(importCss(url(QStringLiteral("/moved"))).error, QStringLiteral("download-failed"));
        // To HTTPS it is followed.
        m_server->route(
            QStringLiteral("/moved-safely"),
            {302, {}, {{"Location", url(QStringLiteral("/themes/dark.css")).toUtf8()}}, true, 0, false});
        // The redirect ends at /themes/dark.css on the trusted server, so the import succeeds as
        // it does for the direct address.
        QVERIFY(importCss(url(QStringLiteral("/moved-safely"))).ok());
    }

    void aServerThatNeverAnswers()
    {
        // Shortened so that the silent route fails after about 1.5 s, long before importCss()
        // would give up by itself.
        HttpsDownloader::set_timeout_ms_for_testing(1500);
        QCOMPARE(importCss(url(QStringLiteral("/silent"))).error, QStringLiteral("download-failed"));
        // The setter is static and its value outlives this test, so a longer timeout is put in
        // place for the tests that follow.
        HttpsDownloader::set_timeout_ms_for_testing(15000);
    }

    // The number in the download address leads to the image: /api/style/123.user.css makes the
    // service ask for /preview/123/0.webp and then, if that is missing, for /preview/123/1.webp.
    void theGalleryPreview()
    {
        const QString address = url(QStringLiteral("/api/style/123.user.css"));
        // Index 0 is missing, index 1 serves.
        m_server->route(QStringLiteral("/preview/123/1.webp"), {200, "RIFF....WEBP", {}, true, 0, false});
        QVERIFY(CM::create_asset_file(QStringLiteral("dark.user.css"), QStringLiteral("a{}"),
                                      CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                    .ok());
        // Remembers how many requests came before, so that mid(asked) yields only those caused by
        // the next call, in order.
        const qsizetype asked = m_server->requests.size();
        QCOMPARE(attachPreview(address, QStringLiteral("dark.user.css")), std::optional<bool>(true));
        QCOMPARE(m_server->requests.mid(asked),
                 (QStringList {QStringLiteral("GET /preview/123/0.webp"),
                               QStringLiteral("GET /preview/123/1.webp")}));
        const auto path
            = CssPreviewService::get_css_preview_path(QStringLiteral("dark.user.css"), CM::SCOPE_GLOBAL);
        QVERIFY(path);
        // Only the last extension is dropped before "-preview" is added: dark.user.css gives
        // dark.user-preview.webp.
        QCOMPARE(QFileInfo(*path).fileName(), QStringLiteral("dark.user-preview.webp"));

        // With index 0 present, only that one is asked for; the name is taken
        // by the first image until that is replaced.
        m_server->route(QStringLiteral("/preview/123/0.webp"), {200, "RIFF0000WEBP", {}, true, 0, false});
        // The name is taken since the first create, so this sheet is stored as dark.user_1.css,
        // the name used in the calls below.
        QVERIFY(CM::create_asset_file(QStringLiteral("dark.user.css"), QStringLiteral("b{}"),
                                      CM::SCOPE_GLOBAL, CM::TYPE_CSS)
                    .ok());
        const qsizetype asked2 = m_server->requests.size();
        QCOMPARE(attachPreview(address, QStringLiteral("dark.user_1.css")), std::optional<bool>(true));
        QCOMPARE(m_server->requests.mid(asked2), QStringList {QStringLiteral("GET /preview/123/0.webp")});
        QCOMPARE(QFileInfo(*CssPreviewService::get_css_preview_path(QStringLiteral("dark.user_1.css"),
                                                                    CM::SCOPE_GLOBAL))
                     .fileName(),
                 QStringLiteral("dark.user_1-preview.webp"));

        // A style page of the gallery, not its download, attaches nothing and asks nothing.
        const qsizetype asked3 = m_server->requests.size();
        QCOMPARE(attachPreview(url(QStringLiteral("/style/123/dark")), QStringLiteral("dark.user.css")),
                 std::optional<bool>(false));
        QCOMPARE(m_server->requests.size(), asked3);
        // Both indexes missing: nothing.
        QCOMPARE(
            attachPreview(url(QStringLiteral("/api/style/999.user.css")), QStringLiteral("dark.user.css")),
            std::optional<bool>(false));
    }

    void chosenImagesAndTheirLife()
    {
        QTemporaryDir outside;
        // Each file holds its own name as text instead of image data, so the results below rest on
        // file names and copying, not on decoding a picture.
        for (const char *name : {"shot.JPG", "shot.tiff", "other.png"}) {
            QFile file(outside.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        QVERIFY(CM::create_asset_file(QStringLiteral("theme"), QStringLiteral("a{}"), CM::SCOPE_GLOBAL,
                                      CM::TYPE_CSS)
                    .ok());
        const auto jpg = CssPreviewService::set_css_preview_from_file(
            QStringLiteral("theme.css"), outside.filePath(QStringLiteral("shot.JPG")), CM::SCOPE_GLOBAL);
        // The copy takes the base name of the style sheet and the image's extension in lower case:
        // shot.JPG for theme.css becomes theme.jpg.
        QCOMPARE(QFileInfo(*jpg).fileName(), QStringLiteral("theme.jpg"));
        // A second image replaces the first, whose file goes.
        const auto png = CssPreviewService::set_css_preview_from_file(
            QStringLiteral("theme.css"), outside.filePath(QStringLiteral("shot.tiff")), CM::SCOPE_GLOBAL);
        // The .tiff extension is not kept and the copy is named .png. As that differs from
        // theme.jpg, the new file does not overwrite the old one, so the next check proves a real
        // removal.
        QCOMPARE(QFileInfo(*png).fileName(), QStringLiteral("theme.png"));
        QVERIFY(!QFile::exists(*jpg));

        // A rename keeps the image under its name, now for the new style sheet.
        QCOMPARE(CM::rename_asset_file(QStringLiteral("theme.css"), QStringLiteral("night"), CM::SCOPE_GLOBAL,
                                       CM::TYPE_CSS)
                     .value,
                 QStringLiteral("night.css"));
        // Only the assignment moves to night.css; the image is still the file theme.png, so the
        // path equals the one returned before the rename.
        QCOMPARE(CssPreviewService::get_css_preview_path(QStringLiteral("night.css"), CM::SCOPE_GLOBAL), png);
        QVERIFY(!CssPreviewService::get_css_preview_path(QStringLiteral("theme.css"), CM::SCOPE_GLOBAL));

        // An image removed by hand is forgotten at the next lookup.
        QVERIFY(QFile::remove(*png));
        // This lookup is what clears the stale entry, so it has to run before the map is read on
        // the next line.
        QVERIFY(!CssPreviewService::get_css_preview_path(QStringLiteral("night.css"), CM::SCOPE_GLOBAL));
        QVERIFY(CssPreviewService::read_map(CM::SCOPE_GLOBAL).isEmpty());

        // A copy that fails records nothing.
        QVERIFY(!CssPreviewService::set_css_preview_from_file(
            QStringLiteral("night.css"), outside.filePath(QStringLiteral("absent.png")), CM::SCOPE_GLOBAL));
        QVERIFY(CssPreviewService::read_map(CM::SCOPE_GLOBAL).isEmpty());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a source file; without
// it the class's meta-object code would be missing at link time.
TAVELO_TEST_GUILESS_MAIN(TestCustomizationDownloads)
#include "TestCustomizationDownloads.moc"
