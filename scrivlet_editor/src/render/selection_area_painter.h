#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <vector>

namespace scrivlet {

// Paints the inline selection of a block: one fill per rectangle, an empty-width rectangle
// widened to 8 so that a selected empty line shows.
struct SelectionAreaPainter {
    std::vector<QRectF> rects;
    QColor selectionColor;

    void paint(QPainter& painter) const
    {
        for (const auto& rect : rects) {
            const QRectF r =
                rect.width() <= 0 ? QRectF(rect.left(), rect.top(), 8, rect.height()) : rect;
            painter.fillRect(r, selectionColor);
        }
    }
};

} // namespace scrivlet
