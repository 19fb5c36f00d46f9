#include "downloads/DownloadManager.h"

#include "config/PrivateFiles.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "config/WriteFailures.h"
#include "core/Console.h"
#include "downloads/DownloadNamingService.h"
#include "lock/AppLock.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <utility>

namespace {

const char *const kTarget = "taveloTarget";
const char *const kOpenWhenDone = "taveloOpenWhenDone";
const char *const kDiscarded = "taveloDiscarded";
// Told to the user as failed: the engine must not start it again.
const char *const kFailed = "taveloFailed";

// A file the user asked to open that finished while the program was locked:
// handed to the desktop at the unlock, never behind the lock screen's back.
void openWhenUnlocked(const QString &path)
{
    AppLock *lock = AppLock::instance();
    if (!lock->is_locked()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    static QStringList waiting;
    if (waiting.isEmpty()) {
        QObject::connect(
            lock, &AppLock::unlocked, lock,
            [] {
                for (const QString &each : std::exchange(waiting, {}))
                    QDesktopServices::openUrl(QUrl::fromLocalFile(each));
            },
            Qt::SingleShotConnection);
    }
    waiting << path;
}

// The engine may still finish writing a discarded download after it was
// cancelled; whatever it leaves in the staging folder goes with it.
void removeStaging(QWebEngineDownloadRequest *download)
{
    const QString staging = download->downloadDirectory();
    if (staging.startsWith(DownloadManager::stagingFolder()))
        QDir(staging).removeRecursively();
}

void finish(QWebEngineDownloadRequest *download)
{
    const QString target = download->property(kTarget).toString();
    if (target.isEmpty()) {
        if (download->property(kDiscarded).toBool())
            removeStaging(download);
        return;
    }
    const QString staged = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    const QString path
        = DownloadManager::freePath(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A copy goes through a temporary file beside the target and is renamed
    // into place only once complete, so a full disk leaves no half file.
    QFile source(staged);
    if (!source.rename(path) && !(source.copy(path) && source.remove())) {
        QString reason = WriteFailures::probe_reason(QFileInfo(path).absolutePath());
        if (reason.isEmpty())
            reason = source.errorString();
        // The file the engine fetched is all the user has: it moves out of
        // the staging folder (emptied at the next download) and the user is
        // told where it waits.
        const QString kept
            = DownloadManager::freePath(DownloadManager::unsavedFolder(), QFileInfo(target).fileName());
        PrivateFiles::makeFolder(DownloadManager::unsavedFolder());
        const bool moved = QFile::rename(staged, kept);
        Console::printLine(QStringLiteral("Não foi possível salvar o download em %1: %2").arg(path, reason));
        WriteFailures::instance()->report(WriteFailures::Store::Download, path, reason,
                                          moved ? kept : QString());
        download->setProperty(kTarget, QString());
        if (moved)
            QDir().rmdir(download->downloadDirectory());
        return;
    }
    QDir().rmdir(download->downloadDirectory());
    download->setProperty(kTarget, QString());
    if (download->property(kOpenWhenDone).toBool())
        openWhenUnlocked(path);
}

} // namespace

QString DownloadManager::DOWNLOAD_PATH()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return path;
}

QString DownloadManager::get_path()
{
    return SettingsManager::get(SettingsKeys::SYSTEM_DOWNLOAD_PATH, DOWNLOAD_PATH()).toString();
}

void DownloadManager::set_path(const QString &folder)
{
    SettingsManager::set(SettingsKeys::SYSTEM_DOWNLOAD_PATH, folder);
}

void DownloadManager::restore_path()
{
    SettingsManager::set(SettingsKeys::SYSTEM_DOWNLOAD_PATH, DOWNLOAD_PATH());
}

QString DownloadManager::stagingFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Tavelo/downloads");
}

QString DownloadManager::unsavedFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Tavelo/unsaved-downloads");
}

