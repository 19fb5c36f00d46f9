#include "FileDialogAnswerer.h"
#include "StdoutCapture.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "desktop/AutostartManager.h"
#include "downloads/DownloadManager.h"
#include "environment/SetupManager.h"
#include "gui/accounts/Browser.h"
#include "gui/dialogs/DownloadDialog.h"
#include "gui/settings/PageGeneral.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "spelling/DictionariesManager.h"
#include "ui_PageGeneral.h"
#include "ui_Settings.h"
#include "webengine/WebView.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// The General page in the real window: folders through the folder dialog,
// the spell checker reaching every open account, the behaviour boxes, the
// start-with-the-system entry and the sandbox box.
class TestPageGeneral : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;

    PageGeneral *openPage()
    {
        if (m_window->app_settings)
            m_window->close_settings();
        m_window->open_settings();
        return m_window->app_settings->findChild<PageGeneral *>();
    }

    // The views whose accounts are enabled: the disabled one has no profile.
    QList<WebView *> enabledViews() const
    {
        QList<WebView *> views;
        for (WebView *view : m_window->browser->web_views()) {
            if (view->user->enable())
                views << view;
        }
        return views;
    }

    static QStringList items(QListWidget *list, bool tickedOnly = false)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            if (!tickedOnly || list->item(i)->checkState() == Qt::Checked)
                texts << list->item(i)->text();
        }
        return texts;
    }

    // With the keyboard, as a person does: to the language, then Space.
    static bool tick(QListWidget *list, const QString &name)
    {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        if (found.size() != 1)
            return false;
        list->setFocus();
        list->setCurrentItem(found.first(), QItemSelectionModel::NoUpdate);
        const Qt::CheckState before = found.first()->checkState();
        QTest::keyClick(list, Qt::Key_Space);
        return found.first()->checkState() != before;
    }

    static void makeDictionaries(const QTemporaryDir &folder, const QStringList &names)
    {
        for (const QString &name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        // As start-up does: the page only stores the choice.
        AutostartManager::follow_setting();
        QApplication::setQuitOnLastWindowClosed(false);
        for (int i = 0; i < 3; ++i)
            QVERIFY(User::create_new_user());
        User::select().last()->setEnable(false);
        // The program's own dialog, which a test can answer.
        SettingsManager::set(QStringLiteral("system/DontUseNativeDialog"), true);
        m_window = WindowFixture::open();
        QVERIFY(m_window);
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void cleanup()
    {
        SetupManager::set_flatpak_for_testing(std::nullopt);
        DictionariesManager::restore_default_path();
    }

    void theSandboxBox_data()
    {
        QTest::addColumn<bool>("flatpak");
        QTest::newRow("outside Flatpak") << false;
        QTest::newRow("inside Flatpak") << true;
    }

    void theSandboxBox()
    {
        QFETCH(bool, flatpak);
        SetupManager::set_flatpak_for_testing(flatpak);
        SettingsManager::set(QStringLiteral("system/wayland"), true);
        PageGeneral *page = openPage();
        QCOMPARE(page->ui->flatpak_permissions_groupBox->isVisibleTo(page), flatpak);
        QCOMPARE(page->ui->btn_wayland->isEnabled(), !flatpak);
        QVERIFY(page->ui->btn_wayland->isChecked());
        QCOMPARE(page->ui->btn_wayland->toolTip(),
                 flatpak ? QStringLiteral("Use Flatseal to change this mode of execution") : QString());
        QCOMPARE(page->ui->flatpak_command_input->text(),
                 QStringLiteral("flatpak override --user --filesystem=home io.github.tavelo.tavelo"));
        SettingsManager::remove(QStringLiteral("system/wayland"));

        if (flatpak) {
            page->ui->btn_copy_flatpak_command->click();
            QCOMPARE(QGuiApplication::clipboard()->text(), FLATPAK_OVERRIDE_COMMAND);
            DesktopCapture desktop({QStringLiteral("https")});
            page->ui->btn_open_flatseal->click();
            QCOMPARE(desktop.opened, QList<QUrl> {QUrl(FLATSEAL_PAGE_URL)});
        }
    }

    void aChosenDownloadFolderServesTheNextDownload()
    {
        QTemporaryDir chosen;
        PageGeneral *page = openPage();
        auto dialog = FileDialogAnswerer::answerNext(chosen.path());
        page->ui->btn_path_download->click();
        QVERIFY(dialog->answered);
        QCOMPARE(dialog->caption, QStringLiteral("Select folder"));
        QVERIFY(dialog->options.testFlag(QFileDialog::DontUseNativeDialog));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/download_path")).toString(), chosen.path());
        QCOMPARE(page->ui->download_path->text(), chosen.path());

        DownloadDialog *download
            = startDownload(enabledViews().first()->page(), QStringLiteral("/download/sample.txt"));
        QVERIFY(download);
        QCOMPARE(download->directory->text(), chosen.path());
        download->close();
    }

    void cancelledFolderDialogsChangeNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("download folder") << "btn_path_download";
        QTest::newRow("dictionary folder") << "btn_path_spell";
    }

    void cancelledFolderDialogsChangeNothing()
    {
        QFETCH(QString, button);
        QTemporaryDir kept;
        SettingsManager::set(QStringLiteral("system/download_path"), kept.path());
        PageGeneral *page = openPage();
        const QString dictionaries = page->ui->dic_path->text();
        const QStringList keys = SettingsManager::all_keys();
        auto dialog = FileDialogAnswerer::cancelNext();
        page->findChild<QPushButton *>(button)->click();
        QVERIFY(dialog->answered);
        // The dialog starts in the download folder, as for downloads.
        QCOMPARE(dialog->directory, kept.path());
        QCOMPARE(SettingsManager::all_keys(), keys);
        QCOMPARE(page->ui->download_path->text(), kept.path());
        QCOMPARE(page->ui->dic_path->text(), dictionaries);
    }

    void restoringTheDownloadFolderStoresIt()
    {
        SettingsManager::set(QStringLiteral("system/download_path"), QStringLiteral("/srv/elsewhere"));
        PageGeneral *page = openPage();
        page->ui->btn_restore_path_download->click();
        QVERIFY(SettingsManager::contains(QStringLiteral("system/download_path")));
        QCOMPARE(SettingsManager::get(QStringLiteral("system/download_path")).toString(),
                 DownloadManager::DOWNLOAD_PATH());
        QCOMPARE(page->ui->download_path->text(), DownloadManager::DOWNLOAD_PATH());
    }

    void theSpellCheckerReachesEveryOpenAccount()
    {
        PageGeneral *page = openPage();
        QVERIFY(page->ui->spellchecker_groupBox->isChecked());
        page->ui->spellchecker_groupBox->setChecked(false);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckers"), true), QVariant(false));
        for (WebView *view : enabledViews())
            QVERIFY(!view->profile->isSpellCheckEnabled());

        page->ui->spellchecker_groupBox->setChecked(true);
        for (WebView *view : enabledViews())
            QVERIFY(view->profile->isSpellCheckEnabled());
    }

    void aDictionaryFolderAndALanguage()
    {
        QTemporaryDir dictionaries;
        makeDictionaries(
            dictionaries,
            {QStringLiteral("de_DE.bdic"), QStringLiteral("pt_BR.bdic"), QStringLiteral("readme.txt")});
        PageGeneral *page = openPage();
        StdoutCapture out;
        auto dialog = FileDialogAnswerer::answerNext(dictionaries.path());
        page->ui->btn_path_spell->click();
        QVERIFY(dialog->answered);
        QCOMPARE(page->ui->dic_path->text(), dictionaries.path());
        QCOMPARE(DictionariesManager::get_path(), dictionaries.path());
        QCOMPARE(SettingsManager::get(QStringLiteral("spellcheck/folder_Unofficial")).toString(),
                 dictionaries.path());
        QCOMPARE(items(page->ui->spell_list),
                 (QStringList {QStringLiteral("de_DE"), QStringLiteral("pt_BR")}));
        // The stored language is not among them: none is ticked.
        QVERIFY(items(page->ui->spell_list, true).isEmpty());
        QVERIFY(out.text().contains(QStringLiteral("Novo diretório: ") + dictionaries.path()));

        // Two languages ticked: both reach every account, the first one also
        // where older versions look.
        QVERIFY(tick(page->ui->spell_list, QStringLiteral("pt_BR")));
        QVERIFY(tick(page->ui->spell_list, QStringLiteral("de_DE")));
        const QStringList both {QStringLiteral("pt_BR"), QStringLiteral("de_DE")};
        QCOMPARE(SettingsManager::getStringList(QStringLiteral("system/spellCheckLanguages")), both);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckLanguage")).toString(),
                 QStringLiteral("pt_BR"));
        QVERIFY(out.text().contains(QStringLiteral("Linguagem selecionada: pt_BR")));
        QVERIFY(out.text().contains(QStringLiteral("Linguagem selecionada: de_DE")));
        for (WebView *view : enabledViews())
            QCOMPARE(view->profile->spellCheckLanguages(), both);

        // A new page shows the stored languages.
        page = openPage();
        QCOMPARE(items(page->ui->spell_list, true),
                 (QStringList {QStringLiteral("de_DE"), QStringLiteral("pt_BR")}));

        // Unticked, a language leaves every account.
        QVERIFY(tick(page->ui->spell_list, QStringLiteral("pt_BR")));
        QVERIFY(out.text().contains(QStringLiteral("Linguagem removida: pt_BR")));
        for (WebView *view : enabledViews())
            QCOMPARE(view->profile->spellCheckLanguages(), QStringList {QStringLiteral("de_DE")});
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckLanguage")).toString(),
                 QStringLiteral("de_DE"));

        // A folder without dictionaries empties the list; the default folder
        // comes back with its own.
        QTemporaryDir empty;
        dialog = FileDialogAnswerer::answerNext(empty.path());
        page->ui->btn_path_spell->click();
        QVERIFY(dialog->answered);
        QVERIFY(items(page->ui->spell_list).isEmpty());
        // The chosen languages stay chosen for when their folder comes back.
        QCOMPARE(DictionariesManager::get_current_dicts(), QStringList {QStringLiteral("de_DE")});
        page->ui->btn_default_path_spell->click();
        QVERIFY(!SettingsManager::contains(QStringLiteral("spellcheck/folder_Unofficial")));
        QCOMPARE(page->ui->dic_path->text(), DictionariesManager::get_path());
        QCOMPARE(items(page->ui->spell_list), DictionariesManager::list());
        QVERIFY(
            out.text().contains(QStringLiteral("Restaurando diretório: ") + DictionariesManager::get_path()));
    }

    void behaviourBoxesStoreTheirKeys_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::newRow("confirm") << "btn_confirm_in_close"
                                 << "system/confirm_on_close";
        QTest::newRow("quit") << "btn_quit_in_close"
                              << "system/quit_in_close";
        QTest::newRow("minimized") << "btn_start_background"
                                   << "system/start_background";
        QTest::newRow("wayland") << "btn_wayland"
                                 << "system/wayland";
        QTest::newRow("file dialogs") << "dontUseNativeDialog"
                                      << "system/DontUseNativeDialog";
        QTest::newRow("chat links") << "btn_ask_chat_account"
                                    << "chat_links/ask";
    }

    void behaviourBoxesStoreTheirKeys()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        const bool before = SettingsManager::get(key, false).toBool();
        PageGeneral *page = openPage();
        auto *check = page->findChild<QCheckBox *>(box);
        QCOMPARE(check->isChecked(), before);
        check->click();
        QCOMPARE(SettingsManager::get(key, before), QVariant(!before));
        check->click();
        QCOMPARE(SettingsManager::get(key, !before), QVariant(before));
    }

    // The account remembered for chat links is forgotten when the question
    // is switched on again: that is how the user gets asked once more.
    void askingAgainForgetsTheRememberedAccount()
    {
        SettingsManager::set(QStringLiteral("chat_links/ask"), true);
        SettingsManager::set(QStringLiteral("chat_links/account"), QStringLiteral("2"));
        PageGeneral *page = openPage();
        QVERIFY(page->ui->btn_ask_chat_account->isChecked());
        page->ui->btn_ask_chat_account->click();
        page->ui->btn_ask_chat_account->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("chat_links/ask")), QVariant(true));
        QVERIFY(!SettingsManager::contains(QStringLiteral("chat_links/account")));
    }

    void startWithTheSystem()
    {
        const QString entry = AutostartManager::CONFIG_PATH();
        QVERIFY(!QFile::exists(entry));
        PageGeneral *page = openPage();
        page->ui->btn_start_system->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("system/start_system"), false), QVariant(true));
        QVERIFY(QFile::exists(entry));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("--hideStart"));

        page = openPage();
        QVERIFY(page->ui->btn_start_system->isChecked());
        page->ui->btn_start_system->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("system/start_system"), true), QVariant(false));
        QVERIFY(!QFile::exists(entry));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageGeneral)
#include "TestPageGeneral.moc"
