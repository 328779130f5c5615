/*
 * Shows a table as one block: the table view sits in a scroll area that moves only sideways, and
 * the whole area is selected and highlighted as a unit. The constructor and each content rebuild
 * make the view read the node again, then queue a pass that fills in missing cell sizes. Layout
 * takes the view's natural size and fits the scroll area around it. The selection geometry and the
 * highlight are both derived from that area's geometry.
 */
#include "editor/block_component/table/table_block_component.h"

#include "editor/block_component/table/table_view.h"
#include "editor_state/editor_state.h"
#include "extensions/table/table_config.h"
#include "extensions/table/table_node.h"
#include "service/editor_service.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace scrivlet {

TableBlockComponentWidget::TableBlockComponentWidget(NodePtr node, EditorService* service,
                                                     BlockComponentConfiguration configuration,
                                                     TableStyle style)
    : BlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_style(std::move(style)), m_scroll(new QScrollArea(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // layoutContent resizes the view itself; a resizable widget would be stretched to the viewport
    // instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection highlight is painted on this widget, beneath its children, so the area, its
    // viewport and the view must not fill their backgrounds or they would cover it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_view = new TableView(this, m_style);
    m_scroll->setWidget(m_view);
    // Has to follow setWidget, which turns the widget's background filling on.
    m_view->setAutoFillBackground(false);
    m_view->rebuild();
    scheduleSizeFill();
}

void TableBlockComponentWidget::rebuildContent()
{
    m_view->rebuild();
    scheduleSizeFill();
}

void TableBlockComponentWidget::scheduleSizeFill()
{
    // The flag folds repeated requests into one queued call.
    if (m_fillScheduled || !service())
        return;
    m_fillScheduled = true;
    QPointer<TableBlockComponentWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared before any return below and before the apply, so that a rebuild caused by
            // either outcome can queue a new pass.
            self->m_fillScheduled = false;
            EditorState& state = self->editorState();
            // By the time the queued call runs, the table may have been taken out of its parent or
            // the editor made read-only; then nothing is written.
            if (!state.editable() || !self->node()->parent())
                return;
            Transaction t = state.transaction();
            if (!fillMissingCellSizes(t, *self->node()))
                return;
            // A normalisation, not an edit: saved with the document, not an undo step.
            state.apply(t, ApplyOptions{.addToUndoHistory = false}, false, false);
        },
        Qt::QueuedConnection);
}

// The area becomes as high as the content plus, if the table is too wide, the scroll bar, so the
// bar covers no row. With a width of 500, no padding, a table of 600 by 90 and a bar hint of 14,
// the area is 500 by 104 and 104 is returned.
int TableBlockComponentWidget::layoutContent(int width)
{
    const QMargins padding = configuration().padding(*node());
    const QSize content = m_view->layoutTable();
    m_view->resize(content);
    const int available = qMax(0, width - padding.left() - padding.right());
    const int bar =
        content.width() > available ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setGeometry(padding.left(), padding.top(), available, content.height() + bar);
    m_laidOut = true;
    return padding.top() + content.height() + bar + padding.bottom();
}

// The selection is ignored, as the table has no partial selection: the result is one rectangle of
// the scroll area, at its place in this widget with shift, else moved to the origin.
std::vector<QRectF> TableBlockComponentWidget::getRectsInSelection(const Selection&,
                                                                   bool shift) const
{
    if (m_laidOut) {
        const QRectF area(m_scroll->geometry());
        return {shift ? area : QRectF(QPointF(), area.size())};
    }
    // Before the first layout the scroll area has no meaningful geometry, so the widget's own size
    // stands in.
    return {QRectF(QPointF(), QSizeF(size()))};
}

std::optional<QRectF> TableBlockComponentWidget::getCursorRectInPosition(const Position&,
                                                                         bool) const
{
    const qreal w = width();
    return QRectF(-w / 2, 0, w, height());
}

QPointF TableBlockComponentWidget::localToGlobal(const QPointF& point, bool) const
{
    // The result is relative to the top-level window, not to the screen.
    return QPointF(mapTo(window(), QPoint(0, 0))) + point;
}

QRectF TableBlockComponentWidget::getBlockRect(bool) const
{
    return getRectsInSelection(Selection::invalid()).front();
}

void TableBlockComponentWidget::paintEvent(QPaintEvent*)
{
    if (!service())
        return;
    const auto& selection = editorState().selection();
    const Path path = node()->path();
    if (!selection || editorState().selectionType() != SelectionType::block ||
        !path.inSelection(selection, true))
        return;
    QPainter painter(this);
    QPainterPath highlight;
    const QMargins margin = configuration().blockSelectionAreaMargin(*node());
    // The margins shrink the highlight inside the scroll area's rectangle.
    highlight.addRoundedRect(QRectF(m_scroll->geometry()).marginsRemoved(QMarginsF(margin)), 4, 4);
    painter.fillPath(highlight, service()->editorStyle().selectionColor);
}

bool TableBlockComponentBuilder::validate(const Node& node) const
{
    return isValidTableNode(node);
}

BlockComponentWidget* TableBlockComponentBuilder::build(const BlockComponentContext& context)
{
    // Set before the widget is created, because its constructor already builds the view from the
    // node. The defaults are reached by reference, so they keep the style of the last table built.
    auto& defaults = tableDefaults();
    defaults.colWidth = style.colWidth;
    defaults.rowHeight = style.rowHeight;
    defaults.colMinimumWidth = style.colMinimumWidth;
    defaults.borderWidth = style.borderWidth;
    return new TableBlockComponentWidget(context.node, context.service, configuration, style);
}

} // namespace scrivlet