QString DownloadManager::freePath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The folder's file system may take fewer bytes in a name than the one
    // the name was made for; the number added to a taken name must fit too.
    const int limit = DownloadNamingService::name_max(folder);
    const QString fitted = dir.filePath(DownloadNamingService::fitted_name(name, limit));
    if (!QFileInfo::exists(fitted))
        return fitted;
    for (int i = 2;; ++i) {
        const QString candidate
            = dir.filePath(DownloadNamingService::fitted_name(name, limit, QStringLiteral(" (%1)").arg(i)));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void DownloadManager::on_downloadRequested(QWebEngineDownloadRequest *download, QWidget *parent)
{
    if (!download || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    const QString current = download->downloadFileName().isEmpty() ? download->suggestedFileName()
                                                                   : download->downloadFileName();
    const QString name = DownloadNamingService::normalized_file_name(current, download->mimeType(),
                                                                     download->url().toString());
    // What an earlier run left half-done (a crash, a kill) goes with the
    // first download of this run.
    static bool sweptEarlierRuns = false;
    if (!sweptEarlierRuns) {
        sweptEarlierRuns = true;
        QDir(stagingFolder()).removeRecursively();
    }
    const QString staging = stagingFolder() + QStringLiteral("/%1").arg(download->id());
    QDir(staging).removeRecursively();
    PrivateFiles::makeFolder(staging);
    download->setDownloadDirectory(staging);
    // The engine writes to "<name>.crdownload" until the download is done:
    // that name must fit too. Only the engine sees this one; the file is
    // saved under `name`, fitted to its folder.
    const QString partSuffix = QStringLiteral(".crdownload");
    download->setDownloadFileName(DownloadNamingService::fitted_name(
        name, DownloadNamingService::name_max(staging) - int(partSuffix.size())));
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download,
                     [download](QWebEngineDownloadRequest::DownloadState state) {
                         if (state == QWebEngineDownloadRequest::DownloadCompleted) {
                             finish(download);
                         } else if (download->property(kDiscarded).toBool()) {
                             removeStaging(download);
                         } else if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
                             // The engine stops a download it cannot write (a
                             // full disk) or fetch; what it wrote is useless.
                             const QString target = download->property(kTarget).toString();
                             WriteFailures::instance()->report(WriteFailures::Store::Download,
                                                               target.isEmpty() ? download->downloadFileName()
                                                                                : target,
                                                               download->interruptReasonString());
                             download->setProperty(kTarget, QString());
                             download->setProperty(kFailed, true);
                             removeStaging(download);
                         } else if (state == QWebEngineDownloadRequest::DownloadInProgress
                                    && download->property(kFailed).toBool()) {
                             // A save that crossed the engine's stop (the
                             // toolkit learns of it a little later) starts it
                             // over from nothing, into the same full disk.
                             download->setProperty(kDiscarded, true);
                             download->cancel();
                         }
                     });
    download->accept();
    download->pause();

    if (askUser())
        askUser()(download, get_path(), name, parent);
    else
        deliver(download, get_path(), name, false);
}

DownloadManager::Ask &DownloadManager::askUser()
{
    static Ask ask;
    return ask;
}

void DownloadManager::set_ask(Ask ask)
{
    askUser() = std::move(ask);
}

void DownloadManager::deliver(QWebEngineDownloadRequest *download, const QString &folder, const QString &name,
                              bool openWhenDone)
{
    // The engine stopped it while the user was choosing (a full disk): that
    // was told, and what it wrote is gone; resuming would start it over.
    if (download->property(kFailed).toBool())
        return;
    download->setProperty(kTarget, QDir(folder).filePath(name));
    download->setProperty(kOpenWhenDone, openWhenDone);
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
        finish(download);
    else
        download->resume();
}

void DownloadManager::discard(QWebEngineDownloadRequest *download)
{
    download->setProperty(kTarget, QString());
    download->setProperty(kDiscarded, true);
    download->cancel();
    removeStaging(download);
}

QString DownloadManager::open_folder_dialog(QWidget *parent)
{
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (SettingsManager::get(SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG, false).toBool())
        options |= QFileDialog::DontUseNativeDialog;
    return QFileDialog::getExistingDirectory(parent, QObject::tr("Select folder"), get_path(), options);
}
