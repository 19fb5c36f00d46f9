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
    QProcess m_service;

private slots:
    void cleanupTestCase()
    {
        m_service.terminate();
        m_service.waitForFinished();
    }

    void noServiceMeansNoBackendUntilOneAppears()
    {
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
        NotificationService later;
        QVERIFY(dynamic_cast<FreedesktopNotificationBackend *>(later.backend.get()));
        QCOMPARE(NotificationService::process_backend(), later.backend);
        QVERIFY(!early.backend);
        // And then it is shared.
        NotificationService third;
        QCOMPARE(third.backend, later.backend);
    }

    void flatpakUsesThePortalEvenWithAService()
    {
        QVERIFY(nameOnBus(QStringLiteral("org.freedesktop.Notifications")));
        QTemporaryFile info;
        QVERIFY(info.open());
        QVERIFY(dynamic_cast<PortalNotificationBackend *>(
            NotificationService::choose_backend(false, info.fileName()).get()));
        QVERIFY(dynamic_cast<FreedesktopNotificationBackend *>(
            NotificationService::choose_backend(false, info.fileName() + QStringLiteral(".none")).get()));
        QVERIFY(dynamic_cast<WindowsNotificationBackend *>(
            NotificationService::choose_backend(true, info.fileName()).get()));
    }

    void iconFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Ana Souza"
                               << "Ana Souza.png";
        QTest::newRow("separators") << "../../.bashrc"
                                    << "_.._.._.bashrc.png";
        QTest::newRow("dots only") << ".."
                                   << "_...png";
        QTest::newRow("hidden") << ".profile"
                                << "_.profile.png";
        QTest::newRow("empty") << ""
                               << "_.png";
        QTest::newRow("reserved characters") << "a\\b:c*d?e\"f<g>h|i\nj"
                                             << "a_b_c_d_e_f_g_h_i_j.png";
    }

    void iconFileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        QCOMPARE(IconRenderer::file_name_for(title), file);
    }

    void longNamesAreCut() { QCOMPARE(IconRenderer::file_name_for(QString(300, u'x')).size(), 124); }

    void roundPhoto()
    {
        QImage wide(40, 20, QImage::Format_RGB32);
        wide.fill(Qt::red);
        const QString path = IconRenderer::from_notification_icon(wide, QStringLiteral("Wide/one"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Wide_one.png"));
        QCOMPARE(QFileInfo(path).absolutePath(), IconRenderer::temp_dir());
        const QImage drawn(path);
        QCOMPARE(drawn.size(), QSize(40, 20));
        QCOMPARE(drawn.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(drawn.pixelColor(20, 10), QColor(Qt::red));
        QVERIFY(IconRenderer::from_notification_icon(QImage(), QStringLiteral("none")).isEmpty());
    }

    void defaultIcon()
    {
        const QString path = IconRenderer::default_icon();
        QCOMPARE(QFileInfo(path).fileName(), APP_DESKTOP_ID + QStringLiteral(".png"));
        QCOMPARE(QImage(path).size(), QSize(128, 128));
    }
};

TAVELO_TEST_MAIN(TestNotificationChoice)
#include "TestNotificationChoice.moc"
