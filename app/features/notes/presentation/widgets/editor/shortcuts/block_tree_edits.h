#pragma once

#include "scrivlet/core/node.h"
#include "scrivlet/core/transaction.h"

namespace varnel {

// Questions about blocks and the block removals the note's key and character rules share. A block
// removed by these rules never takes its nested blocks with it: they take its place.

// A block with text (even empty text); images, dividers, tables and cells have none.
[[nodiscard]] bool isTextBlock(const scrivlet::Node& block);
// A text block whose text holds nothing.
[[nodiscard]] bool isEmptyTextBlock(const scrivlet::Node& block);
// The text's length, 0 for a block without text.
[[nodiscard]] int textLengthOf(const scrivlet::Node& block);

// The cell a block lies in: the nearest "table/cell" at or above it, or null. (Only a caret put
// on a cell itself finds the cell at once; a cell never holds text.)
[[nodiscard]] scrivlet::NodePtr tableCellOf(const scrivlet::NodePtr& block);
// The nearest "table" above the cell, or null.
[[nodiscard]] scrivlet::NodePtr tableOfCell(const scrivlet::Node& cell);
// A cell's "rowPosition" or "colPosition" as a whole number, 0 when missing or unreadable.
[[nodiscard]] int cellRow(const scrivlet::Node& cell);
[[nodiscard]] int cellColumn(const scrivlet::Node& cell);

// Records `nodes` (copies) in the place of `block`, which goes with its subtree.
void replaceBlock(scrivlet::Transaction& transaction, const scrivlet::NodePtr& block,
                  const scrivlet::NodeList& nodes);
// Records the removal of `block`; copies of its children take its place, in order.
void removeBlockKeepingChildren(scrivlet::Transaction& transaction, const scrivlet::NodePtr& block);

} // namespace varnel
