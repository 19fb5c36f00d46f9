#pragma once

// The About page of the settings panel: which build is running (version, Qt,
// where the build comes from) and the ways to the project: donating, its web
// page and its issue tracker. Built in code: it has no form.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

class PageAbout final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageAbout)

public:
    explicit PageAbout(QWidget *parent = nullptr);

    // The three build origin lines for what a build recorded (empty texts
    // when it recorded nothing), translated.
    static QStringList build_lines(const QString &channel, const QString &provider,
                                   const QString &repository);
    // The build channel in the reader's language.
    static QString translated_channel(const QString &channel);

    QPushButton *icon = nullptr;
    QLabel *name_app = nullptr;
    QLabel *version_app = nullptr;
    QLabel *qt_version = nullptr;
    QLabel *labelBuildChannel = nullptr;
    QLabel *labelBuildProvider = nullptr;
    QLabel *labelBuildRepository = nullptr;
    QPushButton *btnDonate = nullptr;
    QPushButton *btnLeanMore = nullptr;
    QPushButton *btnReportIssue = nullptr;
};
