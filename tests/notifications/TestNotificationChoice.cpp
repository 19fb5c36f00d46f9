/*
 * Checks which notification backend a process gets as a service appears on its session bus, and
 * how icon files are written, protected and removed. Qt Test runs the slots in the order they are
 * declared, and the first two depend on it: the first needs a bus without the service and then
 * starts a fake one, which the second finds still running. The later slots work on real files
 * through IconRenderer, and leftOversGo empties its whole folder.
 */
#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "core/Constants.h"
#include "notifications/FreedesktopNotificationBackend.h"
#include "notifications/IconRenderer.h"
#include "notifications/NotificationService.h"
#include "notifications/PortalNotificationBackend.h"
#include "notifications/WindowsNotificationBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryFile>

using namespace NotificationTestSupport;

// Which backend the process gets, on a private session bus that has no
// notification service until the test starts one; and the icon files.
class TestNotificationChoice : public QObject
{
    Q_OBJECT

private:
    // A member, not a local: a QProcess kills its child when destroyed, and the fake service must
    // outlive the slot that starts it.
    QProcess m_service;

private slots:
    void cleanupTestCase()
    {
        // terminate() only asks the process to end, so the wait lets it finish before the QProcess
        // is destroyed.
        m_service.terminate();
        m_service.waitForFinished();
    }

    void noServiceMeansNoBackendUntilOneAppears()
    {
        // Both captures must exist before the first NotificationService, or words from its
        // constructor would be missed.
        StdoutCapture out;
        LogCapture log;
        NotificationService early;
        QVERIFY(!early.backend);
        QVERIFY(!NotificationService::process_backend());
        QCOMPARE(out.text(), QString());
        QCOMPARE(log.text(), QString());

        // The next account looks again.
        QVERIFY(startFake(m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        // The empty result that early got is not kept for the process, so this constructor finds
        // the fake.
        NotificationService later;
        QVERIFY(dynamic_cast<FreedesktopNotificationBackend *>(later.backend.get()));
        QCOMPARE(NotificationService::process_backend(), later.backend);
        // A NotificationService keeps what it got when constructed: early stays without a backend
        // although one now exists.
        QVERIFY(!early.backend);
        // And then it is shared.
        NotificationService third;
        QCOMPARE(third.backend, later.backend);
    }

    void flatpakUsesThePortalEvenWithAService()
    {
        // Without the service on the bus, getting the portal below would not show that it takes
        // precedence.
        QVERIFY(nameOnBus(QStringLiteral("org.freedesktop.Notifications")));
        QTemporaryFile info;
        QVERIFY(info.open());
        // The info file is empty, so its existence alone selects the portal.
        QVERIFY(dynamic_cast<PortalNotificationBackend *>(
            NotificationService::choose_backend(false, info.fileName()).get()));
        QVERIFY(dynamic_cast<FreedesktopNotificationBackend *>(
            NotificationService::choose_backend(false, info.fileName() + QStringLiteral(".none")).get()));
        // The true flag wins although the info file exists and the service is running.
        QVERIFY(dynamic_cast<WindowsNotificationBackend *>(
            NotificationService::choose_backend(true, info.fileName()).get()));
    }

    // A photo's file says nothing of the sender, is the user's alone, and
    // is one notification's: two of one sender do not share it.
    void photoFilesAreNeutralAndPrivate()
    {
        // The image is not square and its format has no alpha, so the kept 40x20 size rules out
        // cropping to a square, and the transparent corner below can only come from the renderer.
        QImage wide(40, 20, QImage::Format_RGB32);
        wide.fill(Qt::red);
        const QString path = IconRenderer::from_notification_icon(wide);
        QCOMPARE(QFileInfo(path).absolutePath(), IconRenderer::temp_dir());
        QVERIFY(QFileInfo(path).fileName().endsWith(QStringLiteral(".png")));
        // Qt reports the owner's rights again as User flags when the owner is the one asking, so
        // these four flags together mean mode 0600.
        QCOMPARE(QFileInfo(path).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QImage drawn(path);
        QCOMPARE(drawn.size(), QSize(40, 20));
        QCOMPARE(drawn.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(drawn.pixelColor(20, 10), QColor(Qt::red));
        const QString again = IconRenderer::from_notification_icon(wide);
        QVERIFY(QFileInfo(again).isFile());
        QVERIFY(again != path);
        QVERIFY(IconRenderer::from_notification_icon(QImage()).isEmpty());

        IconRenderer::remove_icon(path);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo(again).isFile());
        IconRenderer::remove_icon(again);
    }

    // Only the photos go with their notifications: the program's icon and
    // anything outside the folder stay.
    void removingTouchesOnlyPhotos()
    {
        const QString shared = IconRenderer::default_icon();
        IconRenderer::remove_icon(shared);
        QVERIFY(QFileInfo(shared).isFile());
        // The name looks like a photo's, so only the place of the file can tell remove_icon to
        // leave it alone.
        QTemporaryFile outside(QDir::tempPath() + QStringLiteral("/photo-XXXXXX.png"));
        QVERIFY(outside.open());
        IconRenderer::remove_icon(outside.fileName());
        QVERIFY(QFileInfo(outside.fileName()).isFile());
    }

    // What an earlier run left (a name of a sender, in the old way) goes.
    void leftOversGo()
    {
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        // The photo comes first in the list, so the folder exists by the time the second file is
        // opened for writing.
        const QStringList left {IconRenderer::from_notification_icon(photo),
                                QDir(IconRenderer::temp_dir()).filePath(QStringLiteral("Ana — Work.png")),
                                IconRenderer::default_icon()};
        QFile old(left.at(1));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // Were a file missing already, the empty listing at the end would prove nothing about its
        // removal.
        for (const QString &file : left)
            QVERIFY(QFileInfo(file).isFile());
        IconRenderer::remove_left_overs();
        QCOMPARE(QDir(IconRenderer::temp_dir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void defaultIcon()
    {
        const QString path = IconRenderer::default_icon();
        QCOMPARE(QFileInfo(path).fileName(), APP_DESKTOP_ID + QStringLiteral(".png"));
        // An image that fails to load has size 0x0, so this also shows that the file can be read.
        QCOMPARE(QImage(path).size(), QSize(128, 128));
        QCOMPARE(QFileInfo(path).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
};

TAVELO_TEST_MAIN(TestNotificationChoice)
#include "TestNotificationChoice.moc"
