/*
 * Deletes a selection across blocks and moves the caret by character, word or line. Deletion
 * collects the selected nodes in one transaction: a single node is trimmed or removed, while
 * several are merged into the first, with special handling for blocks inside table cells. Caret
 * movement first collapses a range, then hops to a neighbouring block at a block edge, and
 * otherwise computes an offset inside the block's text.
 */
#include "extensions/command/selection_transform.h"

#include "editor_state/editor_state.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/node_navigation.h"
#include "extensions/services/selectable_mixin.h"
#include "infra/pure/scrivlet_editor_log.h"

namespace scrivlet {

namespace {

// Only the direct parent counts: a block nested deeper inside a cell's content is treated as an
// ordinary block.
bool parentIsCell(const Node& node)
{
    return node.parent() && node.parent()->type() == tableCellType;
}

bool containsNode(const NodeList& nodes, const Node* node)
{
    for (const auto& n : nodes) {
        if (n.get() == node)
            return true;
    }
    return false;
}
} // namespace

QString toString(SelectionMoveRange range)
{
    switch (range) {
    case SelectionMoveRange::character:
        return QStringLiteral("SelectionMoveRange.character");
    case SelectionMoveRange::word:
        return QStringLiteral("SelectionMoveRange.word");
    case SelectionMoveRange::line:
        return QStringLiteral("SelectionMoveRange.line");
    }
    return {};
}

QString toString(SelectionMoveDirection direction)
{
    return direction == SelectionMoveDirection::forward
               ? QStringLiteral("SelectionMoveDirection.forward")
               : QStringLiteral("SelectionMoveDirection.backward");
}

// Once there are nodes to work on, the transaction is applied and true returned, even if no step
// was added, as for a cell without children.
bool deleteSelection(EditorState& editorState, const Selection& selection)
{
    if (selection.isCollapsed())
        return false;
    // The lengths below are end minus start, so a selection made backwards must be put in document
    // order first.
    const Selection n = selection.normalized();
    const NodeList nodes = editorState.getNodesInSelection(n);
    if (nodes.empty())
        return false;
    Transaction t = editorState.transaction();
    if (nodes.size() == 1) {
        NodePtr node = nodes.front();
        // A selected cell stands for its content block.
        if (node->type() == tableCellType)
            node = node->childAtIndexOrNull(0);
        if (!node) {
        } else if (const auto delta = node->delta()) {
            t.deleteText(node, n.start.offset, n.end.offset - n.start.offset);
        } else if (!parentIsCell(*node)) {
            // A block without text has nothing to trim and goes as a whole, except when it is the
            // direct content of a cell, which keeps it.
            t.deleteNode(node);
        }
    } else {
        const NodePtr& first = nodes.front();
        const NodePtr& last = nodes.back();
        for (const auto& node : nodes) {
            if (node == first) {
                // Merging joins the two remaining texts: with "Hello" cut at 2 and "World" cut at
                // 3, the first block becomes "Held". It needs text in the last block and neither
                // end directly in a cell, since a merge would pull content across the cell's
                // border.
                if (last->delta() && !parentIsCell(*first) && !parentIsCell(*last)) {
                    t.mergeText(first, last, n.start.offset, n.end.offset);
                    // The last block is deleted later in this loop, so its children are inserted
                    // elsewhere first: as the first children of an indentable block, otherwise as
                    // siblings right after it.
                    if (!last->children().empty()) {
                        const Path at = indentableBlockTypes().contains(first->type())
                                            ? first->path().child(0)
                                            : first->path().next();
                        t.insertNodes(at, last->children());
                    }
                } else if (const auto delta = first->delta()) {
                    // Without a merge the first block only loses its text from the start offset
                    // on; it is never deleted in this loop.
                    t.deleteText(first, n.start.offset, int(delta->length()) - n.start.offset);
                }
                continue;
            }
            if (parentIsCell(*node)) {
                // The cell is known to exist here, but its own parent may be null. A block whose
                // table is also selected gets no step of its own.
                Node* table = node->parent()->parent();
                if (table && containsNode(nodes, table))
                    continue;
                if (node == last) {
                    if (node->delta())
                        t.deleteText(node, 0, n.end.offset);
                }
                continue;
            }
            // With the first block in a cell no merge took place, so the last block stays and
            // loses only its text before the end offset. Deleting it would also drop the text
            // after the selection.
            if (node == last && parentIsCell(*first)) {
                if (node->delta())
                    t.deleteText(node, 0, n.end.offset);
                continue;
            }
            if (node->type() == tableCellType)
                continue;
            t.deleteNode(node);
        }
    }
    t.setAfterSelection(Selection::collapsed(n.start));
    auto& log = ScrivletEditorLog::editor();
    // The check avoids serializing the whole transaction to JSON when fine logging is off.
    if (log.isLoggable(ScrivletEditorLog::fineLevel))
        log.debug(QStringLiteral("delete selection: ") + QString::fromStdString(t.toJson().dump()));
    editorState.apply(t);
    return true;
}

void moveCursor(EditorState& editorState, SelectionMoveDirection direction,
                SelectionMoveRange range)
{
    const auto current = editorState.selection();
    if (!current)
        return;
    const bool forward = direction == SelectionMoveDirection::forward;
    const Selection n = current->normalized();
    // Collapsing is the whole move here: a range over offsets 2 to 6 puts the caret at 2 for
    // forward and at 6 for backward. A line move goes on instead.
    if (!current->isCollapsed() && range != SelectionMoveRange::line) {
        editorState.setSelection(Selection::collapsed(forward ? n.start : n.end));
        return;
    }
    const Position s = n.start;
    NodePtr block = editorState.getNodeAtPath(s.path);
    if (!block)
        return;
    SelectableMixin* view = selectableOf(editorState, *block);
    const int a = forward ? s.offset : n.end.offset;
    const auto hasView = [&editorState](const Node& node) {
        return selectableOf(editorState, node) != nullptr;
    };
    std::optional<Position> target;
    // At the edge of a block the range no longer matters: character, word and line moves all go to
    // the end of the previous block or the start of the next. The predicate ensures that the block
    // found has a view to dereference.
    if (forward && view && view->start().offset >= a) {
        NodePtr previous = previousNodeWhere(block, hasView);
        if (!previous)
            return;
        target = selectableOf(editorState, *previous)->end();
    } else if (!forward && view && view->end().offset <= a) {
        NodePtr next = nextNodeWhere(block, hasView);
        if (!next)
            return;
        target = selectableOf(editorState, *next)->start();
    } else {
        const auto delta = block->delta();
        if (!delta)
            return;
        switch (range) {
        case SelectionMoveRange::character: {
            const int offset = forward ? delta->prevRunePosition(a) : delta->nextRunePosition(a);
            target = Position{s.path, std::max(0, offset)};
            break;
        }
        case SelectionMoveRange::word: {
            if (!view)
                return;
            // Forward looks up the word at the rune before the caret. In "foo bar" with the caret
            // at 7 the probe is 6, inside "bar", and not 7, past its last letter.
            const Position probe = forward ? Position{s.path, delta->prevRunePosition(a)} : s;
            const auto word = view->getWordBoundaryInPosition(probe);
            if (!word)
                return;
            target = forward ? word->normalized().start : word->normalized().end;
            break;
        }
        case SelectionMoveRange::line:
            // Line means the block's whole text here, from 0 to its length, not a wrapped row on
            // screen.
            target = Position{s.path, forward ? 0 : int(delta->length())};
            break;
        }
    }
    if (target)
        editorState.updateSelectionWithReason(Selection::collapsed(*target),
                                              SelectionUpdateReason::uiEvent);
}

} // namespace scrivlet
