#include "LogCapture.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "gui/settings/PageNetwork.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyManager.h"
#include "ui_PageNetwork.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

// The Network page where no credential store can be reached (no session bus
// at all): it says so beside the password, keeps the password for this run
// and writes it nowhere.
class TestPageNetworkWithoutStore : public QObject
{
    Q_OBJECT

private:
    static QByteArray settingsFile()
    {
        SettingsManager::_get_settings()->sync();
        return TestSupport::fileContents(SettingsManager::_get_settings()->fileName());
    }

private slots:
    void aTypedPasswordStaysInMemory()
    {
        const QString secret = QStringLiteral("canary-no-store-42");
        LogCapture log;
        PageNetwork page;
        page.show();
        QVERIFY(page.ui->passwordStoreNote->isHidden());
        page.ui->proxyCheckBox->setChecked(true);
        for (const auto &[edit, text] :
             {std::pair {page.ui->setUser, QStringLiteral("me")}, std::pair {page.ui->setPassword, secret}}) {
            edit->setFocus();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QTRY_VERIFY(page.ui->passwordStoreNote->isVisible());
        QCOMPARE(
            page.ui->passwordStoreNote->text(),
            QStringLiteral("No credential store can be reached: the password is kept until Tavelo closes "
                           "and is not saved."));
        QVERIFY(!CredentialStore::is_available());
        // Good for this run.
        QCOMPARE(ProxyManager::password_for(QStringLiteral("proxy/")), secret);
        QVERIFY(!settingsFile().contains(secret.toUtf8()));
        QVERIFY(!log.text().contains(secret));

        // A new page shows it again, and still says where it lives.
        PageNetwork again;
        again.show();
        QTRY_COMPARE(again.ui->setPassword->text(), secret);
        QTRY_VERIFY(again.ui->passwordStoreNote->isVisible());
    }

    void aPasswordLeftInTheFileStaysThere()
    {
        // Without a store to take it, an older version's password is not
        // dropped from the file (it would be lost at the next start).
        SettingsManager::set(QStringLiteral("storage-whats/proxy/user"), QStringLiteral("me"));
        SettingsManager::set(QStringLiteral("storage-whats/proxy/password"), QStringLiteral("old"));
        PageNetwork page;
        page.show();
        page.accountSelector->addItem(QStringLiteral("first"), QStringLiteral("storage-whats"));
        page.accountSelector->setCurrentIndex(page.accountSelector->count() - 1);
        QTRY_COMPARE(page.ui->setPassword->text(), QStringLiteral("old"));
        page.ui->webrtcShieldCheckBox->click();
        QTRY_VERIFY(page.ui->passwordStoreNote->isVisible());
        QCOMPARE(SettingsManager::get(QStringLiteral("storage-whats/proxy/password")).toString(),
                 QStringLiteral("old"));
    }
};

TAVELO_TEST_MAIN(TestPageNetworkWithoutStore)
#include "TestPageNetworkWithoutStore.moc"
