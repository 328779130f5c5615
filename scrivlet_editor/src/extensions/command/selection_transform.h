#pragma once

#include "scrivlet/core/selection.h"

#include <QString>

namespace scrivlet {

class EditorState;

enum class SelectionMoveRange { character, word, line };
// `forward` moves towards the start of the document, `backward` towards its end.
enum class SelectionMoveDirection { forward, backward };

[[nodiscard]] QString toString(SelectionMoveRange range);
[[nodiscard]] QString toString(SelectionMoveDirection direction);

// Deletes the selected content across blocks, joining the text before the selection in its
// first block with the text after it in its last one; the caret lands at the start. False (and
// nothing changes) for a collapsed selection.
bool deleteSelection(EditorState& editorState, const Selection& selection);

// Moves the caret by a character, a word or to the line's end; at a block boundary to the next
// or previous block with a selectable view. A range first collapses to its side (not for line).
void moveCursor(EditorState& editorState, SelectionMoveDirection direction,
                SelectionMoveRange range);
inline void moveCursorForward(EditorState& editorState, SelectionMoveRange range)
{
    moveCursor(editorState, SelectionMoveDirection::forward, range);
}
inline void moveCursorBackward(EditorState& editorState, SelectionMoveRange range)
{
    moveCursor(editorState, SelectionMoveDirection::backward, range);
}

} // namespace scrivlet
