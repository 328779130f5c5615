/*
 * Edits a table by rewriting three things that have to agree: the child cells, the column and row
 * position stored on each cell, and the counts declared on the table. Cells are looked up by
 * stored position, so every operation collects them while the old positions still hold, and the
 * count changes only in its final transaction. One operation can take several transactions, and
 * between them positions and counts may disagree. The operations that add or remove nodes run
 * between creating a SelectionKeeper and restoring it, while setBgColor changes attributes only
 * and does without one.
 */
#include "extensions/table/table_actions.h"

#include "editor_state/editor_state.h"
#include "editor_state/selection_keeper.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_config.h"
#include "extensions/table/table_keys.h"
#include "extensions/table/table_node.h"
#include "infra/pure/scrivlet_editor_log.h"

namespace scrivlet {

namespace {

using K = TableCellBlockKeys;

void logDebug(const QString& message)
{
    ScrivletEditorLog::editor().debug(message);
}

// Every change in these table actions is applied through this one call, so they all share the same
// options.
void applyKeepingSelection(EditorState& state, Transaction& transaction)
{
    state.apply(transaction, {}, false, false);
}

NodePtr newCell(int col, int row, Attributes extra = {})
{
    Attributes attrs{{K::colPosition, col}, {K::rowPosition, row}};
    // The extra attributes are written after the positions and would replace them on a key clash,
    // so callers pass only sizes and colours here.
    for (const auto& [key, value] : extra.items())
        attrs.set(key, value);
    return Node::create(QString(scrivlet::BlockTypes::tableCell), std::move(attrs),
                        NodeList{paragraphNode()});
}

// Falls back both when the attribute is absent and when its value does not convert to a number.
double tableNumber(const Node& table, const std::string& key, double fallback)
{
    const Json* value = table.attributesRef().find(key);
    const auto number = value ? tableSizeNumber(*value) : std::nullopt;
    return number ? *number : fallback;
}

std::optional<double> cellNumber(const NodePtr& cell, const std::string& key)
{
    // Accepting a null cell lets callers pass the result of getCellNode straight in and supply
    // their default with value_or.
    if (!cell)
        return std::nullopt;
    const Json* value = cell->attributesRef().find(key);
    return value ? tableSizeNumber(*value) : std::nullopt;
}

// Whether the selection touches any of `nodes` or their content.
bool selectionInside(const EditorState& state, const NodeList& nodes)
{
    const auto selection = state.selection();
    if (!selection)
        return false;
    for (const auto& node : nodes) {
        const Path path = node->path();
        // Both ends are tested, so a range with just one end in the nodes counts as well.
        for (const Path& p : {selection->start.path, selection->end.path}) {
            if (p == path || path.isAncestorOf(p))
                return true;
        }
    }
    return false;
}

// Renumbers the cells from (firstCol, firstRow) on by the shifts, in one transaction.
void updateCellPositions(const NodePtr& table, EditorState& state, int firstCol, int firstRow,
                         int colShift, int rowShift)
{
    // The bounds come from the counts stored on the table, so this must run before a caller
    // changes them. If rowsLen were lowered first, the last row would never be renumbered.
    const int cols = tableIntAttribute(*table, TableBlockKeys::colsLen);
    const int rows = tableIntAttribute(*table, TableBlockKeys::rowsLen);
    Transaction t = state.transaction();
    // All lookups finish before the transaction is applied, so no lookup can meet a cell that
    // already carries its new number. With three rows, firstRow 1 and rowShift 1, rows 1 and 2
    // become 2 and 3 and row 0 is untouched.
    for (int c = firstCol; c < cols; ++c) {
        for (int r = firstRow; r < rows; ++r) {
            if (NodePtr cell = getCellNode(*table, c, r))
                t.updateNode(cell, Attributes{{K::colPosition, c + colShift},
                                              {K::rowPosition, r + rowShift}});
        }
    }
    applyKeepingSelection(state, t);
}

// Every cell of the row (column) in order; empty when one is missing.
NodeList lineCells(const Node& table, int index, TableDirection direction)
{
    const bool row = direction == TableDirection::row;
    const int count =
        tableIntAttribute(table, row ? TableBlockKeys::colsLen : TableBlockKeys::rowsLen);
    NodeList cells;
    for (int i = 0; i < count; ++i) {
        NodePtr cell = row ? getCellNode(table, i, index) : getCellNode(table, index, i);
        // One gap voids the whole line. Callers take the empty list as a refusal and stop before
        // changing anything, rather than editing part of a row or column.
        if (!cell)
            return {};
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Works column by column, with one transaction for each. For r = 1 in a table of three rows, each
// column moves its cells 1 and 2 to 2 and 3 and gets a new cell at 1; after the last column
// rowsLen becomes 4.
void addRow(const NodePtr& table, int r, EditorState& state)
{
    const int cols = tableIntAttribute(*table, TableBlockKeys::colsLen);
    const int rows = tableIntAttribute(*table, TableBlockKeys::rowsLen);
    const double rowHeight = tableNumber(*table, TableBlockKeys::rowDefaultHeight, 40);
    const double colWidth = tableNumber(*table, TableBlockKeys::colDefaultWidth, 160);
    bool failed = false;
    for (int c = 0; c < cols; ++c) {
        // The cell in row 0 stands for its column: the new cell takes the column's background
        // colour and width from it. It is read before this column is changed, since inserting at
        // row 0 moves it down.
        const NodePtr first = getCellNode(*table, c, 0);
        Attributes extra;
        if (first && first->attributesRef().contains(K::colBackgroundColor))
            extra.set(K::colBackgroundColor, first->attributesRef().value(K::colBackgroundColor));
        // The new cell comes with its sizes, so nothing fills them later outside a transaction.
        extra.set(K::height, rowHeight);
        extra.set(K::width, cellNumber(first, K::width).value_or(colWidth));
        const NodePtr cell = newCell(c, r, std::move(extra));
        // The new cell is placed relative to an existing one: after the cell above it, or before
        // the current first cell when r is 0.
        const NodePtr anchor = getCellNode(*table, c, r == 0 ? 0 : r - 1);
        if (!anchor) {
            logDebug(QStringLiteral("unable to insert row"));
            return;
        }
        Transaction t = state.transaction();
        if (r != rows) {
            // The cells below move down in the same transaction that inserts the new one, so after
            // it is applied no two cells in this column share a position.
            for (int j = r; j < rows; ++j) {
                NodePtr below = getCellNode(*table, c, j);
                if (!below) {
                    failed = true;
                    break;
                }
                t.updateNode(below, Attributes{{K::rowPosition, j + 1}});
            }
        }
        // Inserting next to the anchor keeps the cells of a column side by side in the table's
        // child list.
        t.insertNode(r == 0 ? anchor->path() : anchor->path().next(), cell, false);
        applyKeepingSelection(state, t);
    }
    if (failed) {
        logDebug(QStringLiteral("unable to insert row"));
        return;
    }
    // The count is raised only after every column has its new cell, because the loop above still
    // relies on the old number of rows.
    Transaction t = state.transaction();
    t.updateNode(table, Attributes{{TableBlockKeys::rowsLen, rows + 1}});
    applyKeepingSelection(state, t);
}

void addCol(const NodePtr& table, int c, EditorState& state)
{
    const int cols = tableIntAttribute(*table, TableBlockKeys::colsLen);
    const int rows = tableIntAttribute(*table, TableBlockKeys::rowsLen);
    // A new column goes in as one block of siblings, so a single anchor is enough: the first cell
    // of the table for column 0, otherwise the bottom cell of the column before. With three rows
    // and c = 2, that is the cell at column 1, row 2.
    const NodePtr anchor =
        c == 0 ? getCellNode(*table, 0, 0) : getCellNode(*table, c - 1, rows - 1);
    if (!anchor || rows < 1) {
        logDebug(QStringLiteral("unable to insert column"));
        return;
    }
    const double rowHeight = tableNumber(*table, TableBlockKeys::rowDefaultHeight, 40);
    const double colWidth = tableNumber(*table, TableBlockKeys::colDefaultWidth, 160);
    // A column inserted in the middle takes the width of the column it pushes to the right. An
    // appended one has no such neighbour and gets the table's default width.
    const auto width = c < cols ? cellNumber(getCellNode(*table, c, 0), K::width) : std::nullopt;
    NodeList cells;
    for (int i = 0; i < rows; ++i) {
        // The cell in column 0 stands for its row, so the new cell matches the row's height and
        // background colour.
        const NodePtr rowFirst = getCellNode(*table, 0, i);
        Attributes extra;
        if (rowFirst && rowFirst->attributesRef().contains(K::rowBackgroundColor))
            extra.set(K::rowBackgroundColor,
                      rowFirst->attributesRef().value(K::rowBackgroundColor));
        extra.set(K::height, cellNumber(rowFirst, K::height).value_or(rowHeight));
        extra.set(K::width, width.value_or(colWidth));
        cells.push_back(newCell(c, i, std::move(extra)));
    }
    // Renumbering, inserting and raising colsLen share one transaction, so a new column appears in
    // a single step.
    Transaction t = state.transaction();
    if (c != cols) {
        for (int col = c; col < cols; ++col) {
            for (int row = 0; row < rows; ++row) {
                if (NodePtr cell = getCellNode(*table, col, row))
                    t.updateNode(cell, Attributes{{K::colPosition, col + 1}});
            }
        }
    }
    t.insertNodes(c == 0 ? anchor->path() : anchor->path().next(), cells, false);
    t.updateNode(table, Attributes{{TableBlockKeys::colsLen, cols + 1}});
    applyKeepingSelection(state, t);
}

// Removes the table; the block the selection should go to when it was inside.
std::pair<NodePtr, bool> removeTable(const NodePtr& table, EditorState& state)
{
    // The neighbours are read now, because the table has no siblings to ask once it is deleted.
    const NodePtr previous = table->previous();
    const NodePtr next = table->next();
    Transaction t = state.transaction();
    NodePtr replacement;
    // A table that is the only block under the root is replaced by a paragraph, so the document is
    // not left without blocks.
    if (table->parent() == state.document().root().get() &&
        state.document().root()->children().size() == 1) {
        replacement = paragraphNode();
        t.insertNode(table->path(), replacement, false);
    }
    t.deleteNode(table);
    applyKeepingSelection(state, t);
    if (replacement)
        return {replacement, false};
    // The flag becomes atEnd in delete_. It is true only for the block before the table; the
    // replacement and the following block get false. With no neighbour on either side the returned
    // node is null.
    if (previous)
        return {previous, true};
    return {next, false};
}

std::pair<NodePtr, bool> deleteLine(const NodePtr& table, int index, EditorState& state,
                                    TableDirection direction)
{
    const bool row = direction == TableDirection::row;
    const int count =
        tableIntAttribute(*table, row ? TableBlockKeys::rowsLen : TableBlockKeys::colsLen);
    // Removing the only row or column would leave a table without cells, so the whole table goes
    // instead.
    if (count == 1)
        return removeTable(table, state);
    const NodeList cells = lineCells(*table, index, direction);
    if (cells.empty()) {
        logDebug(row ? QStringLiteral("unable to delete row")
                     : QStringLiteral("unable to delete column"));
        return {};
    }
    // A caret in a removed cell moves to the neighbour before it (after it for the first).
    NodePtr target;
    // The target is looked up before anything is renumbered or deleted, while the old positions
    // still identify the neighbour. It stays null when the selection lies outside the removed
    // cells.
    if (selectionInside(state, cells)) {
        for (const auto& cell : cells) {
            if (!selectionInside(state, {cell}))
                continue;
            const int col = tableIntAttribute(*cell, K::colPosition);
            const int r = tableIntAttribute(*cell, K::rowPosition);
            // The first line has nothing before it, so its neighbour is the one after. Deleting
            // row 2 with the caret in column 1 gives the cell at column 1, row 1; deleting row 0
            // gives the one at row 1.
            const int step = index > 0 ? -1 : 1;
            target = row ? getCellNode(*table, col, r + step) : getCellNode(*table, col + step, r);
            break;
        }
    }
    // This transaction is filled first but applied last. The renumbering in between is applied in
    // its own transaction and changes attributes only, so the cells to delete keep their places in
    // the tree. Until the deletion is applied, two lines carry the same index.
    Transaction t = state.transaction();
    t.deleteNodes(cells);
    if (row)
        updateCellPositions(table, state, 0, index + 1, 0, -1);
    else
        updateCellPositions(table, state, index + 1, 0, -1, 0);
    t.updateNode(table,
                 Attributes{{row ? TableBlockKeys::rowsLen : TableBlockKeys::colsLen, count - 1}});
    applyKeepingSelection(state, t);
    return {target, false};
}

NodePtr copyCell(const NodePtr& cell, int col, int row)
{
    // Starts from all attributes of the source, so size and colours carry over, and replaces only
    // the two positions.
    Attributes attrs = cell->attributes();
    attrs.set(K::colPosition, col);
    attrs.set(K::rowPosition, row);
    return cell->copyWith(std::nullopt, std::move(attrs));
}

void duplicateRow(const NodePtr& table, int r, EditorState& state)
{
    const int cols = tableIntAttribute(*table, TableBlockKeys::colsLen);
    const int rows = tableIntAttribute(*table, TableBlockKeys::rowsLen);
    if (lineCells(*table, r, TableDirection::row).empty()) {
        logDebug(QStringLiteral("unable to duplicate row"));
        return;
    }
    // Opens a gap first: with three rows and r = 1, row 2 becomes row 3. The copies then take
    // position 2 without meeting another cell, while row r keeps its number and can still be
    // looked up in the loop.
    updateCellPositions(table, state, 0, r + 1, 0, 1);
    for (int c = 0; c < cols; ++c) {
        const NodePtr cell = getCellNode(*table, c, r);
        if (!cell)
            continue;
        Transaction t = state.transaction();
        // Each copy follows its source directly, which keeps the cells of a column together in the
        // child list.
        t.insertNode(cell->path().next(), copyCell(cell, c, r + 1), false);
        applyKeepingSelection(state, t);
    }
    Transaction t = state.transaction();
    t.updateNode(table, Attributes{{TableBlockKeys::rowsLen, rows + 1}});
    applyKeepingSelection(state, t);
}

void duplicateCol(const NodePtr& table, int c, EditorState& state)
{
    const int cols = tableIntAttribute(*table, TableBlockKeys::colsLen);
    const NodeList cells = lineCells(*table, c, TableDirection::col);
    if (cells.empty()) {
        logDebug(QStringLiteral("unable to duplicate column"));
        return;
    }
    // The copies are made up front with the position c + 1, which is still held by the next column
    // until the renumbering below moves that one on.
    NodeList copies;
    for (int i = 0; i < int(cells.size()); ++i)
        copies.push_back(copyCell(cells[std::size_t(i)], c + 1, i));
    Transaction t = state.transaction();
    // The path after the column's last cell stays valid although the renumbering is applied before
    // this transaction, because renumbering moves no nodes. The count is raised here, after
    // updateCellPositions has read the old one.
    t.insertNodes(cells.back()->path().next(), copies, false);
    updateCellPositions(table, state, c + 1, 0, 1, 0);
    t.updateNode(table, Attributes{{TableBlockKeys::colsLen, cols + 1}});
    applyKeepingSelection(state, t);
}

} // namespace

void TableActions::add(const NodePtr& tableNode, int index, EditorState& editorState,
                       TableDirection direction)
{
    // The keeper is created before the first transaction and restored after the last, so the steps
    // in between need not care about the selection.
    SelectionKeeper keeper(editorState);
    if (direction == TableDirection::row)
        addRow(tableNode, index, editorState);
    else
        addCol(tableNode, index, editorState);
    keeper.restore();
}

void TableActions::delete_(const NodePtr& tableNode, int index, EditorState& editorState,
                           TableDirection direction)
{
    SelectionKeeper keeper(editorState);
    // The target is null when the selection was outside the removed line or when nothing could be
    // deleted.
    const auto [target, atEnd] = deleteLine(tableNode, index, editorState, direction);
    keeper.restore(target, atEnd);
}

void TableActions::duplicate(const NodePtr& tableNode, int index, EditorState& editorState,
                             TableDirection direction)
{
    SelectionKeeper keeper(editorState);
    if (direction == TableDirection::row)
        duplicateRow(tableNode, index, editorState);
    else
        duplicateCol(tableNode, index, editorState);
    keeper.restore();
}

void TableActions::clear(const NodePtr& tableNode, int index, EditorState& editorState,
                         TableDirection direction)
{
    // The check comes before the keeper, so an incomplete line leaves the selection alone too.
    const NodeList cells = lineCells(*tableNode, index, direction);
    if (cells.empty())
        return;
    SelectionKeeper keeper(editorState);
    Transaction t = editorState.transaction();
    // Each insert goes into a different cell, so no insert shifts the path of another.
    for (const auto& cell : cells)
        t.insertNode(cell->path().child(0), paragraphNode(), false);
    applyKeepingSelection(editorState, t);
    keeper.restore();
}

void TableActions::setBgColor(const NodePtr& tableNode, int index, EditorState& editorState,
                              const QString& color, TableDirection direction)
{
    const NodeList cells = lineCells(*tableNode, index, direction);
    if (cells.empty())
        return;
    // addRow and addCol read these same keys from the first cell of a column or row, which is how
    // a line added later picks up the colour.
    const std::string& key =
        direction == TableDirection::row ? K::rowBackgroundColor : K::colBackgroundColor;
    Transaction t = editorState.transaction();
    for (const auto& cell : cells)
        t.updateNode(cell, Attributes{{key, color.toStdString()}});
    applyKeepingSelection(editorState, t);
}

} // namespace scrivlet
