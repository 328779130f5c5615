#pragma once

#include "scrivlet/core/node.h"

#include <QHash>

#include <memory>

namespace scrivlet {
class EditorState;
class Transaction;
} // namespace scrivlet

namespace varnel {

/// Attribute changes of some of a table's cells (new positions, mostly), keyed by cell. Cells
/// that take the same values may share one map.
using CellUpdates = QHash<const scrivlet::Node*, std::shared_ptr<const scrivlet::Attributes>>;

/// Records the cell updates into `transaction` at the cells' present paths, untransformed:
/// linear in their number. Nothing recorded before them may move a node.
void recordCellUpdates(scrivlet::Transaction& transaction, const scrivlet::NodePtr& table,
                       const CellUpdates& updates);

/// Records the cell updates into `transaction` so that the table's children end in row-major
/// order (by "rowPosition", then "colPosition"): the updates, and when the updated children do
/// not stand in that order, the removal of every child and its return in order (the same node
/// objects). It is all one transaction, so one undo restores the table and no applied state
/// leaves cells missing. `transaction` must hold nothing that moves nodes. Gives whether the
/// children are moved.
bool recordRowMajorOrder(scrivlet::Transaction& transaction, const scrivlet::NodePtr& table,
                         const CellUpdates& updates = {});

/// Puts the children of the table at `tablePath` in row-major order (nothing when they are, or
/// when there is no node there), applied without moving the selection; a selection left on a
/// replaced block is kept on an existing position.
void sortTableChildrenPhysically(scrivlet::EditorState& editorState,
                                 const scrivlet::Path& tablePath);

} // namespace varnel
