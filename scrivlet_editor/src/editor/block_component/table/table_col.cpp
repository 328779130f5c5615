/*
 * Holds the cell views of one column, places them and draws the rules between them. The table view
 * calls rebuild after it has re-read its node, then layoutCells on each column before placeCells
 * on the first, since a row's height depends on its cells in every column. Listeners on the cells
 * and their first blocks ask the table view to measure the row again after a change.
 */
#include "editor/block_component/table/table_col.h"

#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/table/table_col_border.h"
#include "editor/block_component/table/table_view.h"
#include "extensions/table/table_node.h"
#include "service/editor_service.h"

#include <QPainter>
#include <cmath>

namespace scrivlet {

TableCol::TableCol(TableView* table, int col)
    : QWidget(table), m_table(table), m_col(col),
      m_border(new TableColBorder(table, col, true, this))
{
    // Other columns need no left border, as the right border of their neighbour serves for it.
    if (col == 0)
        m_fixedBorder = new TableColBorder(table, col, false, this);
}

// Nodes can outlive the column, so its callbacks are taken off those that still exist.
TableCol::~TableCol()
{
    for (const auto& [weak, id] : std::as_const(m_listeners)) {
        if (NodePtr node = weak.lock())
            node->removeListener(id);
    }
}

void TableCol::listenTo(const NodePtr& node, int row)
{
    // Keyed by node id, so the repeated calls from rebuild do not add a second listener to the
    // same node.
    if (!node || m_listeners.contains(node->id()))
        return;
    QPointer<TableCol> self(this);
    const int id = node->addListener([self, row] {
        if (self)
            self->m_table->scheduleRowMeasurement(row);
    });
    // Held weakly, so that the column does not keep deleted nodes alive.
    m_listeners.insert(node->id(), {node, id});
}

void TableCol::rebuild()
{
    const TableNode& table = m_table->table();
    std::vector<QPointer<BlockComponentWidget>> next;
    EditorService* service = m_table->service();
    // A column past the table's end, or one without a service, collects no views, and the loop
    // further down then retires the old ones.
    if (m_col < table.colsLen() && service) {
        const auto& cells = table.cells()[std::size_t(m_col)];
        for (int row = 0; row < int(cells.size()); ++row) {
            const NodePtr& cell = cells[std::size_t(row)];
            BlockComponentWidget* view = service->viewOf(cell.get());
            if (!view)
                view = service->rendererService().build(cell, service);
            // After columns or rows shift, the view may still be in another column. It is taken
            // over from there and shown again, because setParent hides it.
            if (view->parentWidget() != this) {
                view->setParent(this);
                view->show();
                view->markNeedsLayout();
            }
            next.emplace_back(view);
            m_table->scheduleRowMeasurement(row);
            listenTo(cell, row);
            if (!cell->children().empty())
                listenTo(cell->children().front(), row);
        }
    }
    for (const auto& old : m_cells) {
        // A view that another column has already taken over has a different parent and must not be
        // deleted here.
        if (!old || old->parentWidget() != this)
            continue;
        if (std::find(next.begin(), next.end(), old) != next.end())
            continue;
        old->hide();
        old->deleteLater();
    }
    m_cells = std::move(next);
    // Cells that were just given this parent are stacked on top, so the border is brought back
    // above them.
    m_border->raise();
    update();
}

BlockComponentWidget* TableCol::cellView(int row) const
{
    return row >= 0 && row < int(m_cells.size()) ? m_cells[std::size_t(row)].data() : nullptr;
}

// The heights are both input and output: each column can only raise them. If column 0 needs 40 for
// a row and column 1 needs 60, the row ends at 60.
int TableCol::layoutCells(std::vector<int>& rowHeights)
{
    const TableNode& table = m_table->table();
    const int border = int(std::ceil(table.config().borderWidth));
    // The first cell alone decides the column's width; an empty column takes the default.
    const NodePtr first = m_col < table.colsLen() && table.rowsLen() > 0
                              ? table.cells()[std::size_t(m_col)].front()
                              : nullptr;
    m_cellWidth = int(std::round(first ? cellWidth(*first) : table.config().colDefaultWidth));
    for (std::size_t row = 0; row < m_cells.size() && row < rowHeights.size(); ++row) {
        if (BlockComponentWidget* view = m_cells[row])
            rowHeights[row] = qMax(rowHeights[row], view->layoutForWidth(m_cellWidth));
    }
    // With a cell width of 160 and a border of 2, column 0 returns 164 and any other column 162.
    return (m_fixedBorder ? border : 0) + m_cellWidth + border;
}

void TableCol::placeCells(const std::vector<int>& rowHeights, int height)
{
    const int border = int(std::ceil(m_table->table().config().borderWidth));
    const int x = m_fixedBorder ? border : 0;
    if (m_fixedBorder)
        m_fixedBorder->setGeometry(0, 0, border, height);
    // Cells start below the top rule. With a border of 2 and rows of 40 and 60, they are placed at
    // 2 and 44, leaving gaps at 42 and 104 that paintEvent fills with rules.
    int y = border;
    for (std::size_t row = 0; row < m_cells.size() && row < rowHeights.size(); ++row) {
        if (BlockComponentWidget* view = m_cells[row])
            view->setGeometry(x, y, m_cellWidth, rowHeights[row]);
        y += rowHeights[row] + border;
    }
    m_border->setGeometry(x + m_cellWidth, 0, border, height);
    m_border->raise();
    update();
}

void TableCol::paintEvent(QPaintEvent*)
{
    // The horizontal rules: above the first cell and below every cell.
    QPainter painter(this);
    const int border = int(std::ceil(m_table->table().config().borderWidth));
    const int x = m_fixedBorder ? border : 0;
    painter.fillRect(QRect(x, 0, m_cellWidth, border), m_table->style().borderColor);
    for (const auto& view : m_cells) {
        // QRect's bottom is the last row of pixels inside, so the rule starts one further down: a
        // cell at 2 with height 40 has bottom 41 and its rule at 42.
        if (view)
            painter.fillRect(QRect(x, view->geometry().bottom() + 1, m_cellWidth, border),
                             m_table->style().borderColor);
    }
}

void TableCol::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    m_table->setColHovered(m_col, true);
}

void TableCol::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_table->setColHovered(m_col, false);
}

} // namespace scrivlet
