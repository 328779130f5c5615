/*
 * Paints the quote's bar and creates the quote view for a node.
 */
#include "editor/block_component/quote_block_component.h"

#include <QPainter>

namespace scrivlet {

void QuoteBlockComponentWidget::paintMarker(QPainter& painter, const QRectF& box) const
{
    // Centred, so a box wider than barWidth leaves equal gaps on both sides.
    painter.fillRect(QRectF(box.center().x() - barWidth / 2.0, box.top(), barWidth, box.height()),
                     QColor(0x00, 0xBC, 0xF0));
}

BlockComponentWidget* QuoteBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new QuoteBlockComponentWidget(context.node, context.service, configuration);
}

} // namespace scrivlet
