#pragma once

// Asks what to do with one download: save it, open it, save it elsewhere,
// open the folder or cancel. Out of sight while the program is locked.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;
class QWebEngineDownloadRequest;

class DownloadDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadDialog)

public:
    DownloadDialog(QWebEngineDownloadRequest *download, const QString &folder, const QString &fileName,
                   QWidget *parent = nullptr);

    // Makes this dialog the one every download asks with.
    static void install();

    // Shown now, or at the unlock when the program is locked.
    void show_unless_locked();
    // Waits hidden for the unlock.
    bool is_hidden_by_lock() const { return m_hidden_by_lock; }

    QString folder() const { return m_folder; }
    QString fileName() const { return m_fileName; }

    QLabel *title = nullptr;
    QLabel *directory = nullptr;
    QPushButton *btn_save = nullptr;
    QPushButton *btn_open = nullptr;
    QToolButton *btn_more = nullptr;
    QAction *action_save_as = nullptr;
    QAction *action_open_folder = nullptr;
    QAction *action_cancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void save(bool open);
    void saveAs();
    void openFolder();
    void cancel();
    void hide_for_lock();

    QPointer<QWebEngineDownloadRequest> m_download;
    QString m_folder;
    QString m_fileName;
    bool m_answered = false;
    bool m_hidden_by_lock = false;
};
