#include "gui/frame/ResizeArea.h"

#include "gui/frame/ClientSideRendering.h"

#include <QMouseEvent>
#include <QWindow>

_ResizeArea::_ResizeArea(ClientSideRendering *host_window, Qt::Edges edges)
    : QWidget(host_window)
    , host_window(host_window)
    , edges(edges)
{
    setMouseTracking(true);
    setCursor(cursorFor(edges));
}

Qt::CursorShape _ResizeArea::cursorFor(Qt::Edges edges)
{
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    if (vertical && horizontal) {
        const bool forward
            = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return forward ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

void _ResizeArea::mousePressEvent(QMouseEvent *event)
{
    // A maximized window has no edge to pull.
    if (event->button() != Qt::LeftButton || host_window->isMaximized()) {
        event->ignore();
        return;
    }
    if (QWindow *handle = host_window->windowHandle())
        handle->startSystemResize(edges);
    event->accept();
}
