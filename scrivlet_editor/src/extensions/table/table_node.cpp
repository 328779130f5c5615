#include "extensions/table/table_node.h"

#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"
#include "infra/pure/scrivlet_editor_log.h"

#include <QHash>
#include <QSet>
#include <limits>

namespace scrivlet {

namespace {
void logDebug(const char* message)
{
    ScrivletEditorLog::editor().debug(QString::fromLatin1(message));
}

std::optional<qint64> integerValue(const Json* value)
{
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

// A position key for lookups; positions that are not integers never match.
std::optional<std::pair<qint64, qint64>> cellPosition(const Node& cell)
{
    const auto& attrs = cell.attributesRef();
    const auto col = integerValue(attrs.find(TableCellBlockKeys::colPosition));
    const auto row = integerValue(attrs.find(TableCellBlockKeys::rowPosition));
    if (!col || !row)
        return std::nullopt;
    return std::pair{*col, *row};
}

using CellIndex = QHash<std::pair<qint64, qint64>, NodePtr>;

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

void fillCellSizes(const Node& table, const NodePtr& cell, const CellIndex* index)
{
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
    if (!hasSize(*cell, TableCellBlockKeys::height)) {
        double height =
            tableSize(table, TableBlockKeys::rowDefaultHeight, defaults.rowDefaultHeight);
        const auto row = integerValue(cellAttrs.find(TableCellBlockKeys::rowPosition));
        const auto rows = integerValue(tableAttrs.find(TableBlockKeys::rowsLen));
        if (row && rows && *row < *rows) {
            if (auto first = lookup(0, *row); first && first != cell) {
                if (const Json* h = first->attributesRef().find(TableCellBlockKeys::height)) {
                    if (auto number = tableSizeNumber(*h))
                        height = *number;
                }
            }
        }
        cell->updateAttributes(Attributes{{TableCellBlockKeys::height, height}});
    }
    if (!hasSize(*cell, TableCellBlockKeys::width)) {
        double width = tableSize(table, TableBlockKeys::colDefaultWidth, defaults.colDefaultWidth);
        const auto col = integerValue(cellAttrs.find(TableCellBlockKeys::colPosition));
        const auto cols = integerValue(tableAttrs.find(TableBlockKeys::colsLen));
        if (col && cols && *col < *cols) {
            if (auto first = lookup(*col, 0); first && first != cell) {
                if (const Json* w = first->attributesRef().find(TableCellBlockKeys::width)) {
                    if (auto number = tableSizeNumber(*w))
                        width = *number;
                }
            }
        }
        cell->updateAttributes(Attributes{{TableCellBlockKeys::width, width}});
    }
}
} // namespace

TableNode::TableNode(NodePtr node) : m_node(std::move(node))
{
    m_config = TableConfig::fromJson(m_node->attributesRef());
    if (m_node->type() != QLatin1String("table")) {
        logDebug("TableNode: node is not a table");
        return;
    }
    const auto& attrs = m_node->attributesRef();
    const auto cols = integerValue(attrs.find(TableBlockKeys::colsLen));
    const auto rows = integerValue(attrs.find(TableBlockKeys::rowsLen));
    if (!cols || !rows) {
        logDebug("TableNode: colsLen or rowsLen is not an integer or null");
        return;
    }
    const auto& children = m_node->children();
    if (*cols < 0 || *rows < 0 || (*cols != 0 && *rows > qint64(children.size()) / *cols) ||
        qint64(children.size()) != *cols * *rows) {
        logDebug("TableNode: the number of children is not equal to the number of cells");
        return;
    }
    for (const auto& child : children) {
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
            NodePtr cell = index.value({c, r});
            if (!cell) {
                logDebug("TableNode: cell is empty");
                return;
            }
            fillCellSizes(*m_node, cell, &index);
            column.push_back(std::move(cell));
        }
        columns.push_back(std::move(column));
    }
    m_cells = std::move(columns);
}

TableNode TableNode::fromList(const std::vector<Column>& columns)
{
    const TableConfig config;
    const auto columnLength = [](const Column& column) {
        return std::visit([](const auto& list) { return list.size(); }, column);
    };
    const std::size_t rows = columns.empty() ? 0 : columnLength(columns.front());
    Attributes attrs{{TableBlockKeys::colsLen, int(columns.size())},
                     {TableBlockKeys::rowsLen, int(rows)}};
    const Attributes configJson = config.toJson();
    for (const auto& [key, value] : configJson.items())
        attrs.set(key, value);
    NodePtr table = Node::create(QString::fromStdString(TableBlockKeys::type), std::move(attrs));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = 0; j < rows; ++j) {
            NodePtr content;
            if (const auto* texts = std::get_if<std::vector<QString>>(&columns[i])) {
                content = paragraphNode({.text = j < texts->size() ? (*texts)[j] : QString()});
            } else {
                const auto& nodes = std::get<NodeList>(columns[i]);
                content = j < nodes.size() ? nodes[j] : paragraphNode();
            }
            table->insert(Node::create(QString::fromStdString(TableCellBlockKeys::type),
                                       Attributes{{TableCellBlockKeys::colPosition, int(i)},
                                                  {TableCellBlockKeys::rowPosition, int(j)}},
                                       NodeList{content}));
        }
    }
    return TableNode(table);
}

NodePtr getCellNode(const Node& tableNode, int col, int row)
{
    for (const auto& child : tableNode.children()) {
        if (auto pos = cellPosition(*child); pos && pos->first == col && pos->second == row)
            return child;
    }
    return nullptr;
}

NodePtr newCellNode(const Node& tableNode, const NodePtr& cell)
{
    fillCellSizes(tableNode, cell, nullptr);
    return cell;
}

bool isValidTableNode(const Node& node)
{
    const auto& attrs = node.attributesRef();
    if (attrs.isEmpty()) {
        logDebug("TableNode: attributes are empty");
        return false;
    }
    const auto cols = integerValue(attrs.find(TableBlockKeys::colsLen));
    const auto rows = integerValue(attrs.find(TableBlockKeys::rowsLen));
    if (!cols || !rows || *cols < 1 || *rows < 1) {
        logDebug("TableNode: colsLen or rowsLen is missing or not a positive integer");
        return false;
    }
    const auto& children = node.children();
    if (children.empty() || *rows > qint64(children.size()) / *cols ||
        qint64(children.size()) != *cols * *rows) {
        logDebug("TableNode: the number of children is not equal to the number of cells");
        return false;
    }
    QSet<std::pair<qint64, qint64>> seen;
    seen.reserve(qsizetype(children.size()));
    for (const auto& child : children) {
        const auto pos = cellPosition(*child);
        if (!pos || pos->first < 0 || pos->first >= *cols || pos->second < 0 ||
            pos->second >= *rows || seen.contains(*pos)) {
            logDebug("TableNode: cell position is missing, out of range or repeated");
            return false;
        }
        seen.insert(*pos);
    }
    return true;
}

} // namespace scrivlet
