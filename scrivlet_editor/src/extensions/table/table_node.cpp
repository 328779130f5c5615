/*
 * Reads a table node as a grid of cells and manages the sizes stored on them. Cells are placed by
 * their column and row attributes, not by child order, and the grid stays empty unless each
 * position is found. The column-0 cells stand for the row heights and the row-0 cells for the
 * column widths, so cells lacking a size borrow from those. Changes go into a transaction when one
 * is given and otherwise straight onto the nodes; sizes recorded but not yet applied are therefore
 * tracked beside the nodes.
 */
#include "extensions/table/table_node.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"
#include "infra/pure/scrivlet_editor_log.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <limits>

namespace scrivlet {

namespace {
void logDebug(const char* message)
{
    ScrivletEditorLog::editor().debug(QString::fromLatin1(message));
}

// Counts and cell positions; integral numbers of either kind count, anything else never matches.
std::optional<qint64> indexValue(const Json* value)
{
    const auto index = tableIndexNumber(value);
    return index ? std::optional<qint64>(*index) : std::nullopt;
}

// The column comes first in the pair, and keys built elsewhere must keep that order. A cell with
// just one usable coordinate has no position at all.
std::optional<std::pair<qint64, qint64>> cellPosition(const Node& cell)
{
    const auto& attrs = cell.attributesRef();
    const auto col = indexValue(attrs.find(TableCellBlockKeys::colPosition));
    const auto row = indexValue(attrs.find(TableCellBlockKeys::rowPosition));
    if (!col || !row)
        return std::nullopt;
    return std::pair{*col, *row};
}

using CellIndex = QHash<std::pair<qint64, qint64>, NodePtr>;

// One pass over the children, so building a grid needs no search per cell. When two children claim
// a position the first one wins, as in getCellNode; children without a usable position are left
// out.
CellIndex indexCells(const Node& table)
{
    CellIndex index;
    index.reserve(qsizetype(table.children().size()));
    for (const auto& child : table.children()) {
        if (auto pos = cellPosition(*child); pos && !index.contains(*pos))
            index.insert(*pos, child);
    }
    return index;
}

// Null counts as missing, but text that is no number counts as present: filling leaves such a
// value alone, and the readers use their fallback for it.
bool hasSize(const Node& cell, const std::string& key)
{
    const Json* value = cell.attributesRef().find(key);
    return value && !value->is_null();
}

double tableSize(const Node& table, const std::string& key, double fallback)
{
    const Json* value = table.attributesRef().find(key);
    if (value) {
        if (auto number = tableSizeNumber(*value))
            return *number;
    }
    ScrivletEditorLog::editor().debug(QStringLiteral("TableNode: %1 is missing or not a number")
                                          .arg(QString::fromStdString(key)));
    return fallback;
}

// Sizes recorded but not yet on the nodes (a transaction being filled).
using PendingSizes = QHash<const Node*, Attributes>;

// A pending size takes precedence over the one on the node. An entry may hold just one of the two
// sizes, so a key it lacks is still looked up on the node.
std::optional<double> sizeOf(const NodePtr& cell, const std::string& key,
                             const PendingSizes* pending)
{
    if (pending) {
        const auto it = pending->find(cell.get());
        if (it != pending->end()) {
            if (const Json* v = it->find(key))
                return tableSizeNumber(*v);
        }
    }
    if (const Json* v = cell->attributesRef().find(key))
        return tableSizeNumber(*v);
    return std::nullopt;
}

// The sizes `cell` lacks: its row's height (else the table's default) and its column's width.
Attributes missingSizes(const Node& table, const NodePtr& cell, const CellIndex* index,
                        const PendingSizes* pending)
{
    // Without an index the cell is searched for among the table's children. That search takes int,
    // so the positions are range-checked before they are narrowed.
    const auto lookup = [&](qint64 col, qint64 row) -> NodePtr {
        if (index)
            return index->value({col, row});
        if (col < std::numeric_limits<int>::min() || col > std::numeric_limits<int>::max() ||
            row < std::numeric_limits<int>::min() || row > std::numeric_limits<int>::max())
            return nullptr;
        return getCellNode(table, int(col), int(row));
    };
    const auto& tableAttrs = table.attributesRef();
    const auto& cellAttrs = cell->attributesRef();
    const TableConfig defaults;
    Attributes sizes;
    if (!hasSize(*cell, TableCellBlockKeys::height)) {
        double height =
            tableSize(table, TableBlockKeys::rowDefaultHeight, defaults.rowDefaultHeight);
        const auto row = indexValue(cellAttrs.find(TableCellBlockKeys::rowPosition));
        const auto rows = indexValue(tableAttrs.find(TableBlockKeys::rowsLen));
        // Only a row within the stored count borrows a height, and the column-0 cell cannot borrow
        // from itself. With a default of 40 and a height of 64 on cell (0, 2), a new cell (3, 2)
        // gets 64; if (0, 2) itself had no height, it would get 40.
        if (row && rows && *row < *rows) {
            if (auto first = lookup(0, *row); first && first != cell) {
                if (auto number = sizeOf(first, TableCellBlockKeys::height, pending))
                    height = *number;
            }
        }
        sizes.set(TableCellBlockKeys::height, height);
    }
    if (!hasSize(*cell, TableCellBlockKeys::width)) {
        double width = tableSize(table, TableBlockKeys::colDefaultWidth, defaults.colDefaultWidth);
        const auto col = indexValue(cellAttrs.find(TableCellBlockKeys::colPosition));
        const auto cols = indexValue(tableAttrs.find(TableBlockKeys::colsLen));
        // The same rule turned around: the width comes from the row-0 cell of this column, and a
        // column at or past the stored count takes the default.
        if (col && cols && *col < *cols) {
            if (auto first = lookup(*col, 0); first && first != cell) {
                if (auto number = sizeOf(first, TableCellBlockKeys::width, pending))
                    width = *number;
            }
        }
        sizes.set(TableCellBlockKeys::width, width);
    }
    return sizes;
}

// Changes the node directly, outside any transaction; a cell that has both sizes is not touched.
void fillCellSizes(const Node& table, const NodePtr& cell, const CellIndex* index)
{
    const Attributes sizes = missingSizes(table, cell, index, nullptr);
    if (!sizes.isEmpty())
        cell->updateAttributes(sizes);
}

double numberOr(const Json* value, double fallback)
{
    if (!value)
        return fallback;
    const auto number = tableSizeNumber(*value);
    return number ? *number : fallback;
}

// Writes through the transaction when there is one, else straight onto the node.
void writeAttributes(const NodePtr& node, const Attributes& attributes, Transaction* transaction)
{
    if (transaction)
        transaction->updateNode(node, attributes);
    else
        node->updateAttributes(attributes);
}
} // namespace

TableNode::TableNode(NodePtr node, bool fillSizes) : m_node(std::move(node))
{
    // The config is read before the checks, so a table that fails them still reports its sizes.
    // The cells are assigned at the very end, which is why each early return leaves zero columns
    // and rows.
    m_config = TableConfig::fromJson(m_node->attributesRef());
    if (m_node->type() != BlockTypes::table) {
        logDebug("TableNode: node is not a table");
        return;
    }
    const auto& attrs = m_node->attributesRef();
    const auto cols = indexValue(attrs.find(TableBlockKeys::colsLen));
    const auto rows = indexValue(attrs.find(TableBlockKeys::rowsLen));
    if (!cols || !rows) {
        logDebug("TableNode: colsLen or rowsLen is not an integer or null");
        return;
    }
    const auto& children = m_node->children();
    // Dividing first keeps an oversized product from being computed. With 6 children, 4 columns
    // and 2 rows fail at once because 6 / 4 is 1; 3 columns and 2 rows pass, as 6 / 3 is 2 and 3 *
    // 2 is 6. Zero columns skip the division and pass only when there are no children.
    if (*cols < 0 || *rows < 0 || (*cols != 0 && *rows > qint64(children.size()) / *cols) ||
        qint64(children.size()) != *cols * *rows) {
        logDebug("TableNode: the number of children is not equal to the number of cells");
        return;
    }
    for (const auto& child : children) {
        // Having the keys is enough at this point; a key with an unusable value keeps its cell out
        // of the index, and the grid walk then finds a gap.
        const auto& a = child->attributesRef();
        if (!a.contains(TableCellBlockKeys::rowPosition) ||
            !a.contains(TableCellBlockKeys::colPosition)) {
            logDebug("TableNode: cell has no rowPosition or colPosition");
            return;
        }
    }
    const CellIndex index = indexCells(*m_node);
    std::vector<NodeList> columns;
    columns.reserve(std::size_t(*cols));
    for (qint64 c = 0; c < *cols; ++c) {
        NodeList column;
        column.reserve(std::size_t(*rows));
        for (qint64 r = 0; r < *rows; ++r) {
            // The child count equals the grid size, so a duplicate or out-of-range position must
            // leave some other position empty. This one test therefore catches those cases too.
            NodePtr cell = index.value({c, r});
            if (!cell) {
                logDebug("TableNode: cell is empty");
                return;
            }
            // Column 0 is walked first, and row 0 first within each column, so the cells that
            // others borrow from already have their sizes.
            if (fillSizes)
                fillCellSizes(*m_node, cell, &index);
            column.push_back(std::move(cell));
        }
        columns.push_back(std::move(column));
    }
    m_cells = std::move(columns);
}

// Members are initialized in declaration order, and m_config is declared before m_node. That is
// what lets the config read `node` before it is moved away; swapping the two members would break
// it.
TableNode::TableNode(NodePtr node, std::vector<NodeList> cells)
    : m_config(TableConfig::fromJson(node->attributesRef())), m_node(std::move(node)),
      m_cells(std::move(cells))
{}

// The first column sets the row count for the whole table. Shorter columns are padded with empty
// paragraphs and entries beyond that count are ignored: columns of 3 and 1 texts give 6 cells, the
// last two of them padding.
TableNode TableNode::fromList(const std::vector<Column>& columns)
{
    const TableConfig config;
    const auto columnLength = [](const Column& column) {
        return std::visit([](const auto& list) { return list.size(); }, column);
    };
    const std::size_t rows = columns.empty() ? 0 : columnLength(columns.front());
    const Attributes configJson = config.toJson();
    Json::object_t attrs;
    attrs.reserve(2 + std::size_t(configJson.size()));
    attrs.emplace_back(TableBlockKeys::colsLen, int(columns.size()));
    attrs.emplace_back(TableBlockKeys::rowsLen, int(rows));
    for (const auto& [key, value] : configJson.items())
        attrs.emplace_back(key, value);
    static const QString tableType(BlockTypes::table);
    static const QString cellType(BlockTypes::tableCell);
    NodePtr table = Node::create(tableType, Attributes::fromJson(Json(std::move(attrs))));
    // The cells are made column by column, as the table's checks would list them.
    std::vector<NodeList> cells(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        cells[i].reserve(rows);
        for (std::size_t j = 0; j < rows; ++j) {
            NodePtr content;
            if (const auto* texts = std::get_if<std::vector<QString>>(&columns[i])) {
                content = paragraphNode({.text = j < texts->size() ? (*texts)[j] : QString()});
            } else {
                const auto& nodes = std::get<NodeList>(columns[i]);
                content = j < nodes.size() ? nodes[j] : paragraphNode();
            }
            // Made with the sizes filling would give every new cell (the table's defaults),
            // in the order it would add them.
            Json::object_t sizes;
            sizes.reserve(4);
            sizes.emplace_back(TableCellBlockKeys::colPosition, int(i));
            sizes.emplace_back(TableCellBlockKeys::rowPosition, int(j));
            sizes.emplace_back(TableCellBlockKeys::height, config.rowDefaultHeight);
            sizes.emplace_back(TableCellBlockKeys::width, config.colDefaultWidth);
            NodePtr cell = Node::create(cellType, Attributes::fromJson(Json(std::move(sizes))),
                                        NodeList{content});
            table->insert(cell);
            cells[i].push_back(std::move(cell));
        }
    }
    // Every check of the table holds by construction: the cells need not be found again.
    return TableNode(std::move(table), std::move(cells));
}

// Walks the children and parses their positions on each call, so code that needs many cells is
// better served by an index.
NodePtr getCellNode(const Node& tableNode, int col, int row)
{
    for (const auto& child : tableNode.children()) {
        if (auto pos = cellPosition(*child); pos && pos->first == col && pos->second == row)
            return child;
    }
    return nullptr;
}

// The cell must carry its position before this call, since that decides which row and column it
// borrows from; a coordinate that is missing or past the stored count gives the default for that
// size. The cell need not be a child of the table yet.
NodePtr newCellNode(const Node& tableNode, const NodePtr& cell)
{
    fillCellSizes(tableNode, cell, nullptr);
    return cell;
}

// Works in two passes: sizes are first collected in `pending` in grid order, then recorded in
// child order. Nothing is written to the nodes directly, and false means the transaction received
// nothing from here.
bool fillMissingCellSizes(Transaction& transaction, const Node& tableNode)
{
    const CellIndex index = indexCells(tableNode);
    PendingSizes pending;
    // Columns left to right, rows top to bottom: column 0 sets the row heights, row 0 the widths.
    std::vector<NodePtr> order(tableNode.children().begin(), tableNode.children().end());
    // Cells without a position go last and count as equal to each other, which keeps this a valid
    // strict ordering. The pairs compare by column first, so (0, 5) comes before (1, 0).
    std::stable_sort(order.begin(), order.end(), [](const NodePtr& a, const NodePtr& b) {
        const auto pa = cellPosition(*a);
        const auto pb = cellPosition(*b);
        if (!pa || !pb)
            return bool(pa) && !pb;
        return *pa < *pb;
    });
    for (const auto& cell : order) {
        // A cell without a position is passed over here, whereas newCellNode would still give it
        // sizes.
        if (!cellPosition(*cell))
            continue;
        Attributes sizes = missingSizes(tableNode, cell, &index, &pending);
        if (!sizes.isEmpty())
            pending.insert(cell.get(), std::move(sizes));
    }
    for (const auto& cell : tableNode.children()) {
        const auto it = pending.constFind(cell.get());
        if (it != pending.constEnd())
            transaction.updateNode(cell, *it);
    }
    return !pending.isEmpty();
}

// Stricter than the TableNode constructor, which accepts a table of zero columns without children.
// It reads the node without building a wrapper, so no sizes are filled in along the way.
bool isValidTableNode(const Node& node)
{
    const auto log = [](const QString& message) {
        ScrivletEditorLog::editor().debug(QStringLiteral("TableBlockComponentBuilder: ") + message);
    };
    const auto& attrs = node.attributesRef();
    if (attrs.isEmpty()) {
        log(QStringLiteral("node is empty"));
        return false;
    }
    const auto cols = indexValue(attrs.find(TableBlockKeys::colsLen));
    const auto rows = indexValue(attrs.find(TableBlockKeys::rowsLen));
    if (!cols || !rows) {
        log(QStringLiteral("node has no colsLen or rowsLen"));
        return false;
    }
    const auto& children = node.children();
    if (children.empty()) {
        log(QStringLiteral("children is empty"));
        return false;
    }
    const qint64 count = qint64(children.size());
    // The tests for zero must stay ahead of the division, which in turn runs before the product is
    // formed.
    if (*cols <= 0 || *rows <= 0 || *rows > count / *cols || count != *cols * *rows) {
        log(QStringLiteral("children length(%1) is not equal to colsLen * rowsLen(%2 * %3)")
                .arg(count)
                .arg(*cols)
                .arg(*rows));
        return false;
    }
    // Counting the cells at a position, rather than keeping the first, lets the walk below tell a
    // duplicate from a gap. With two cells at (0, 0) and none at (0, 1), the duplicate is met
    // first and is the one logged.
    QHash<std::pair<qint64, qint64>, int> counts;
    counts.reserve(qsizetype(count));
    for (const auto& child : children) {
        if (auto pos = cellPosition(*child))
            ++counts[*pos];
    }
    for (qint64 i = 0; i < *cols; ++i) {
        for (qint64 j = 0; j < *rows; ++j) {
            // An absent key reads as 0, which marks the gap.
            const int n = counts.value({i, j});
            if (n == 0) {
                log(QStringLiteral("child(%1, %2) is empty").arg(i).arg(j));
                return false;
            }
            if (n > 1) {
                log(QStringLiteral("child(%1, %2) is not unique").arg(i).arg(j));
                return false;
            }
        }
    }
    return true;
}

// Sees the cell alone, so the fallback is a fixed number; getColWidth uses the default of the
// table instead.
double cellWidth(const Node& cell)
{
    return numberOr(cell.attributesRef().find(TableCellBlockKeys::width), 160);
}

double cellHeight(const Node& cell)
{
    return numberOr(cell.attributesRef().find(TableCellBlockKeys::height), 40);
}

// The top cell speaks for its whole column, so a different width on a lower cell goes unnoticed. A
// column out of range gives the default, and the test for an empty column protects front().
double TableNode::getColWidth(int col) const
{
    if (col < 0 || col >= colsLen() || m_cells[std::size_t(col)].empty())
        return m_config.colDefaultWidth;
    const Node& cell = *m_cells[std::size_t(col)].front();
    return numberOr(cell.attributesRef().find(TableCellBlockKeys::width), m_config.colDefaultWidth);
}

// The cell in column 0 speaks for its row. Without cells there is no such column, so the default
// is returned before front() is reached.
double TableNode::getRowHeight(int row) const
{
    if (m_cells.empty() || row < 0 || row >= rowsLen())
        return m_config.rowDefaultHeight;
    const Node& cell = *m_cells.front()[std::size_t(row)];
    return numberOr(cell.attributesRef().find(TableCellBlockKeys::height),
                    m_config.rowDefaultHeight);
}

// Two rows of 40 with a border of 2 give 42 + 42 + 2 = 86. A table without cells gives the border
// width alone.
double TableNode::colsHeight() const
{
    double sum = 0;
    for (int row = 0; row < rowsLen(); ++row)
        sum += getRowHeight(row) + m_config.borderWidth;
    return sum + m_config.borderWidth;
}

// Two columns of 160 with a border of 2 give 162 + 162 + 2 = 326.
double TableNode::tableWidth() const
{
    double sum = 0;
    for (int col = 0; col < colsLen(); ++col)
        sum += getColWidth(col) + m_config.borderWidth;
    return sum + m_config.borderWidth;
}

void TableNode::setColWidth(int col, double width, Transaction* transaction, bool force,
                            const BlockHeight& blockHeight)
{
    if (col < 0 || col >= colsLen())
        return;
    // Raising to the minimum comes before the comparison, so a request that ends up at the current
    // width does nothing: with a minimum of 40 and a column already at 40, asking for 25 becomes
    // 40 and returns unless forced.
    if (width < m_config.colMinimumWidth)
        width = m_config.colMinimumWidth;
    if (getColWidth(col) == width && !force)
        return;
    const auto& column = m_cells[std::size_t(col)];
    for (int row = 0; row < int(column.size()); ++row) {
        writeAttributes(column[std::size_t(row)], Attributes{{TableCellBlockKeys::width, width}},
                        transaction);
        // The editor state is passed as null, so with a transaction the table's total height is
        // recorded there and not also written directly.
        updateRowHeight(row, transaction, nullptr, blockHeight);
    }
    // A rewrite of the table's own attributes, so that whatever watches the table node rebuilds.
    writeAttributes(m_node, m_node->attributes(), transaction);
}

// Measures one row, stores its height, then totals all rows. The order matters: the new height
// must be on the nodes or in m_pendingRowHeights before the sum is made, or the total would still
// contain the old one.
void TableNode::updateRowHeight(int row, Transaction* transaction, EditorState* editorState,
                                const BlockHeight& blockHeight)
{
    if (row < 0 || row >= rowsLen())
        return;
    double measured = 0;
    for (const auto& column : m_cells) {
        const Node& cell = *column[std::size_t(row)];
        double h = 0;
        if (!cell.children().empty() && blockHeight)
            h = blockHeight(*cell.children().front());
        // Blocks of 24 and 50 count as 32 and 58, so the row becomes 58. A cell without children,
        // or a call without a callback, counts as 8.
        measured = std::max(measured, h + 8);
    }
    // An infinite measurement leaves the stored heights alone, but the total is still worked out
    // from the heights already known.
    if (std::isfinite(measured)) {
        const Node& first = *m_cells.front()[std::size_t(row)];
        const Json* stored = first.attributesRef().find(TableCellBlockKeys::height);
        const auto storedHeight = stored ? tableSizeNumber(*stored) : std::nullopt;
        // The column-0 cell decides whether the row is written at all, as it is the one
        // getRowHeight reads. When it already matches, differing heights on the other cells stay
        // as they are.
        if (!storedHeight || *storedHeight != measured) {
            for (const auto& column : m_cells) {
                const NodePtr& cell = column[std::size_t(row)];
                const Json* h = cell->attributesRef().find(TableCellBlockKeys::height);
                const auto current = h ? tableSizeNumber(*h) : std::nullopt;
                if (!current || *current != measured)
                    writeAttributes(cell, Attributes{{TableCellBlockKeys::height, measured}},
                                    transaction);
            }
            // Lets calls for several rows on one transaction add up, each total including the rows
            // handled before. Nothing takes entries out again, so a wrapper belongs to one
            // transaction.
            if (transaction)
                m_pendingRowHeights[row] = measured;
        }
    }
    // With a transaction the new heights are not on the nodes yet: total what they will be.
    double total = 0;
    // With a border of 2, a row stored at 40 and another pending at 58 give 42 + 60 + 2 = 104. If
    // the second row still has 40 on its nodes, reading those alone would give 86.
    for (int r = 0; r < rowsLen(); ++r) {
        const auto pending = m_pendingRowHeights.find(r);
        total += (pending != m_pendingRowHeights.end() ? pending->second : getRowHeight(r)) +
                 m_config.borderWidth;
    }
    total += m_config.borderWidth;
    const Json* storedTotal = m_node->attributesRef().find(TableBlockKeys::colsHeight);
    const auto current = storedTotal ? tableSizeNumber(*storedTotal) : std::nullopt;
    if ((current && *current == total) || !std::isfinite(total))
        return;
    const Attributes update{{TableBlockKeys::colsHeight, total}};
    if (transaction) {
        transaction->updateNode(m_node, update);
        if (editorState && !editorState->editable())
            m_node->updateAttributes(update);
    } else {
        m_node->updateAttributes(update);
    }
}

} // namespace scrivlet
