#pragma once

#include "scrivlet/core/attributes.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/position.h"
#include "scrivlet/core/selection.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace scrivlet {

class EditorState;

using NodeBuilder = std::function<NodePtr(const NodePtr&)>;

// Text edits on the editor state, each one applied transaction (`TextTransforms`). A call whose
// preconditions do not hold changes nothing.

// Inserts one character at `position` while the selection is a caret; the caret follows it.
void insertTextAtPosition(EditorState& editorState, const QString& text, const Position& position);
// Splits the block at the caret (or `position`): the text after it and the block's children move
// to a new paragraph after it (turned into another block by `nodeBuilder`); caret at its start.
void insertNewLine(EditorState& editorState, std::optional<Position> position = std::nullopt,
                   const NodeBuilder& nodeBuilder = {});
// Writes `attributes` over every text run of the selection (null removes a key); the selection
// stays.
void formatDelta(EditorState& editorState, const Selection& selection,
                 const Attributes& attributes);
// A range gets `key` false when every selected run has it true, else true throughout. A caret
// flips the pending typing style only.
void toggleAttribute(EditorState& editorState, const std::string& key);
// Replaces every selected block (each one `shouldFormat` accepts, when given) by the builder's
// result; nothing when no block qualifies.
void formatNode(EditorState& editorState, const Selection& selection, const NodeBuilder& builder,
                const std::function<bool(const Node&)>& shouldFormat = {});

// The selected part of the text of every selected block that has text.
[[nodiscard]] QStringList getTextInSelection(const EditorState& editorState,
                                             const Selection& selection);
// The attributes of the run that strictly contains the caret, or none.
[[nodiscard]] std::optional<Attributes>
getDeltaAttributesInSelectionStart(const EditorState& editorState);
// The text value of `key` on the first run overlapping a selection inside one block, or none.
[[nodiscard]] std::optional<QString>
getDeltaAttributeValueInSelection(const EditorState& editorState, const std::string& key,
                                  const Selection& selection);

} // namespace scrivlet
