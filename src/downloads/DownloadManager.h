#pragma once

// Receives every download of every account: points it at the download folder,
// gives it a usable name and lets the user choose what happens to it.
//
// The engine of Qt 6.4 must accept a request while it announces it, so the
// request is accepted at once into a private staging folder and paused; the
// user's choice (save, open, save as, cancel) then decides where the finished
// file goes, and a cancelled download leaves nothing behind.

#include <QString>
#include <functional>

class QWebEngineDownloadRequest;
class QWidget;

class DownloadManager final
{
public:
    DownloadManager() = delete;

    static QString DOWNLOAD_PATH();

    static QString get_path();
    static void set_path(const QString &folder);
    static void restore_path();
    static void on_downloadRequested(QWebEngineDownloadRequest *download, QWidget *parent);
    // Who asks the user what to do with a download (the window layer sets
    // it); without one a download goes straight to the download folder.
    using Ask = std::function<void(QWebEngineDownloadRequest *download, const QString &folder,
                                   const QString &name, QWidget *parent)>;
    static void set_ask(Ask ask);
    // The chosen folder, or an empty text when the user cancelled.
    static QString open_folder_dialog(QWidget *parent);

    // Lets the download continue and puts the finished file at folder/name
    // (a free name next to it when taken); opens it afterwards on request.
    static void deliver(QWebEngineDownloadRequest *download, const QString &folder, const QString &name,
                        bool openWhenDone);
    static void discard(QWebEngineDownloadRequest *download);
    static QString stagingFolder();
    // Where a finished download waits when its folder refused it.
    static QString unsavedFolder();
    // folder/name, or "name (2).ext" and so on when that is taken; the name
    // shortened to what the folder's file system takes.
    static QString freePath(const QString &folder, const QString &name);

private:
    static Ask &askUser();
};
