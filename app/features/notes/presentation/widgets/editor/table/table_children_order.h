#pragma once

#include "core/node.h"

#include <QHash>

namespace scrivlet {
class EditorState;
class Transaction;
} // namespace scrivlet

namespace varnel {

/// Attribute changes of some of a table's cells (new positions, mostly), keyed by cell.
using CellUpdates = QHash<const scrivlet::Node*, scrivlet::Attributes>;

/// Records the cell updates into `transaction` so that the table's children end in row-major
/// order (by "rowPosition", then "colPosition"). When the updated children already stand in
/// that order these are plain updates; otherwise every child is deleted at once and copies with
/// fresh ids, the updates merged in, are inserted in order. Either way the change is one
/// transaction, so one undo restores the table and no applied state leaves cells missing.
/// Gives whether the children are replaced.
bool recordRowMajorOrder(scrivlet::Transaction& transaction, const scrivlet::NodePtr& table,
                         const CellUpdates& updates = {});

/// Puts the children of the table at `tablePath` in row-major order (nothing when they are, or
/// when there is no node there), applied without moving the selection; a selection left on a
/// replaced block is kept on an existing position.
void sortTableChildrenPhysically(scrivlet::EditorState& editorState,
                                 const scrivlet::Path& tablePath);

} // namespace varnel
