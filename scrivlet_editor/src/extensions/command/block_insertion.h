#pragma once

#include "scrivlet/core/node.h"

namespace scrivlet {

class EditorState;

// Inserts `node` after the caret's block (in its place when that block's text is empty), taking
// the block's "textDirection"; the caret goes to its start. False without a caret.
bool insertNodeAfterSelection(EditorState& editorState, const NodePtr& node);
void insertQuoteAfterSelection(EditorState& editorState);
void insertCheckboxAfterSelection(EditorState& editorState);
void insertNumberedListAfterSelection(EditorState& editorState);
void insertBulletedListAfterSelection(EditorState& editorState);
void insertHeadingAfterSelection(EditorState& editorState, int level);

// Deletes the selection, or with a caret the caret's whole block (never inside a table); the
// caret lands at the end of the block that follows, else the selection goes.
void deleteSelectedContent(EditorState& editorState);

} // namespace scrivlet
