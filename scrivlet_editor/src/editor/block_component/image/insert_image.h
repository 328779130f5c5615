#pragma once

#include <QString>

namespace scrivlet {

class EditorState;

// Inserts an image of `url` at the caret's block: in place of an empty paragraph, else right
// after the block; the caret goes to offset 0 of the path after the block's. Nothing happens
// without a collapsed selection in an existing block.
void insertImageNode(EditorState& editorState, const QString& url);

} // namespace scrivlet
