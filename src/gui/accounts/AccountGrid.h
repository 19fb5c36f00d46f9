#pragma once

// The grid view of the account container: every switched-on account's page
// as a picture, so many to a row as the grid setting says, sized to fill the
// area; a press on one asks for that account.

#include <QList>
#include <QPointer>
#include <QScrollArea>

class ClickableLabel;
class QGridLayout;
class WebView;

class AccountGrid final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountGrid)

public:
    explicit AccountGrid(QWidget *parent = nullptr);

    // Lays out the pictures of `views` for an area of `area` (what the grid
    // will have once shown).
    void show_views(const QList<WebView *> &views, QSize area);
    // The area the grid has, or will have once it replaces `shown` in a
    // stack of pages whose contents are `stack`: a hidden page is not
    // resized with the window.
    QSize area_in(QSize stack, bool shown) const;

    QList<ClickableLabel *> tiles() const;
    int row_count() const;

signals:
    void chosen(WebView *view);

private:
    void clear();

    QWidget *m_tiles = nullptr;
    QGridLayout *m_layout = nullptr;
};
