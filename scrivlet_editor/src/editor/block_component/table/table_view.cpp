/*
 * Arranges the columns, the row and column handles and the two add buttons, and writes measured
 * row heights back to the document. A rebuild re-reads the node, matches the number of columns and
 * handles to it and refreshes the cells; layoutTable then positions everything and returns the
 * size the owner has to give this widget. Measurements asked for by the columns run after a frame,
 * on views that have been laid out. Hover reports from columns and cells end at the matching
 * handle.
 */
#include "editor/block_component/table/table_view.h"

#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/table/table_action_button.h"
#include "editor/block_component/table/table_action_handler.h"
#include "editor/block_component/table/table_block_component.h"
#include "editor/block_component/table/table_col.h"
#include "editor_state/editor_state.h"
#include "extensions/table/table_actions.h"
#include "extensions/table/table_keys.h"
#include "service/editor_service.h"
#include "service/editor_view_host.h"

#include <QPointer>
#include <cmath>

namespace scrivlet {

namespace {
// Thickness is the height of a column handle and the width of a row handle. The length applies to
// column handles only, as row handles are as high as their row.
constexpr int handleThickness = 16;
constexpr int handleLength = 24;
} // namespace

TableView::TableView(TableBlockComponentWidget* block, TableStyle style)
    : m_block(block), m_style(std::move(style)), m_table(block->node(), false)
{
    m_addCol = new TableActionButton(
        m_style.addIcon, m_style.addIconSize,
        [this] {
            // The count is read at the click, and as an index it is one past the last column, so
            // the new one goes at the end. The row button works the same way.
            TableActions::add(m_block->node(), m_table.colsLen(), editorState(),
                              TableDirection::col);
        },
        this);
    m_addRow = new TableActionButton(
        m_style.addIcon, m_style.addIconSize,
        [this] {
            TableActions::add(m_block->node(), m_table.rowsLen(), editorState(),
                              TableDirection::row);
        },
        this);
}

TableView::~TableView() = default;

EditorService* TableView::service() const
{
    return m_block->service();
}

EditorState& TableView::editorState() const
{
    return m_block->editorState();
}

TableCol* TableView::column(int col) const
{
    // Out-of-range indexes give nullptr, here and in the two handle lookups; the hover methods
    // rely on that.
    return col >= 0 && col < int(m_cols.size()) ? m_cols[std::size_t(col)] : nullptr;
}

TableActionHandler* TableView::rowHandle(int row) const
{
    return row >= 0 && row < int(m_rowHandles.size()) ? m_rowHandles[std::size_t(row)] : nullptr;
}

TableActionHandler* TableView::colHandle(int col) const
{
    return col >= 0 && col < int(m_colHandles.size()) ? m_colHandles[std::size_t(col)] : nullptr;
}

// Uses the height stored on the table node if it is a usable number, else the one computed from
// the table.
double TableView::bordersHeight() const
{
    const Json* stored = m_table.node()->attributesRef().find(TableBlockKeys::colsHeight);
    if (stored) {
        if (auto number = tableSizeNumber(*stored))
            return *number;
    }
    return m_table.colsHeight();
}

void TableView::rebuild()
{
    // Comes first, because the columns read their cells through this member when they rebuild.
    m_table = TableNode(m_block->node(), false);
    const int cols = m_table.colsLen();
    while (int(m_cols.size()) > cols) {
        TableCol* col = m_cols.back();
        m_cols.pop_back();
        col->hide();
        // Deletion is deferred so that the rebuild below can first move cell views out of this
        // column. When the first of three columns is removed, it is the third widget that goes,
        // while its cells are still needed by the second.
        col->deleteLater();
    }
    while (int(m_cols.size()) < cols) {
        auto* col = new TableCol(this, int(m_cols.size()));
        // A child added to a parent that is already visible stays hidden until it is shown.
        col->show();
        m_cols.push_back(col);
    }
    for (TableCol* col : m_cols)
        col->rebuild();
    syncHandles();
}

void TableView::syncHandles()
{
    // Handles are added and removed at the end only, so each one keeps the index it was created
    // with.
    const auto sync = [this](std::vector<TableActionHandler*>& handles, int count,
                             TableDirection direction) {
        while (int(handles.size()) > count) {
            handles.back()->hide();
            handles.back()->deleteLater();
            handles.pop_back();
        }
        while (int(handles.size()) < count) {
            auto* handle =
                new TableActionHandler(m_block->node(), editorState(), int(handles.size()),
                                       direction, m_style.handleIcon, this);
            handles.push_back(handle);
        }
        for (auto* handle : handles) {
            // Columns created since the last sync would otherwise lie over the older handles.
            handle->raise();
            handle->updateVisibility();
        }
    };
    sync(m_rowHandles, m_table.rowsLen(), TableDirection::row);
    sync(m_colHandles, m_table.colsLen(), TableDirection::col);
}

// Works in two passes: all columns first raise the shared row heights, then each is placed with
// the final ones. Two columns of 160, a border of 2 and one row of 40 give widths of 164 and 162
// and a content height of 44.
QSize TableView::layoutTable()
{
    const int border = int(std::ceil(m_table.config().borderWidth));
    std::vector<int> rowHeights(std::size_t(m_table.rowsLen()), 0);
    std::vector<int> widths;
    for (TableCol* col : m_cols)
        widths.push_back(col->layoutCells(rowHeights));
    int contentHeight = border;
    for (int h : rowHeights)
        contentHeight += h + border;
    // A larger stored height stretches the columns and their borders, but a smaller one never cuts
    // off cells: content of 44 with 50 stored gives 50, with 30 stored 44.
    const int bordersH = qMax(contentHeight, int(std::ceil(bordersHeight())));
    int x = leftInset;
    for (std::size_t i = 0; i < m_cols.size(); ++i) {
        m_cols[i]->placeCells(rowHeights, bordersH);
        m_cols[i]->setGeometry(x, topInset, widths[i], bordersH);
        x += widths[i];
    }
    // After the loop, x is the right edge of the last column.
    m_addCol->setGeometry(x, topInset, stripSize, bordersH);
    const int tableW = x - leftInset;
    m_addRow->setGeometry(leftInset, topInset + bordersH + 1, tableW, stripSize);

    // Column handles: over the top centre of their column, 12 up.
    for (std::size_t i = 0; i < m_colHandles.size() && i < m_cols.size(); ++i) {
        const QRect colRect = m_cols[i]->geometry();
        // QRect's centre rounds down for even widths, which the added 1 makes up for. A column at
        // 0 with width 164 has its centre at 81, so the handle starts at 70 and covers 70 to 93.
        m_colHandles[i]->setGeometry(colRect.center().x() - handleLength / 2 + 1,
                                     qMax(0, topInset - 12), handleLength, handleThickness);
        m_colHandles[i]->raise();
    }
    // Row handles: 12 left of the first column, as high as the row.
    int y = topInset + border;
    for (std::size_t r = 0; r < m_rowHandles.size() && r < rowHeights.size(); ++r) {
        // Follows the same steps as placeCells, so each handle lines up with its row; qMax keeps
        // it inside the widget when the inset is small.
        m_rowHandles[r]->setGeometry(qMax(0, leftInset + border - 12), y, handleThickness,
                                     rowHeights[r]);
        m_rowHandles[r]->raise();
        y += rowHeights[r] + border;
    }
    // Leaves room for the add strips on the right and below, which lie outside the columns.
    return QSize(x + stripSize + 30, topInset + bordersH + 1 + stripSize + bottomInset);
}

void TableView::setRowHovered(int row, bool hovered)
{
    if (TableActionHandler* handle = rowHandle(row))
        handle->setOwnerWantsVisible(hovered);
}

void TableView::setColHovered(int col, bool hovered)
{
    if (TableActionHandler* handle = colHandle(col))
        handle->setOwnerWantsVisible(hovered);
}

void TableView::scheduleRowMeasurement(int row)
{
    EditorService* svc = service();
    if (!svc || !svc->host())
        return;
    QPointer<TableView> self(this);
    // Waiting for a frame lets layout settle before heights are read. The table view may be
    // destroyed in the meantime, hence the guarded pointer.
    svc->host()->scheduleAfterNextFrame([self, row] {
        if (self)
            self->measureRow(row);
    });
}

void TableView::measureRow(int row)
{
    // Reads the node afresh, since the table may have changed after the request; a row that no
    // longer exists or a detached table is skipped.
    TableNode table(m_block->node(), false);
    if (row >= table.rowsLen() || !m_block->node()->parent())
        return;
    EditorService* svc = service();
    EditorState& state = editorState();
    Transaction t = state.transaction();
    table.updateRowHeight(row, &t, &state, [svc](const Node& block) -> double {
        BlockComponentWidget* view = svc ? svc->viewOf(&block) : nullptr;
        // Hidden views count as 0, like missing ones. Visibility is tested relative to the window,
        // so a table in a window that is itself hidden still gets its real heights.
        return view && view->isVisibleTo(view->window()) ? view->height() : 0.0;
    });
    // A height that already fits produces no operation. This ends the cycle in which a written
    // height triggers the cell's listener and so another measurement.
    if (t.operations().empty())
        return;
    t.setAfterSelection(t.beforeSelection());
    // Measured layout, not an edit: an undo step would only be measured back at once.
    state.apply(t, ApplyOptions{.addToUndoHistory = false});
}

} // namespace scrivlet
