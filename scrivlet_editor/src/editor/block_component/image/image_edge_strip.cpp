/*
 * Paints the handle of one picture edge and turns left-button drags into callbacks, without
 * knowing the picture itself. A press sets m_dragging, moves are reported only while it is set,
 * and releasing the left button clears it.
 */
#include "editor/block_component/image/image_edge_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace scrivlet {

ImageEdgeStrip::ImageEdgeStrip(bool left, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setCursor(Qt::SizeHorCursor);
    setObjectName(left ? QStringLiteral("leftEdge") : QStringLiteral("rightEdge"));
}

void ImageEdgeStrip::paintEvent(QPaintEvent*)
{
    if (!m_callbacks.showsHandle || !m_callbacks.showsHandle())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = std::min<qreal>(handleHeight, height());
    // In a strip 200 high the handle is 40 high, so the rectangle starts at y 80.5 and is 39 high;
    // the half pixels keep the outline crisp and inside the strip.
    const QRectF handle(0.5, (height() - h) / 2 + 0.5, width() - 1, h - 1);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(handle, 5, 5);
}

void ImageEdgeStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global x, because the strip moves with the picture during the drag and local positions would
    // shift under the pointer.
    if (m_callbacks.dragStart)
        m_callbacks.dragStart(event->globalPosition().x());
    event->accept();
}

void ImageEdgeStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && m_callbacks.dragUpdate)
        m_callbacks.dragUpdate(event->globalPosition().x());
}

void ImageEdgeStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (m_callbacks.dragEnd)
        m_callbacks.dragEnd();
}

} // namespace scrivlet
