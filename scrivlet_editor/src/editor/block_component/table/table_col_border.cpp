/*
 * Draws a vertical table border and, where it is resizable, turns a left-button drag into a new
 * column width. The press records the pointer and the starting width, each move writes the changed
 * width directly to the nodes, and the release turns the whole drag into one undoable transaction.
 * The dragging flag set by the press is what lets moves and the release take effect.
 */
#include "editor/block_component/table/table_col_border.h"

#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/table/table_block_component.h"
#include "editor/block_component/table/table_view.h"
#include "editor_state/editor_state.h"
#include "extensions/table/table_node.h"
#include "service/editor_service.h"

#include <QMouseEvent>
#include <QPainter>

namespace scrivlet {

namespace {

// Height lookup passed to setColWidth: the current height of a block's view, or 0 for a block
// without one.
TableNode::BlockHeight renderedHeights(EditorService* service)
{
    return [service](const Node& block) -> double {
        BlockComponentWidget* view = service ? service->viewOf(&block) : nullptr;
        return view ? view->height() : 0.0;
    };
}

} // namespace

TableColBorder::TableColBorder(TableView* table, int col, bool resizable, QWidget* parent)
    : QWidget(parent), m_table(table), m_col(col), m_resizable(resizable)
{
    if (resizable)
        setCursor(Qt::SizeHorCursor);
}

QColor TableColBorder::color() const
{
    // Dragging counts as well as hovering, so the colour stays when the pointer runs ahead of the
    // border.
    return m_resizable && (m_hovered || m_dragging) ? m_table->style().borderHoverColor
                                                    : m_table->style().borderColor;
}

void TableColBorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color());
}

void TableColBorder::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TableColBorder::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void TableColBorder::mousePressEvent(QMouseEvent* event)
{
    if (!m_resizable || event->button() != Qt::LeftButton || !m_table->editorState().editable()) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    m_dragging = true;
    // Global coordinates, because the border itself moves as the column is resized and local ones
    // would shift with it.
    m_lastX = event->globalPosition().x();
    m_widthBeforeDrag = TableNode(m_table->block()->node(), false).getColWidth(m_col);
    update();
    event->accept();
}

void TableColBorder::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const qreal x = event->globalPosition().x();
    // Each move adds only the step since the previous one. Pressed at 300 on a column of 160, a
    // move to 310 asks for 170 and, once that is stored, a move to 325 asks for 185.
    const qreal dx = x - m_lastX;
    m_lastX = x;
    // Live, straight on the nodes: nothing enters the history while the pointer moves.
    TableNode table(m_table->block()->node(), false);
    table.setColWidth(m_col, table.getColWidth(m_col) + dx, nullptr, false,
                      renderedHeights(m_table->service()));
}

void TableColBorder::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    // Applying the transaction can rebuild the table and destroy this border, so members are used
    // again only after this pointer has been checked.
    const QPointer<TableColBorder> self(this);
    TableView* tableView = m_table;
    const NodePtr node = tableView->block()->node();
    EditorState& state = tableView->editorState();
    // Must be read before the old width is put back below, which overwrites it.
    const double finalWidth = TableNode(node, false).getColWidth(m_col);
    // Put the width from before the drag back first, so that the one transaction records it as
    // the value it replaces and undo restores it.
    TableNode(node, false)
        .setColWidth(m_col, m_widthBeforeDrag, nullptr, true,
                     renderedHeights(tableView->service()));
    Transaction t = state.transaction();
    TableNode(node, false)
        .setColWidth(m_col, finalWidth, &t, true, renderedHeights(tableView->service()));
    // Resizing leaves the selection where it was.
    t.setAfterSelection(t.beforeSelection());
    state.apply(t);
    if (!self)
        return;
    m_dragging = false;
    update();
}

} // namespace scrivlet
