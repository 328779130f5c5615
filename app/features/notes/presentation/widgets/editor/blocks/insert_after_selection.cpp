/*
 * Puts a block in the document as the next sibling of the one where the selection ends, and moves
 * the caret into it in the same transaction.
 */
#include "features/notes/presentation/widgets/editor/blocks/insert_after_selection.h"

#include "editor_state/editor_state.h"

namespace varnel {

using scrivlet::EditorState;
using scrivlet::NodePtr;
using scrivlet::Path;
using scrivlet::Selection;
using scrivlet::Transaction;

bool insertBlockAfterSelectionEnd(EditorState& editorState, const NodePtr& node,
                                  const Path& caretPath)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return false;
    // With the selection ending at {2} the node goes to {3}; a caretPath of {0, 0} then gives the
    // caret {3, 0, 0}.
    const Path path = selection->end.path.next();
    Path caret = path;
    for (int index : caretPath)
        caret = caret.child(index);
    Transaction transaction = editorState.transaction();
    transaction.insertNode(path, node);
    transaction.setAfterSelection(Selection::collapsed({caret, 0}));
    editorState.apply(transaction);
    return true;
}

} // namespace varnel
