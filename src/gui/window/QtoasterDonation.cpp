#include "gui/window/QtoasterDonation.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "gui/settings/PageAbout.h"
#include "packaging/EnvironmentDetector.h"
#include "resources/UserIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char *const STYLE = R"(
#frame { border: 1px solid #374151; border-radius: 12px; background: #1d1f1f; color: white; }
QLabel { color: white; }
#labelTavelo { font-weight: 700; font-size: 20pt; }
#labelWelcomeTo { font-size: 10pt; }
#labelVersion { color: #d1d5db; font-size: 10pt; }
#labelSubtitle { color: #d1d5db; font-size: 8pt; }
#donateButton { background: #22c55e; border: none; border-radius: 10px; color: white; font-weight: bold; padding: 10px; }
#footerFrame { border: none; border-top: 1px solid #374151; }
#donationMessage { color: rgb(192, 191, 188); }
#moreButton { border: none; color: rgb(46, 194, 126); }
)";

} // namespace

QtoasterDonation::QtoasterDonation(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QtoasterDonation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromLatin1(STYLE));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(frame);
    auto *rows = new QVBoxLayout(frame);
    rows->setSpacing(6);

    auto *headerFrame = new QFrame(frame);
    headerFrame->setObjectName(QStringLiteral("headerFrame"));
    headerFrame->setFixedHeight(16);
    headerFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *header = new QHBoxLayout(headerFrame);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    labelVersion = new QLabel(headerFrame);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    closeButton = new QToolButton(headerFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoRaise(true);
    closeButton->setStyleSheet(
        QStringLiteral("QToolButton { padding: 5px; } QToolButton:hover { background: #1d1f1f; }"));
    closeButton->setToolTip(tr("Close"));
    closeButton->setAccessibleName(tr("Close"));
    header->addWidget(labelVersion);
    header->addStretch();
    header->addWidget(closeButton);
    rows->addWidget(headerFrame);

    auto *info = new QHBoxLayout;
    logo = new QPushButton(frame);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(82, 82);
    logo->setIconSize(QSize(82, 82));
    logo->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    logo->setAccessibleName(APP_NAME);
    info->addWidget(logo);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    labelWelcomeTo = new QLabel(tr("Support the project"), frame);
    labelWelcomeTo->setObjectName(QStringLiteral("labelWelcomeTo"));
    labelTavelo = new QLabel(tr("Tavelo"), frame);
    labelTavelo->setObjectName(QStringLiteral("labelTavelo"));
    labelSubtitle = new QLabel(tr("Your donation helps keep the project running, improve resources and "
                                  "guarantee your privacy and freedom."),
                               frame);
    labelSubtitle->setObjectName(QStringLiteral("labelSubtitle"));
    labelSubtitle->setWordWrap(true);
    labelSubtitle->setScaledContents(true);
    texts->addWidget(labelWelcomeTo);
    texts->addWidget(labelTavelo);
    texts->addWidget(labelSubtitle);
    info->addLayout(texts);
    info->addSpacerItem(new QSpacerItem(98, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    donateButton = new QPushButton(tr("\u2764 Make a donation"), frame);
    donateButton->setObjectName(QStringLiteral("donateButton"));
    donateButton->setMinimumSize(220, 54);
    donateButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    donateButton->setCursor(Qt::PointingHandCursor);
    info->addWidget(donateButton);
    rows->addLayout(info);

    auto *footerFrame = new QFrame(frame);
    footerFrame->setObjectName(QStringLiteral("footerFrame"));
    auto *footer = new QHBoxLayout(footerFrame);
    footer->setContentsMargins(0, 9, 0, 0);
    footer->setSpacing(0);
    donationMessage = new QCheckBox(tr("Don't show again"), footerFrame);
    donationMessage->setObjectName(QStringLiteral("donationMessage"));
    donationMessage->setCursor(Qt::PointingHandCursor);
    moreButton = new QToolButton(footerFrame);
    moreButton->setObjectName(QStringLiteral("moreButton"));
    moreButton->setText(tr("Learn more about Tavelo \u2197"));
    moreButton->setCursor(Qt::PointingHandCursor);
    footer->addWidget(donationMessage);
    footer->addStretch();
    footer->addWidget(moreButton);
    rows->addWidget(footerFrame);

    logo->setIcon(UserIcon::get_icon());
    labelVersion->setText(QStringLiteral("v") + APP_VERSION + QStringLiteral(" - ")
                          + PageAbout::translated_channel(EnvironmentDetector::CHANNEL()));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));

    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    parent->installEventFilter(this);
    raise();
    adjustSize();

    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(donateButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(DONATION_PAGE_URL)); });
    connect(moreButton, &QToolButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(PROJECT_PAGE_URL)); });
    // Whichever state the click leaves the box in, the wish was not to be asked again.
    connect(donationMessage, &QCheckBox::clicked, this,
            [] { SettingsManager::set(SettingsKeys::NOTIFICATION_DONATION_MESSAGE, true); });
    connect(qApp, &QApplication::focusChanged, this, &QtoasterDonation::_focus_changed);
    _place();
}

QtoasterDonation *QtoasterDonation::showMessage(QWidget *parent)
{
    auto *toast = new QtoasterDonation(parent);
    toast->show();
    return toast;
}

bool QtoasterDonation::is_due()
{
    return !SettingsManager::get(SettingsKeys::NOTIFICATION_DONATION_MESSAGE, true).toBool();
}

bool QtoasterDonation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

void QtoasterDonation::_place()
{
    const QWidget *host = parentWidget();
    move(margin + 45, host->height() - margin - height());
}

void QtoasterDonation::_focus_changed(QWidget *old, QWidget *now)
{
    // A click on one of the toast's own controls moves the focus into the
    // toast, not away from it; the control still does its work.
    const auto inside
        = [this](QWidget *widget) { return widget && (widget == this || isAncestorOf(widget)); };
    if (inside(old) && !inside(now))
        close();
}
