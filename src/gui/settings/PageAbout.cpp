#include "gui/settings/PageAbout.h"

#include "core/BuildInfo.h"
#include "core/Constants.h"
#include "packaging/EnvironmentDetector.h"
#include "resources/UserIcon.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QFrame *horizontalLine(const QString &objectName, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFont withPoints(QFont font, int points, bool bold)
{
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

PageAbout::PageAbout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PageAbout"));
    auto *outer = new QHBoxLayout(this);
    outer->addStretch();
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumWidth(550);
    outer->addWidget(frame);
    outer->addStretch();

    auto *column = new QVBoxLayout(frame);
    column->setSpacing(9);
    auto *title = new QLabel(tr("About"), frame);
    title->setObjectName(QStringLiteral("label"));
    title->setFont(withPoints(title->font(), 11, true));
    column->addWidget(title);

    auto *group = new QGroupBox(frame);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *grid = new QGridLayout(group);
    grid->setSpacing(9);
    column->addWidget(group);
    column->addStretch();

    auto *nameRow = new QHBoxLayout;
    icon = new QPushButton(group);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setMaximumSize(32, 32);
    icon->setIconSize(QSize(32, 32));
    icon->setFlat(true);
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    icon->setIcon(UserIcon::get_icon());
    icon->setAccessibleName(APP_NAME);
    name_app = new QLabel(APP_NAME, group);
    name_app->setObjectName(QStringLiteral("name_app"));
    name_app->setFont(withPoints(name_app->font(), 12, true));
    nameRow->addWidget(icon);
    nameRow->addWidget(name_app);
    nameRow->addStretch();
    grid->addLayout(nameRow, 0, 0);
    grid->addWidget(horizontalLine(QStringLiteral("line_2"), group), 1, 0);

    version_app = new QLabel(tr("Version: {id}").replace(QStringLiteral("{id}"), APP_VERSION), group);
    version_app->setObjectName(QStringLiteral("version_app"));
    grid->addWidget(version_app, 2, 0);

    // Built against and running on: a system Qt can be newer than the one
    // the program was compiled with.
    qt_version = new QLabel(QStringLiteral("Qt: %1 - Qt Widgets (C++) %2")
                                .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())),
                            group);
    qt_version->setObjectName(QStringLiteral("qt_version"));
    grid->addWidget(qt_version, 3, 0);

    const QStringList origin
        = build_lines(QStringLiteral(TAVELO_BUILD_CHANNEL), QStringLiteral(TAVELO_BUILD_PROVIDER),
                      QStringLiteral(TAVELO_BUILD_REPOSITORY));
    labelBuildChannel = new QLabel(origin.at(0), group);
    labelBuildChannel->setObjectName(QStringLiteral("labelBuildChannel"));
    labelBuildProvider = new QLabel(origin.at(1), group);
    labelBuildProvider->setObjectName(QStringLiteral("labelBuildProvider"));
    labelBuildRepository = new QLabel(origin.at(2), group);
    labelBuildRepository->setObjectName(QStringLiteral("labelBuildRepository"));
    // Recorded by whoever built it: shown as text, never as markup.
    for (QLabel *label : {labelBuildChannel, labelBuildProvider, labelBuildRepository}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    grid->addWidget(labelBuildChannel, 4, 0);
    grid->addWidget(labelBuildProvider, 5, 0);
    grid->addWidget(labelBuildRepository, 6, 0);
    grid->addWidget(horizontalLine(QStringLiteral("line"), group), 7, 0);

    const auto linkButton = [group](const QString &objectName, const QString &text, const QString &address) {
        auto *button = new QPushButton(text, group);
        button->setObjectName(objectName);
        button->setCheckable(false);
        QObject::connect(button, &QPushButton::clicked, button,
                         [address] { QDesktopServices::openUrl(QUrl(address)); });
        return button;
    };
    btnDonate = linkButton(QStringLiteral("btnDonate"), tr("Donate to the project ->"), DONATION_PAGE_URL);
    btnLeanMore
        = linkButton(QStringLiteral("btnLeanMore"), tr("Tavelo official website ->"), PROJECT_PAGE_URL);
    btnReportIssue = linkButton(QStringLiteral("btnReportIssue"), tr("Report a problem ->"), BUG_REPORT_URL);
    grid->addWidget(btnDonate, 8, 0);
    grid->addWidget(btnLeanMore, 9, 0);
    grid->addWidget(btnReportIssue, 10, 0);
}

QString PageAbout::translated_channel(const QString &channel)
{
    // The recorded channel is one of these words; anything else is shown as recorded.
    static const char *const known[]
        = {QT_TR_NOOP("Official"), QT_TR_NOOP("Community"), QT_TR_NOOP("Custom")};
    for (const char *word : known) {
        if (channel == QLatin1String(word))
            return tr(word);
    }
    return channel;
}

QStringList PageAbout::build_lines(const QString &channel, const QString &provider, const QString &repository)
{
    return {
        tr("Build channel: {value}")
            .replace(QStringLiteral("{value}"), translated_channel(EnvironmentDetector::channel_or(channel))),
        tr("Build Provider: {value}")
            .replace(QStringLiteral("{value}"), EnvironmentDetector::provider_or(provider)),
        tr("Build Repository: {value}")
            .replace(QStringLiteral("{value}"), EnvironmentDetector::repository_or(repository))};
}
