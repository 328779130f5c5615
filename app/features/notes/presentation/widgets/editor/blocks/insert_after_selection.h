#pragma once

#include "core/node.h"
#include "core/path.h"

namespace scrivlet {
class EditorState;
}

namespace varnel {

// Inserts `node` right after the block that holds the selection's end, with the caret at
// `caretPath` (relative to the new node) offset 0. False without a selection.
bool insertBlockAfterSelectionEnd(scrivlet::EditorState& editorState, const scrivlet::NodePtr& node,
                                  const scrivlet::Path& caretPath = {});

} // namespace varnel
