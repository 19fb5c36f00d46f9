#include "gui/accounts/AccountGrid.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/accounts/ClickableLabel.h"
#include "webengine/WebView.h"

#include <QGridLayout>

AccountGrid::AccountGrid(QWidget *parent)
    : QScrollArea(parent)
    , m_tiles(new QWidget(this))
    , m_layout(new QGridLayout(m_tiles))
{
    setWidgetResizable(true);
    setWidget(m_tiles);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void AccountGrid::clear()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *tile = item->widget())
            tile->deleteLater();
        delete item;
    }
}

QSize AccountGrid::area_in(QSize stack, bool shown) const
{
    if (shown)
        return viewport()->size();
    const int frame = frameWidth();
    return stack - QSize(2 * frame, 2 * frame);
}

void AccountGrid::show_views(const QList<WebView *> &views, QSize area)
{
    clear();
    if (views.isEmpty())
        return;
    const int columns = qMax(1, SettingsManager::getInt(SettingsKeys::SYSTEM_GRID_COLS, 2));
    const int rows = int((views.size() + columns - 1) / columns);
    const int width = qMax(200, area.width() / columns - 4);
    const int height = qMax(150, area.height() / qMax(1, rows) - 4);

    for (int i = 0; i < views.size(); ++i) {
        WebView *view = views.at(i);
        QPixmap shot = view->cached_screenshot;
        if (shot.isNull())
            shot = view->grab();
        auto *tile = new ClickableLabel(m_tiles);
        tile->setObjectName(QStringLiteral("grid_thumbnail_%1").arg(view->page_index));
        tile->setPixmap(shot.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        tile->setAlignment(Qt::AlignCenter);
        tile->setFixedSize(width, height);
        tile->setScaledContents(true);
        tile->setCursor(Qt::PointingHandCursor);
        QPointer<WebView> target(view);
        connect(tile, &ClickableLabel::clicked, this, [this, target] {
            if (target)
                emit chosen(target);
        });
        m_layout->addWidget(tile, i / columns, i % columns);
    }
}

QList<ClickableLabel *> AccountGrid::tiles() const
{
    QList<ClickableLabel *> shown;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *tile = qobject_cast<ClickableLabel *>(m_layout->itemAt(i)->widget()))
            shown << tile;
    }
    return shown;
}

int AccountGrid::row_count() const
{
    return m_layout->count() == 0 ? 0 : m_layout->rowCount();
}
