/*
 * Inserts new blocks at the caret and deletes the selected content. The typed insert functions
 * only build a node and hand it to insertNodeAfterSelection, which decides where it goes; they
 * drop its result, so without a caret they leave the document as it was. Deletion has two routes:
 * a caret removes its whole block, while a range goes through deleteSelection and gets its caret
 * from a second transaction.
 */
#include "extensions/command/block_insertion.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/selection_transform.h"

#include <algorithm>

namespace scrivlet {

using namespace command_detail;

bool insertNodeAfterSelection(EditorState& editorState, const NodePtr& node)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    NodePtr block = editorState.getNodeAtPath(selection->start.path);
    if (!block)
        return false;
    const auto direction = textDirectionOf(*block);
    Attributes change;
    // The caller's own node is changed here. When the caret's block has no direction a null is
    // written, so a direction set on the node beforehand does not survive.
    change.set("textDirection", direction ? Json(direction->toStdString()) : Json(nullptr));
    node->updateAttributes(change);
    Transaction t = editorState.transaction();
    const auto delta = block->delta();
    Path at = block->path().next();
    // An empty block at [2] is replaced: the new node takes [2] and the old block goes. With text
    // in it, the node lands at [3]. Either way `at` is the path where the caret must go.
    if (delta && delta->isEmpty()) {
        at = block->path();
        t.insertNode(at, node);
        t.deleteNode(block);
    } else {
        t.insertNode(at, node);
    }
    t.setAfterSelection(Selection::collapsed({at, 0}));
    editorState.apply(t);
    return true;
}

void insertQuoteAfterSelection(EditorState& editorState)
{
    insertNodeAfterSelection(editorState, newTextBlock(QString(BlockTypes::quote)));
}

void insertCheckboxAfterSelection(EditorState& editorState)
{
    NodePtr node = Node::create(QString(BlockTypes::todoList),
                                Attributes{{"checked", false}, {"delta", Json::array()}});
    insertNodeAfterSelection(editorState, node);
}

void insertNumberedListAfterSelection(EditorState& editorState)
{
    insertNodeAfterSelection(editorState, newTextBlock(QString(BlockTypes::numberedList), {},
                                                       Attributes{{"number", nullptr}}));
}

void insertBulletedListAfterSelection(EditorState& editorState)
{
    insertNodeAfterSelection(editorState, newTextBlock(QString(BlockTypes::bulletedList)));
}

// A level outside 1 to 6 is pulled to the nearer bound, so 0 gives 1 and 9 gives 6.
void insertHeadingAfterSelection(EditorState& editorState, int level)
{
    insertNodeAfterSelection(editorState,
                             newTextBlock(QString(BlockTypes::heading), {},
                                          Attributes{{"level", std::clamp(level, 1, 6)}}));
}

void deleteSelectedContent(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return;
    const Selection n = selection->normalized();
    if (n.isCollapsed()) {
        NodePtr block = editorState.getNodeAtPath(n.end.path);
        if (!block || tableContextOf(block))
            return;
        Transaction t = editorState.transaction();
        t.deleteNode(block);
        // Once the block is gone its next sibling moves up into its path, so the caret combines
        // the old path with the sibling's text length.
        if (NodePtr next = block->next(); next && next->delta())
            t.setAfterSelection(
                Selection::collapsed({block->path(), int(next->delta()->length())}));
        editorState.apply(t);
        return;
    }
    deleteSelection(editorState, n);
    Transaction t = editorState.transaction();
    t.setAfterSelection(Selection::collapsed(n.start));
    editorState.apply(t);
}

} // namespace scrivlet
