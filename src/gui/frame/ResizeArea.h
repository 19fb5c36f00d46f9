#pragma once

// One of the eight invisible bands along the edges and corners of the
// decorated frame: it shows the resize cursor and hands a press to the window
// system's interactive resize.

#include <QWidget>

class ClientSideRendering;

class _ResizeArea final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_ResizeArea)

public:
    _ResizeArea(ClientSideRendering *host_window, Qt::Edges edges);

    ClientSideRendering *host_window;
    Qt::Edges edges;

    // The cursor that says which way this band resizes.
    static Qt::CursorShape cursorFor(Qt::Edges edges);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
