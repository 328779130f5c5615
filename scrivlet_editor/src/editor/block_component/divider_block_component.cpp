/*
 * Shows a divider as a strip inside the block's padding, with a thin line through its middle.
 * layoutContent() sets the strip, and the selection, caret and painting code all take their
 * geometry from it. Rectangles and points are relative to the strip unless shift is set, in which
 * case they are relative to the view.
 */
#include "editor/block_component/divider_block_component.h"

#include "editor_state/editor_state.h"
#include "render/caret_controller.h"
#include "render/selection_area_painter.h"
#include "service/editor_service.h"
#include "service/editor_view_host.h"

#include <QPainter>
#include <QPainterPath>

namespace scrivlet {

DividerBlockComponentWidget::DividerBlockComponentWidget(NodePtr node, EditorService* service,
                                                         BlockComponentConfiguration configuration,
                                                         QColor lineColor, int height)
    : BlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_lineColor(lineColor), m_stripHeight(height)
{}

int DividerBlockComponentWidget::layoutContent(int width)
{
    // With 4 pixels of padding above and below, a strip height of 10 gives a block 18 high.
    const QMargins padding = configuration().padding(*node());
    m_strip = QRectF(padding.left(), padding.top(),
                     qMax(0, width - padding.left() - padding.right()), m_stripHeight);
    m_laidOut = true;
    return padding.top() + m_stripHeight + padding.bottom();
}

std::vector<QRectF> DividerBlockComponentWidget::getRectsInSelection(const Selection&,
                                                                     bool shift) const
{
    // Until the first layout the strip has no meaningful geometry, so there are no rectangles and,
    // in turn, no cursor rectangle.
    if (!m_laidOut)
        return {};
    // Unshifted, the same size is returned with its corner at 0, 0.
    return {shift ? m_strip : QRectF(QPointF(), m_strip.size())};
}

// The offset makes no difference: the caret rectangle is the whole strip.
std::optional<QRectF> DividerBlockComponentWidget::getCursorRectInPosition(const Position& position,
                                                                           bool shift) const
{
    const auto rects = getRectsInSelection(Selection::collapsed(position), shift);
    if (rects.empty())
        return std::nullopt;
    return rects.front();
}

QPointF DividerBlockComponentWidget::localToGlobal(const QPointF& point, bool shift) const
{
    // A point relative to the strip needs the strip's corner added; a shifted one already includes
    // it.
    const QPointF inView = shift ? point : point + m_strip.topLeft();
    // Global here means relative to the top-level window, not to the screen.
    return QPointF(mapTo(window(), QPoint(0, 0))) + inView;
}

QRectF DividerBlockComponentWidget::getBlockRect(bool) const
{
    const auto rects = getRectsInSelection(Selection::collapsed(start()));
    return rects.empty() ? QRectF() : rects.front();
}

void DividerBlockComponentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto& style = service()->editorStyle();
    const auto& selection = editorState().selection();
    const Path path = node()->path();
    // The highlight is painted first, then the line and finally the caret, so that each stays
    // visible over the one before.
    if (selection && path.inSelection(selection)) {
        if (editorState().selectionType() == SelectionType::block) {
            if (path.inSelection(selection, true)) {
                QPainterPath highlight;
                const QMargins margin = configuration().blockSelectionAreaMargin(*node());
                // The configured margin shrinks the highlight within the strip; the default margin
                // is zero and fills it.
                highlight.addRoundedRect(m_strip.marginsRemoved(QMarginsF(margin)), 4, 4);
                painter.fillPath(highlight, style.selectionColor);
            }
        } else if (!selection->isCollapsed()) {
            // The painter draws in view coordinates, so the shifted rectangles are needed.
            SelectionAreaPainter{getRectsInSelection(*selection, true), style.selectionColor}.paint(
                painter);
        }
    }
    // For a strip from y 4 to 14 the centre is 9, so the line covers 8.5 to 9.5.
    const qreal y = m_strip.center().y();
    painter.fillRect(QRectF(m_strip.left(), y - 0.5, m_strip.width(), 1), m_lineColor);
    // Without a host there is no caret to draw.
    if (service()->host() && service()->host()->caret().isShownIn(this))
        painter.fillRect(service()->host()->caret().rect(), style.cursorColor);
}

BlockComponentWidget* DividerBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new DividerBlockComponentWidget(context.node, context.service, configuration, lineColor,
                                           height);
}

} // namespace scrivlet
