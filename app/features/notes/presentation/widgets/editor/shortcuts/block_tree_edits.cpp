/*
 * Answers questions about text blocks and table cells, and records block removals in a transaction
 * for the caller to apply. Both removals go through replaceBlock, which relies on insertion coming
 * before deletion.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"

#include "extensions/blocks/block_keys.h"
#include "extensions/command/node_navigation.h"
#include "extensions/table/table_keys.h"
#include "scrivlet/core/attribute_numbers.h"

#include <limits>

namespace varnel {

using scrivlet::Node;
using scrivlet::NodePtr;

namespace {
// A value that is missing, not whole or outside the range of int gives 0, so it cannot be told
// from a real first position.
int positionOf(const Node& cell, const std::string& key)
{
    return scrivlet::wholeNumber(cell.attributesRef().find(key), std::numeric_limits<int>::min(),
                                 std::numeric_limits<int>::max())
        .value_or(0);
}
} // namespace

bool isTextBlock(const Node& block)
{
    return block.delta().has_value();
}

bool isEmptyTextBlock(const Node& block)
{
    const auto delta = block.delta();
    // Without a delta this is false: an image is not an empty text block, though textLengthOf
    // gives 0 for both.
    return delta && delta->length() == 0;
}

int textLengthOf(const Node& block)
{
    const auto delta = block.delta();
    return delta ? int(delta->length()) : 0;
}

NodePtr tableCellOf(const NodePtr& block)
{
    return scrivlet::findParent(
        block, [](const Node& node) { return node.type() == scrivlet::BlockTypes::tableCell; });
}

NodePtr tableOfCell(const Node& cell)
{
    // A cell without a parent has no table, so null comes back.
    Node* parent = cell.parent();
    return parent ? scrivlet::tableContextOf(parent->shared_from_this()) : nullptr;
}

int cellRow(const Node& cell)
{
    return positionOf(cell, scrivlet::TableCellBlockKeys::rowPosition);
}

int cellColumn(const Node& cell)
{
    return positionOf(cell, scrivlet::TableCellBlockKeys::colPosition);
}

void replaceBlock(scrivlet::Transaction& transaction, const NodePtr& block,
                  const scrivlet::NodeList& nodes)
{
    // Inserted first: the deletion's path is then moved past them, while an insertion recorded
    // after the deletion would be moved one place back.
    transaction.insertNodes(block->path(), nodes);
    // With two nodes replacing the block at index 3, they take 3 and 4, and the deletion then aims
    // at 5.
    transaction.deleteNode(block);
}

void removeBlockKeepingChildren(scrivlet::Transaction& transaction, const NodePtr& block)
{
    // A block without children hands over an empty list, which leaves just the deletion.
    replaceBlock(transaction, block, block->children());
}

} // namespace varnel
