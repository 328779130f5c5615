/*
 * Inserts an image node at the caret's block and moves the caret, all in one transaction.
 */
#include "editor/block_component/image/insert_image.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/image_node.h"
#include "scrivlet/core/transaction.h"

namespace scrivlet {

void insertImageNode(EditorState& editorState, const QString& url)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    const Path path = selection->end.path;
    const NodePtr node = editorState.getNodeAtPath(path);
    if (!node)
        return;
    auto transaction = editorState.transaction();
    const auto delta = node->delta();
    if (node->type() == BlockTypes::paragraph && delta && delta->isEmpty()) {
        // With the caret in an empty paragraph at [2], the image goes in at [2] and the paragraph
        // is deleted. For other blocks the image goes to [3]. The caret is set to [3] either way.
        transaction.insertNode(path, imageNode(url));
        transaction.deleteNode(node);
    } else {
        transaction.insertNode(path.next(), imageNode(url));
    }
    transaction.setAfterSelection(Selection::collapsed(Position{path.next(), 0}));
    editorState.apply(transaction);
}

} // namespace scrivlet
