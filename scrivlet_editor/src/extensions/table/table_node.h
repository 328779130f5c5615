#pragma once

#include "core/node.h"
#include "extensions/table/table_config.h"

#include <variant>

namespace scrivlet {

// A "table" node read as columns of "table/cell" nodes. A snapshot: made anew whenever needed;
// the cells are the document's own nodes. A table that fails the structural checks gives a
// wrapper without cells (and a debug line).
class TableNode
{
public:
    explicit TableNode(NodePtr node);

    // Columns of texts or of content nodes, all of the same length (at least one column).
    using Column = std::variant<std::vector<QString>, NodeList>;
    [[nodiscard]] static TableNode fromList(const std::vector<Column>& columns);

    [[nodiscard]] const TableConfig& config() const { return m_config; }
    [[nodiscard]] const NodePtr& node() const { return m_node; }
    [[nodiscard]] const std::vector<NodeList>& cells() const { return m_cells; }
    [[nodiscard]] int colsLen() const { return int(m_cells.size()); }
    [[nodiscard]] int rowsLen() const { return m_cells.empty() ? 0 : int(m_cells.front().size()); }

private:
    TableConfig m_config;
    NodePtr m_node;
    std::vector<NodeList> m_cells;
};

// The first child with the given positions, or null.
[[nodiscard]] NodePtr getCellNode(const Node& tableNode, int col, int row);

// Gives `cell` its missing "height" (its row's height, else the table's default) and "width"
// (its column's width, else the default) and returns it. A table without usable defaults
// falls back to the built-in sizes.
NodePtr newCellNode(const Node& tableNode, const NodePtr& cell);

// The check a table block must pass before it is drawn as a table: "colsLen" and "rowsLen"
// integers of at least 1, exactly colsLen × rowsLen children and every position held by exactly
// one cell. Each failure writes a debug line.
[[nodiscard]] bool isValidTableNode(const Node& node);

} // namespace scrivlet
