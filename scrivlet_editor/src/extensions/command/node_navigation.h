#pragma once

#include "extensions/blocks/block_keys.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/position.h"
#include "scrivlet/core/selection.h"

#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;
class SelectableMixin;

// The type of a table's cell nodes, whose children are ordinary blocks.
inline const QString tableCellType = QString(BlockTypes::tableCell);

// Navigation queries over the document tree in document (pre-)order. They change nothing.
using NodePredicate = std::function<bool(const Node&)>;
using DeltaPredicate = std::function<bool(const Delta&)>;

// The step of a horizontal move.
enum class SelectionRange { character, word };

// The last match among the node's descendants in reverse document order (not the node itself).
[[nodiscard]] NodePtr lastChildWhere(const NodePtr& node, const NodePredicate& predicate);
// The nearest match before the node in document order; reaches and tests the root.
[[nodiscard]] NodePtr previousNodeWhere(const NodePtr& node, const NodePredicate& predicate);
// The node's descendants, its following siblings with theirs, then the parent's next sibling
// with its descendants; nothing further.
[[nodiscard]] NodePtr nextNodeWhere(const NodePtr& node, const NodePredicate& predicate);
// The node's descendants, then its following siblings each with its descendants; never leaves
// the parent.
[[nodiscard]] NodePtr findDownward(const NodePtr& node, const NodePredicate& predicate);
// The node itself or its nearest ancestor that satisfies the predicate.
[[nodiscard]] NodePtr findParent(const NodePtr& node, const NodePredicate& predicate);
// The nearest ancestor-or-self of type "table", or null.
[[nodiscard]] NodePtr tableContextOf(const NodePtr& node);

// False for a collapsed selection or a node without text; else the predicate on the node's text
// cut to the normalized selection's offsets.
[[nodiscard]] bool allSatisfyInSelection(const Node& node, const Selection& selection,
                                         const DeltaPredicate& predicate);
// `NodesExtensions`: the list in document order.
[[nodiscard]] NodeList normalizedNodes(const NodeList& nodes);
// False for a collapsed selection; else every node with a non-empty text passes on its selected
// part (first from the start offset, last up to the end offset, the others whole).
[[nodiscard]] bool allSatisfyInSelection(const NodeList& nodes, const Selection& selection,
                                         const DeltaPredicate& predicate);

// The node's selectable view through the editor's services, or null.
[[nodiscard]] SelectableMixin* selectableOf(const EditorState& editorState, const Node& node);

// The neighbouring position of `position` ("forward" towards the document start), or none.
[[nodiscard]] std::optional<Position>
moveHorizontal(const EditorState& editorState, const Position& position, bool forward = true,
               SelectionRange range = SelectionRange::character);

// The position one line up or down of `position`: none when the selection has no on-screen
// rectangles; `position` itself when its block is not laid out.
[[nodiscard]] std::optional<Position> moveVertical(const EditorState& editorState,
                                                   const Position& position, bool upwards = true);

// Whether the node's path lies between the selection's start and end paths, both included.
[[nodiscard]] bool inSelection(const Node& node, const Selection& selection);

// `EditorStateSelectable`: the first top-level block whose type has a block builder.
[[nodiscard]] NodePtr getFirstSelectable(const EditorState& editorState);
// The last such block in reverse document order, nested ones included.
[[nodiscard]] NodePtr getLastSelectable(const EditorState& editorState);
// A block's first and last positions as its builder gives them: offset 0, and the text length
// (0 without text).
[[nodiscard]] Position blockStart(const Node& node);
[[nodiscard]] Position blockEnd(const Node& node);

// The window rectangles of the editor selection, over every selected block on screen.
[[nodiscard]] std::vector<QRectF> selectionRectsOf(const EditorState& editorState);

} // namespace scrivlet
