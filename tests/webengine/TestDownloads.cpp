#include "FileDialogAnswerer.h"
#include "SmallFileSystem.h"
#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "config/WriteFailures.h"
#include "downloads/DownloadManager.h"
#include "downloads/DownloadNamingService.h"
#include "gui/dialogs/DownloadDialog.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "webengine/WebView.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// Records what the desktop is asked to open, and whether the file was there.
class FileOpener final : public QObject
{
    Q_OBJECT

public:
    // A snapshot taken at the moment of the request, since the file may change or go afterwards.
    // The contents stay empty when the path cannot be opened as a file, as with a folder.
    struct Opened
    {
        QString path;
        bool existed = false;
        QByteArray contents;
    };
    QList<Opened> opened;

public slots:
    // QDesktopServices calls this by the name given in initTestCase(), so it has to remain a slot
    // called "open" that takes one QUrl.
    void open(const QUrl &url)
    {
        QFile file(url.toLocalFile());
        Opened entry {url.toLocalFile(), file.exists(), QByteArray()};
        if (file.open(QIODevice::ReadOnly))
            entry.contents = file.readAll();
        opened << entry;
    }
};

class TestDownloads : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    // Held by pointer so that init() can replace it; the old folder and its files are removed with
    // the old object.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WebView> m_view;
    FileOpener m_opener;

    // Callers check the result for null before they touch the dialog.
    DownloadDialog *startDownload(const QString &path)
    {
        return WebEngineTest::startDownload(m_view->page(), path);
    }

    // Hidden files count, so that a leftover partial file under a dot name would be noticed;
    // folders do not. The names come sorted and without their path, ready to compare with a list.
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        m_server = startFakeClient(this);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    }

    void cleanupTestCase()
    {
        // The handler goes before m_opener does, or the desktop services would be left pointing at
        // a destroyed object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (m_view)
            m_view->shutdown();
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // Set again for each test, which also undoes the path that
        // aFolderThatRefusesTheFileKeepsIt() sets.
        DownloadManager::set_path(m_folder->path());
        m_opener.opened.clear();
        // The account and the view are made for the first test and kept; later runs go straight on
        // to the wait.
        if (!m_view) {
            UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
            m_view = std::make_unique<WebView>(user, 1);
            m_view->resize(800, 600);
            m_view->show();
        }
        QVERIFY(waitForClient(m_view->page()));
    }

    // Each row is a served name, a type and an address, with the file name they should give. An
    // empty name falls back on the address, then on "image" for pictures or "download" for the
    // rest.
    void naming_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // The parameter is cut off the type before its second half becomes the extension:
        // "image/jpeg; charset=x" gives ".jpeg".
        QTest::newRow("parameter after the type")
            << QStringLiteral("photo") << QStringLiteral("image/jpeg; charset=x") << QString()
            << QStringLiteral("photo.jpeg");
        QTest::newRow("no name, png")
            << QString() << QStringLiteral("image/png") << QString() << QStringLiteral("image.png");
        // Image types alone supply an extension, so this one stays plain "download" instead of
        // "download.pdf".
        QTest::newRow("no name, pdf")
            << QString() << QStringLiteral("application/pdf") << QString() << QStringLiteral("download");
        // The last part of the path is used, decoded, without query and fragment:
        // "My%20Report.pdf?x=1#part" becomes "My Report.pdf".
        QTest::newRow("name from the address")
            << QString() << QStringLiteral("application/pdf")
            << QStringLiteral("https://h/files/My%20Report.pdf?x=1#part") << QStringLiteral("My Report.pdf");
        // The name's own extension wins even where the type disagrees with it.
        QTest::newRow("extension kept") << QStringLiteral("photo.jpeg") << QStringLiteral("image/png")
                                        << QString() << QStringLiteral("photo.jpeg");
        // The leading dot does not make ".png" an extension: "png" is left as the name and gets
        // the image's extension.
        QTest::newRow("dot name") << QStringLiteral(".png") << QStringLiteral("image/png") << QString()
                                  << QStringLiteral("png.png");
        // A name of nothing but dots counts as no name at all.
        QTest::newRow("three dots, image") << QStringLiteral("...") << QStringLiteral("image/gif")
                                           << QString() << QStringLiteral("image.gif");
        QTest::newRow("other types add nothing") << QStringLiteral("notes") << QStringLiteral("text/plain")
                                                 << QString() << QStringLiteral("notes");
        QTest::newRow("upper-case type") << QStringLiteral("scan") << QStringLiteral(" IMAGE/WEBP ")
                                         << QString() << QStringLiteral("scan.webp");
        // Each separator becomes an underscore while the dots stay, so the climbing path turns
        // into one harmless-looking file name in the folder.
        QTest::newRow("climbing out") << QStringLiteral("../../.bashrc") << QStringLiteral("text/plain")
                                      << QString() << QStringLiteral(".._.._.bashrc");
        QTest::newRow("separator") << QStringLiteral("a/b") << QStringLiteral("text/plain") << QString()
                                   << QStringLiteral("a_b");
        QTest::newRow("back-slash") << QStringLiteral("a\\b.txt") << QStringLiteral("text/plain") << QString()
                                    << QStringLiteral("a_b.txt");
        QTest::newRow("parent folder") << QStringLiteral("..") << QStringLiteral("text/plain") << QString()
                                       << QStringLiteral("download");
        QTest::newRow("new line") << QStringLiteral("a\nb.txt") << QStringLiteral("text/plain") << QString()
                                  << QStringLiteral("a_b.txt");
        // U+202E makes the text after it read right to left, so the user would see
        // "invoiceexe.pdf". It is dropped, not replaced, and the real ending shows.
        QTest::newRow("override spoofing the extension")
            << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("application/octet-stream")
            << QString() << QStringLiteral("invoicefdp.exe");
        QTest::newRow("embeddings and isolates")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069.txt")
            << QStringLiteral("text/plain") << QString() << QStringLiteral("abcdefg.txt");
        // 85 characters of 3 bytes and ".pdf" make 259 bytes. With 83 it is 253; with 84 it would
        // be 256, one above 255.
        QTest::newRow("too long for the file system")
            << QString(85, QChar(0x6587)) + QStringLiteral(".pdf") << QStringLiteral("application/pdf")
            << QString() << QString(83, QChar(0x6587)) + QStringLiteral(".pdf");
        // The extension is added before the cut is measured, so room is kept for it: 251 + 4 =
        // 255.
        QTest::newRow("too long, image extension added")
            << QString(300, u'a') << QStringLiteral("image/png") << QString()
            << QString(251, u'a') + QStringLiteral(".png");
        // Decoding turns %2F into a slash, so the last part has to be taken after it:
        // "../../etc/passwd" leaves "passwd".
        QTest::newRow("hostile address")
            << QString() << QStringLiteral("text/plain")
            << QStringLiteral("https://h/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd") << QStringLiteral("passwd");
    }

    void naming()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const QString result = DownloadNamingService::normalized_file_name(name, mime, url);
        QCOMPARE(result, expected);
        QVERIFY(!result.contains(u'/'));
        // filePath() returns an absolute name as it is, so this comparison fails for a result that
        // would leave the folder.
        QCOMPARE(QDir(QStringLiteral("/folder")).filePath(result), QStringLiteral("/folder/") + result);
    }

    // Names cut to what the file system takes, measured in the bytes it
    // stores: the end that says what the file is stays, no character is cut.
    void fitting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        const QString cjk(1, QChar(0x6587)); // 3 bytes
        const QString emoji = QStringLiteral("\U0001F600"); // a surrogate pair, 4 bytes
        const QString accented = QStringLiteral("e\u0301"); // two code points, 3 bytes
        QTest::newRow("short enough")
            << QStringLiteral("report.pdf") << 255 << QString() << QStringLiteral("report.pdf");
        QTest::newRow("exactly the limit") << QString(251, u'a') + QStringLiteral(".pdf") << 255 << QString()
                                           << QString(251, u'a') + QStringLiteral(".pdf");
        QTest::newRow("one byte over") << QString(252, u'a') + QStringLiteral(".pdf") << 255 << QString()
                                       << QString(251, u'a') + QStringLiteral(".pdf");
        QTest::newRow("three-byte characters") << cjk.repeated(85) + QStringLiteral(".pdf") << 255
                                               << QString() << cjk.repeated(83) + QStringLiteral(".pdf");
        // The tag and the extension take 8 of the 255 bytes, leaving 247: 82 characters are 246
        // bytes, one fewer than fit without a tag.
        QTest::newRow("with the number of a taken name")
            << cjk.repeated(85) + QStringLiteral(".pdf") << 255 << QStringLiteral(" (2)")
            << cjk.repeated(82) + QStringLiteral(" (2).pdf");
        QTest::newRow("a short name takes the number")
            << QStringLiteral("sample.txt") << 255 << QStringLiteral(" (12)")
            << QStringLiteral("sample (12).txt");
        // 251 bytes are left for pairs of 4 bytes each: 62 make 248. Cutting by UTF-16 units could
        // split a pair in half.
        QTest::newRow("surrogate pairs") << emoji.repeated(70) + QStringLiteral(".png") << 255 << QString()
                                         << emoji.repeated(62) + QStringLiteral(".png");
        // 16 bytes are left beside ".txt", and five accented letters take 15. The last byte could
        // hold a bare "e", but that would part the letter from its accent.
        QTest::newRow("accents stay on their letters")
            << accented.repeated(100) + QStringLiteral(".txt") << 20 << QString()
            << accented.repeated(5) + QStringLiteral(".txt");
        // Both parts are kept, 7 bytes in all, which leaves 248 for the name.
        QTest::newRow("two-part extension") << QString(300, u'b') + QStringLiteral(".tar.gz") << 255
                                            << QString() << QString(248, u'b') + QStringLiteral(".tar.gz");
        // The dot after "v1" does not start the extension, or the long middle would be taken for
        // one. 3 + 82 × 3 + 4 = 253 bytes.
        QTest::newRow("a dot early in a long name")
            << QStringLiteral("v1.") + cjk.repeated(90) + QStringLiteral(".pdf") << 255 << QString()
            << QStringLiteral("v1.") + cjk.repeated(82) + QStringLiteral(".pdf");
        // An extension that is itself over the limit cannot be kept whole, so the end is cut: 2 +
        // 253 = 255.
        QTest::newRow("a very long extension") << QStringLiteral("x.") + QString(300, u'e') << 255
                                               << QString() << QStringLiteral("x.") + QString(253, u'e');
        // Three bytes are left beside ".txt", which would give "ab .txt"; the space now at the end
        // of the name is dropped.
        QTest::newRow("a space before the cut goes")
            << QStringLiteral("ab ") + QString(20, u'c') + QStringLiteral(".txt") << 7 << QString()
            << QStringLiteral("ab.txt");
        // 139 bytes are left beside ".pdf", and 46 characters take 138, so the limit passed in is
        // what counts, not a fixed 255.
        QTest::newRow("a smaller file system") << cjk.repeated(60) + QStringLiteral(".pdf") << 143
                                               << QString() << cjk.repeated(46) + QStringLiteral(".pdf");
    }

    void fitting()
    {
        QFETCH(QString, name);
        QFETCH(int, limit);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        const QString fitted = DownloadNamingService::fitted_name(name, limit, tag);
        QCOMPARE(fitted, expected);
        QVERIFY(QFile::encodeName(fitted).size() <= limit);
        // Whole characters: the text comes back from its bytes unchanged.
        QCOMPARE(QFile::decodeName(QFile::encodeName(fitted)), fitted);
    }

    // The folder's own file system says how long a name may be.
    void theFolderSaysHowLongANameMayBe()
    {
        QCOMPARE(DownloadNamingService::name_max(m_folder->path()), 255);
        // A folder still to be made: its nearest parent answers.
        QCOMPARE(DownloadNamingService::name_max(m_folder->filePath(QStringLiteral("a/b"))), 255);
    }

    // A name longer than the file system takes is saved, shortened, and a
    // second one beside it gets a number that fits as well.
    void aLongNameIsSavedShortened()
    {
        const QString character(1, QChar(0x6587));
        const QString served = character.repeated(85) + QStringLiteral(".pdf");
        // Percent-encoded, because the name travels as a query value in the address.
        const QString address = QStringLiteral("/download/sample.txt?name=")
            + QString::fromLatin1(QUrl::toPercentEncoding(served));
        const QString first = character.repeated(83) + QStringLiteral(".pdf");
        const QString second = character.repeated(82) + QStringLiteral(" (2).pdf");
        QSignalSpy failures(WriteFailures::instance(), &WriteFailures::failed);
        // The same address is fetched twice. The first save takes the shortened name, which sends
        // the second to the numbered one.
        for (const QString &expected : {first, second}) {
            DownloadDialog *dialog = startDownload(address);
            QVERIFY(dialog);
            // The title shows the unnumbered name on both rounds: the number is settled on saving,
            // not when the dialog opens.
            QCOMPARE(dialog->title->text(), first);
            dialog->btn_save->click();
            // A reported failure ends the wait as well, so that the next check can print its
            // reason instead of a bare time-out.
            QTRY_VERIFY2_WITH_TIMEOUT(filesIn(m_folder->path()).contains(expected) || !failures.isEmpty(),
                                      qPrintable(filesIn(m_folder->path()).join(u',')), 15000);
            QVERIFY2(failures.isEmpty(),
                     failures.isEmpty() ? "" : qPrintable(failures.first().at(2).toString()));
            QFile saved(m_folder->filePath(expected));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QVERIFY(saved.readAll().startsWith("A small file"));
        }
        QCOMPARE(filesIn(m_folder->path()).size(), 2);
        QCOMPARE(failures.size(), 0);
    }

    void saveWritesTheRepairedNameInTheFolder()
    {
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/picture.webp?name=holiday"));
        QVERIFY(dialog);
        QCOMPARE(dialog->title->text(), QStringLiteral("holiday.webp"));
        QCOMPARE(dialog->directory->text(), m_folder->path());
        // While the dialog is still asking, nothing may show up in the user's folder.
        QVERIFY(filesIn(m_folder->path()).isEmpty());
        dialog->btn_save->click();
        QTRY_COMPARE(filesIn(m_folder->path()), QStringList {QStringLiteral("holiday.webp")});
        QFile saved(m_folder->filePath(QStringLiteral("holiday.webp")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // A WebP file opens with these four bytes, so the real contents arrived and not an error
        // page.
        QVERIFY(saved.readAll().startsWith("RIFF"));
        QVERIFY(m_opener.opened.isEmpty());
    }

    void aTakenNameGetsAFreeOne_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("freeName");
        // Numbering starts at 2, as the file already there counts as the first.
        QTest::newRow("plain") << QStringLiteral("/download/sample.txt") << QStringLiteral("sample.txt")
                               << QStringLiteral("sample (2).txt");
        // A served name with a placeholder of its own stays as served.
        QTest::newRow("placeholder in the name")
            << QStringLiteral("/download/sample.txt?name=report%251.txt") << QStringLiteral("report%1.txt")
            << QStringLiteral("report%1 (2).txt");
    }

    void aTakenNameGetsAFreeOne()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, freeName);
        QFile existing(m_folder->filePath(name));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        // Closed so that the text is on disk before the download looks for a free name; the same
        // object is opened again below.
        existing.close();
        DownloadDialog *dialog = startDownload(address);
        QVERIFY(dialog);
        dialog->btn_save->click();
        QTRY_COMPARE(filesIn(m_folder->path()).size(), 2);
        QVERIFY2(filesIn(m_folder->path()).contains(freeName),
                 qPrintable(filesIn(m_folder->path()).join(u',')));
        // The user's own file has to come through with its contents unchanged.
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("mine"));
    }

    // With no window layer to ask, a download is kept, in the download folder.
    void withNobodyToAskTheFileIsSaved()
    {
        DownloadManager::set_ask({});
        // The link is clicked by a script here because the startDownload() helper hands back a
        // dialog, and this download brings none.
        const QString script
            = QStringLiteral("(function () { var a = document.createElement('a');"
                             " a.href = '/download/sample.txt'; document.body.appendChild(a);"
                             " a.click(); a.remove(); })();");
        WebEngineTest::js(m_view->page(), script);
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(m_folder->path()), QStringList {QStringLiteral("sample.txt")},
                                  15000);
        QVERIFY(m_opener.opened.isEmpty());
        // The other tests wait for a dialog, so it has to be installed again before they run.
        DownloadDialog::install();
    }

    void openHandsOverTheCompletedFile()
    {
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        // Opening saves first: the recorded entry shows that the whole file was in the folder when
        // the desktop was asked.
        dialog->btn_open->click();
        QTRY_COMPARE(m_opener.opened.size(), 1);
        QCOMPARE(m_opener.opened.first().path, m_folder->filePath(QStringLiteral("sample.txt")));
        QVERIFY(m_opener.opened.first().existed);
        QVERIFY(m_opener.opened.first().contents.startsWith("A small file"));
    }

    void saveAsAddsTheImageExtension()
    {
        QTemporaryDir elsewhere;
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/picture.webp?name=none"));
        QVERIFY(dialog);
        // The answer has to be waiting before the action brings up the file dialog.
        FileDialogAnswerer::answerNext(elsewhere.filePath(QStringLiteral("beach")));
        dialog->action_save_as->trigger();
        // The user typed "beach" with no extension, and the image's own is added to it.
        QTRY_COMPARE(filesIn(elsewhere.path()), QStringList {QStringLiteral("beach.webp")});
        QVERIFY(filesIn(m_folder->path()).isEmpty());
    }

    void cancelWritesNothing()
    {
        // Becomes null by itself if the engine deletes the request, which the wait further down
        // accepts as finished.
        QPointer<QWebEngineDownloadRequest> request;
        const QMetaObject::Connection watching
            = connect(m_view->profile, &QWebEngineProfile::downloadRequested, this,
                      [&request](QWebEngineDownloadRequest *download) { request = download; });
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/sample.txt"));
        // Cut before the first QVERIFY, which may return: the lambda refers to a local variable
        // that would be gone by the next download.
        disconnect(watching);
        QVERIFY(dialog);
        QVERIFY(request);
        QPointer<DownloadDialog> guard(dialog);
        dialog->action_cancel->trigger();
        // Cancelling has to delete the dialog, not just hide it.
        QTRY_VERIFY(!guard);
        // The engine is done with the download: nothing more can be written.
        QTRY_VERIFY(!request || request->isFinished());
        QVERIFY(filesIn(m_folder->path()).isEmpty());
        // Files only: the engine's file thread may make the download's
        // (empty) staging folder again after the cancel was handled, and
        // deletes its partial file itself; the next run sweeps the folders.
        QDirIterator staged(DownloadManager::stagingFolder(), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
        QStringList left;
        while (staged.hasNext())
            left << staged.next();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    void openFolderKeepsTheDialog()
    {
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        dialog->action_open_folder->trigger();
        // Asked twice to show that the first request leaves the dialog working; the save at the
        // end shows that the download is still pending.
        dialog->action_open_folder->trigger();
        QCOMPARE(m_opener.opened.size(), 2);
        QCOMPARE(m_opener.opened.at(1).path, m_folder->path());
        QVERIFY(dialog->isVisible());
        QVERIFY(filesIn(m_folder->path()).isEmpty());
        dialog->btn_save->click();
        QTRY_COMPARE(filesIn(m_folder->path()), QStringList {QStringLiteral("sample.txt")});
    }

    // The folder refuses the finished file: it waits in a folder of its own
    // (the staging folder is emptied at the next download), the user is told
    // where, and nothing half-written is left in the folder.
    void aFolderThatRefusesTheFileKeepsIt()
    {
        const QString refusing = m_folder->filePath(QStringLiteral("refusing"));
        // A small file system of its own is mounted on the folder, so that making it read-only
        // touches nothing else.
        SmallFileSystem disk(refusing, 64 * 1024);
        QVERIFY2(disk.isMounted(), qPrintable(disk.error()));
        QVERIFY2(disk.setReadOnly(true), qPrintable(disk.error()));
        DownloadManager::set_path(refusing);
        QSignalSpy failures(WriteFailures::instance(), &WriteFailures::failed);

        DownloadDialog *dialog = startDownload(QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        dialog->btn_save->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 15000);
        // The signal carries the store, the path that was wanted, the system's reason and the
        // place where the file was kept instead.
        const QList<QVariant> failure = failures.first();
        QCOMPARE(failure.at(0).value<WriteFailures::Store>(), WriteFailures::Store::Download);
        QCOMPARE(failure.at(1).toString(), QDir(refusing).filePath(QStringLiteral("sample.txt")));
        QCOMPARE(failure.at(2).toString(), QStringLiteral("Read-only file system"));
        QCOMPARE(failure.at(3).toString(),
                 QDir(DownloadManager::unsavedFolder()).filePath(QStringLiteral("sample.txt")));
        QFile kept(failure.at(3).toString());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().startsWith("A small file"));
        // init() replaces the download folder but not this one, so the test clears its own file
        // away.
        QVERIFY(kept.remove());
        QVERIFY(filesIn(refusing).isEmpty());
        QVERIFY(m_opener.opened.isEmpty());
    }

    // No room for the download itself: the engine stops it, the user is told,
    // and neither the part written nor a file in the folder is left.
    void aFullDiskStopsTheDownloadAndLeavesNothing()
    {
        // The first download of a run empties the staging folder: let that
        // happen before the disk is filled.
        DownloadDialog *first = startDownload(QStringLiteral("/download/sample.txt"));
        QVERIFY(first);
        first->btn_save->click();
        QTRY_COMPARE(filesIn(m_folder->path()), QStringList {QStringLiteral("sample.txt")});
        QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("sample.txt"))));

        SmallFileSystem disk(DownloadManager::stagingFolder(), 16 * 1024);
        QVERIFY2(disk.isMounted(), qPrintable(disk.error()));
        QVERIFY2(disk.fill(), qPrintable(disk.error()));
        QSignalSpy failures(WriteFailures::instance(), &WriteFailures::failed);
        QSignalSpy requested(m_view->page()->profile(), &QWebEngineProfile::downloadRequested);
        DownloadDialog *dialog = startDownload(QStringLiteral("/download/client.js"));
        QVERIFY(dialog);
        QCOMPARE(requested.size(), 1);
        const QPointer<QWebEngineDownloadRequest> download
            = requested.first().first().value<QWebEngineDownloadRequest *>();
        QVERIFY(download);
        // Why the engine stopped it, as it said at that moment: a save that
        // crossed the stop starts the download over, which the program ends.
        auto stops = std::make_shared<QList<QWebEngineDownloadRequest::DownloadInterruptReason>>();
        QWebEngineDownloadRequest *request = download.data();
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, [request, stops](auto state) {
            if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                *stops << request->interruptReason();
        });
        QPointer<DownloadDialog> guard(dialog);
        dialog->btn_save->click();
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 15000);
        const QList<QVariant> failure = failures.first();
        QCOMPARE(failure.at(0).value<WriteFailures::Store>(), WriteFailures::Store::Download);
        QVERIFY2(failure.at(1).toString().endsWith(QStringLiteral("client.js")),
                 qPrintable(failure.at(1).toString()));
        QVERIFY(!failure.at(2).toString().isEmpty());
        QVERIFY(failure.at(3).toString().isEmpty());
        // The engine stopped it for want of room, rather than finishing it.
        QVERIFY(download);
        QVERIFY(!stops->isEmpty());
        QCOMPARE(stops->first(), QWebEngineDownloadRequest::FileNoSpace);
        QTRY_VERIFY(download->state() == QWebEngineDownloadRequest::DownloadInterrupted
                    || download->state() == QWebEngineDownloadRequest::DownloadCancelled);
        QVERIFY(filesIn(m_folder->path()).isEmpty());
        const auto staged = [] {
            QDirIterator files(DownloadManager::stagingFolder(), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            QStringList left;
            while (files.hasNext())
                left << files.next();
            return left;
        };
        QTRY_COMPARE(staged(), QStringList {DownloadManager::stagingFolder() + QStringLiteral("/.filler")});
        // Told once, even when it was started over.
        QCOMPARE(failures.size(), 1);
        if (guard)
            guard->close();
    }
};

// Both classes with Q_OBJECT are declared in this .cpp, so the moc output has to be included after
// them.
TAVELO_WEBENGINE_TEST_MAIN(TestDownloads)
#include "TestDownloads.moc"
