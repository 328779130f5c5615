#pragma once

#include "extensions/table/table_config.h"
#include "scrivlet/core/node.h"

#include <functional>
#include <map>
#include <variant>

namespace scrivlet {

class EditorState;
class Transaction;

// A table's or cell's count or position attribute ("colsLen", "colPosition", ...), 0 when it is
// missing or not a valid index.
[[nodiscard]] inline int tableIntAttribute(const Node& node, const std::string& key)
{
    return tableIndexNumber(node.attributesRef().find(key)).value_or(0);
}

// A "table" node read as columns of "table/cell" nodes. A snapshot: made anew whenever needed;
// the cells are the document's own nodes. A table that fails the structural checks gives a
// wrapper without cells (and a debug line).
class TableNode
{
public:
    // Without `fillSizes` the cells are listed as they are: the sizes they lack are read through
    // the fallbacks of getColWidth and getRowHeight (views do this; they write the missing sizes
    // with fillMissingCellSizes).
    explicit TableNode(NodePtr node, bool fillSizes = true);

    // Columns of texts or of content nodes, all of the same length (at least one column).
    using Column = std::variant<std::vector<QString>, NodeList>;
    [[nodiscard]] static TableNode fromList(const std::vector<Column>& columns);

    [[nodiscard]] const TableConfig& config() const { return m_config; }
    [[nodiscard]] const NodePtr& node() const { return m_node; }
    [[nodiscard]] const std::vector<NodeList>& cells() const { return m_cells; }
    [[nodiscard]] int colsLen() const { return int(m_cells.size()); }
    [[nodiscard]] int rowsLen() const { return m_cells.empty() ? 0 : int(m_cells.front().size()); }

    // The row-0 cell's "width" (the column-0 cell's "height"), else the configured default.
    [[nodiscard]] double getColWidth(int col) const;
    [[nodiscard]] double getRowHeight(int row) const;
    // Sums of the rows (columns), each plus one border width, plus one more border width.
    [[nodiscard]] double colsHeight() const;
    [[nodiscard]] double tableWidth() const;

    // Sets "width" on every cell of the column (raised to the minimum width) and re-measures
    // every row; nothing when the width is unchanged and not forced. Without a transaction the
    // nodes change directly, outside the history.
    void setColWidth(int col, double width, Transaction* transaction = nullptr, bool force = false,
                     const std::function<double(const Node&)>& blockHeight = {});

    // The rendered height of a block, 0 while it is not laid out.
    using BlockHeight = std::function<double(const Node& block)>;
    // Row height = tallest first block of the row's cells + 8; writes it where it differs, then
    // the table's "colsHeight". On a read-only editor the latter is also written directly.
    void updateRowHeight(int row, Transaction* transaction = nullptr,
                         EditorState* editorState = nullptr, const BlockHeight& blockHeight = {});

private:
    // A table known to pass the checks, with its cells already in columns.
    TableNode(NodePtr node, std::vector<NodeList> cells);

    TableConfig m_config;
    NodePtr m_node;
    std::vector<NodeList> m_cells;
    // Row heights recorded in a transaction but not yet applied.
    std::map<int, double> m_pendingRowHeights;
};

// The first child with the given positions, or null.
[[nodiscard]] NodePtr getCellNode(const Node& tableNode, int col, int row);

// Gives `cell` its missing "height" (its row's height, else the table's default) and "width"
// (its column's width, else the default) and returns it. A table without usable defaults
// falls back to the built-in sizes.
NodePtr newCellNode(const Node& tableNode, const NodePtr& cell);

// Records the "height" and "width" that cells of `tableNode` lack, as newCellNode would give
// them; false when none lacks a size.
bool fillMissingCellSizes(Transaction& transaction, const Node& tableNode);

// The check a table block must pass before it is drawn as a table: attributes, "colsLen" and
// "rowsLen", exactly colsLen × rowsLen children and every position held by exactly one cell.
// The first failure writes its debug line.
[[nodiscard]] bool isValidTableNode(const Node& node);

// A cell's "width" ("height") as a number; 160 (40) when absent or not a number.
[[nodiscard]] double cellWidth(const Node& cell);
[[nodiscard]] double cellHeight(const Node& cell);

} // namespace scrivlet
