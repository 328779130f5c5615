/*
 * Removes characters, words, blocks or ranges for the backspace and delete keys and their modified
 * forms. A handler reads the stored selection, picks a case from it, and then either gathers its
 * edits in one transaction that it applies at the end or leaves a range to deleteSelection. The
 * word handlers get their boundaries from moveHorizontal and fall back on the plain backspace or
 * delete command at a block's edge. Where nothing can be removed the result is ignored and no
 * transaction is applied.
 */
#include "extensions/command/deletion_commands.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/selection_transform.h"

#include <QPointer>

namespace scrivlet {

using namespace command_detail;

namespace {

// Stops a search at a text block, or at the first node outside `table` (the table context the
// search started in, none outside tables), so deletion never joins across a table's edge.
NodePredicate textOrOutside(const NodePtr& table)
{
    // Captures the table pointer by value, so the predicate keeps it alive for the whole search. A
    // null `table` is a valid context and means the search began outside tables.
    return [table](const Node& n) {
        if (n.delta())
            return true;
        // shared_from_this on a const node gives a pointer to const, which tableContextOf doesn't
        // take; the cast only serves that call and the node isn't changed.
        NodePtr self = const_cast<Node&>(n).shared_from_this();
        // Compares identity, not type: a table nested in `table` is a context of its own and stops
        // the search as well.
        return tableContextOf(self) != table;
    };
}

// Deletes the one node at the selection's stored start; the selection goes.
KeyEventResult deleteBlockSelection(EditorState& editorState, const Selection& selection)
{
    Transaction t = editorState.transaction();
    t.deleteNodesAtPath(selection.start.path);
    editorState.apply(t);
    // Left at block, the type would send the next backspace or delete down this path again.
    editorState.setSelectionType(std::nullopt);
    return KeyEventResult::handled;
}

KeyEventResult deleteRange(EditorState& editorState, const Selection& selection)
{
    deleteSelection(editorState, selection);
    return KeyEventResult::handled;
}

// Takes the selected nodes out whole, without cutting at the selection's offsets, and puts one
// empty paragraph at path 0, so the caret set for afterwards has a text block to stand in.
KeyEventResult deleteAllSelected(EditorState& editorState, const Selection& selection)
{
    Transaction t = editorState.transaction();
    for (const auto& node : editorState.getNodesInSelection(selection))
        t.deleteNode(node);
    t.insertNode(Path{0}, newTextBlock(QString(BlockTypes::paragraph)));
    t.setAfterSelection(Selection::collapsed({Path{0}, 0}));
    editorState.apply(t);
    return KeyEventResult::handled;
}

// Tries the cases in order: a block without text goes whole, then the grapheme before the caret,
// and only at offset 0 the outdent, the stop at a table cell, or the join with the text block
// before.
KeyEventResult backspaceAtCaret(EditorState& editorState, const Position& caret)
{
    NodePtr node = editorState.getNodeAtPath(caret.path);
    if (!node)
        return KeyEventResult::ignored;
    Transaction t = editorState.transaction();
    const auto delta = node->delta();
    if (!delta) {
        t.deleteNode(node);
        // The next sibling, if there is one, moves up to this path, so the caret lands on it.
        t.setAfterSelection(Selection::collapsed({caret.path, 0}));
        editorState.apply(t);
        return KeyEventResult::handled;
    }
    const int boundary = delta->prevRunePosition(caret.offset);
    // A negative boundary means there is nothing before the caret. With the caret at 5 behind a
    // grapheme two units long, the boundary is 3 and two units are deleted from there.
    if (boundary >= 0) {
        t.deleteText(node, boundary, caret.offset - boundary);
        editorState.apply(t);
        return KeyEventResult::handled;
    }
    Node* parent = node->parent();
    const bool parentIsRoot = parent && !parent->parent();
    // Outdents only a last child without children of its own: moved behind its parent, a child
    // with later siblings would jump over them. A block at [1,0] under a text block at [1] goes to
    // [2].
    if (!node->next() && node->children().empty() && parent && !parentIsRoot && parent->delta()) {
        const Path target = parent->path().next();
        // Taking a child out of the parent shifts no path on the parent's level, so `target` stays
        // right for the insertion.
        t.deleteNode(node);
        t.insertNode(target, node);
        t.setAfterSelection(Selection::collapsed({target, 0}));
    } else if (parent && parent->type() == tableCellType) {
        // The key counts as handled though nothing changes, so a block directly in a cell is never
        // joined out of it.
        return KeyEventResult::handled;
    } else {
        const NodePtr table = tableContextOf(node);
        NodePtr previous = previousNodeWhere(node, textOrOutside(table));
        // The search also stops at nodes outside the table context, so its result has to be
        // checked again. Past this test `previous` is known to have a delta, which the next line
        // relies on.
        if (!previous || tableContextOf(previous) != table)
            return KeyEventResult::ignored;
        // Read before the merge, while it is still the old end of `previous`: joining "de" to
        // "abc" leaves the caret at 3.
        const int joinAt = int(previous->delta()->length());
        t.mergeText(previous, node);
        // Deleting the node would take its children along, so they are first inserted as siblings
        // right after `previous`.
        if (!node->children().empty())
            t.insertNodes(previous->path().next(), node->children());
        t.deleteNode(node);
        t.setAfterSelection(Selection::collapsed({previous->path(), joinAt}));
    }
    editorState.apply(t);
    return KeyEventResult::handled;
}

// Unlike backspace, leaves a block without text alone: a missing node and a missing delta both end
// as ignored.
KeyEventResult deleteAtCaret(EditorState& editorState, const Position& caret)
{
    NodePtr node = editorState.getNodeAtPath(caret.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return KeyEventResult::ignored;
    Transaction t = editorState.transaction();
    const int length = int(delta->length());
    if (caret.offset < length) {
        const int boundary = delta->nextRunePosition(caret.offset);
        // Guards the deletion against running past the end of the text.
        if (boundary > length)
            return KeyEventResult::ignored;
        t.deleteText(node, caret.offset, boundary - caret.offset);
    } else {
        const NodePtr table = tableContextOf(node);
        // Looks through the block's own children first, then its following siblings, and never
        // climbs to the parent. At the end of a last child with nothing below it, the key is
        // therefore ignored.
        NodePtr next = findDownward(node, textOrOutside(table));
        if (!next || tableContextOf(next) != table)
            return KeyEventResult::ignored;
        // The joined block's children are kept by appending them to this node's own: with two
        // children already there, they go in from index 2.
        if (!next->children().empty())
            t.insertNodes(node->path().child(int(node->children().size())), next->children());
        t.deleteNode(next);
        // `next` is still held by the local pointer, so its text can be merged although its
        // deletion comes first.
        t.mergeText(node, next);
    }
    editorState.apply(t);
    return KeyEventResult::handled;
}

KeyEventResult backspaceHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    // Asked before isCollapsed: a block selection whose two ends are equal would otherwise be
    // treated as a caret and lose a character instead of the block.
    if (editorState.selectionType() == SelectionType::block)
        return deleteBlockSelection(editorState, *selection);
    if (selection->isCollapsed())
        return backspaceAtCaret(editorState, selection->start);
    if (editorState.selectionUpdateReason() == SelectionUpdateReason::selectAll)
        return deleteAllSelected(editorState, *selection);
    return deleteRange(editorState, *selection);
}

// The cases come in the same order as for backspace, but a select-all has no branch of its own and
// goes through deleteRange.
KeyEventResult deleteHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    if (editorState.selectionType() == SelectionType::block)
        return deleteBlockSelection(editorState, *selection);
    if (selection->isCollapsed())
        return deleteAtCaret(editorState, selection->start);
    return deleteRange(editorState, *selection);
}

// The text node both ends of the selection lie in, or null.
NodePtr singleTextNode(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection || selection->start.path != selection->end.path)
        return nullptr;
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    return node && node->delta() ? node : nullptr;
}

// True for an empty stretch too, since nothing is left after trimming.
bool onlyWhiteSpace(const Delta& delta, int from, int to)
{
    return delta.slice(from, to).toPlainText().trimmed().isEmpty();
}

KeyEventResult deleteLeftWordHandler(EditorState& editorState)
{
    NodePtr node = singleTextNode(editorState);
    if (!node)
        return KeyEventResult::ignored;
    const Selection selection = *editorState.selection();
    // A range inside one block and a caret at the block's start have no word to take, so backspace
    // deletes the range or joins the blocks. A range over several blocks was already turned away
    // by singleTextNode.
    if (!selection.isCollapsed() || selection.start.offset == 0)
        return backspaceCommand().execute(editorState);
    const Position caret = selection.start;
    // `true` moves towards the start of the text.
    auto boundary = moveHorizontal(editorState, caret, true, SelectionRange::word);
    if (!boundary)
        return KeyEventResult::ignored;
    const Delta delta = *node->delta();
    if (boundary->path == caret.path && onlyWhiteSpace(delta, boundary->offset, caret.offset)) {
        // The second step stays in the block: white space at its start goes on its own.
        auto further = moveHorizontal(editorState, *boundary, true, SelectionRange::word);
        if (further && further->path == caret.path)
            boundary = further;
    }
    // moveHorizontal may hand back the caret unchanged when it finds no word; that, or a boundary
    // in another block, must not become a deletion of zero or negative length.
    if (boundary->path != caret.path || boundary->offset >= caret.offset)
        return KeyEventResult::ignored;
    Transaction t = editorState.transaction();
    t.deleteText(node, boundary->offset, caret.offset - boundary->offset);
    editorState.apply(t);
    return KeyEventResult::handled;
}

KeyEventResult deleteRightWordHandler(EditorState& editorState)
{
    NodePtr node = singleTextNode(editorState);
    if (!node)
        return KeyEventResult::ignored;
    const Selection selection = *editorState.selection();
    const Delta delta = *node->delta();
    // At the end of the text there is no word to the right, so the plain delete command joins the
    // next block.
    if (selection.isCollapsed() && selection.start.offset >= delta.length())
        return deleteCommand().execute(editorState);
    const Position end = selection.normalized().end;
    auto boundary = moveHorizontal(editorState, end, false, SelectionRange::word);
    if (!boundary)
        return KeyEventResult::ignored;
    // In "foo  bar" with the caret at 3, a view that reports the two spaces as one word gives 5
    // first; the second step goes on to 8, so the spaces and "bar" are deleted together.
    if (boundary->path == end.path && onlyWhiteSpace(delta, end.offset, boundary->offset)) {
        auto further = moveHorizontal(editorState, *boundary, false, SelectionRange::word);
        if (further && further->path == end.path)
            boundary = further;
    }
    if (boundary->path != end.path || boundary->offset <= end.offset)
        return KeyEventResult::ignored;
    Transaction t = editorState.transaction();
    t.deleteText(node, end.offset, boundary->offset - end.offset);
    editorState.apply(t);
    return KeyEventResult::handled;
}

// Counts from offset 0 of the block, not from the visual line, so in a wrapped paragraph the lines
// above the caret go too.
KeyEventResult deleteLeftSentenceHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return KeyEventResult::ignored;
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    if (!node || !node->delta())
        return KeyEventResult::ignored;
    Transaction t = editorState.transaction();
    t.deleteText(node, 0, selection->start.offset);
    t.setAfterSelection(Selection::collapsed({selection->start.path, 0}));
    editorState.apply(t);
    return KeyEventResult::handled;
}

} // namespace

const CommandShortcutEvent& backspaceCommand()
{
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The accessors below work the same way.
    static const CommandShortcutEvent event(QStringLiteral("backspace"),
                                            QStringLiteral("backspace, shift+backspace"),
                                            &backspaceHandler);
    return event;
}

const CommandShortcutEvent& deleteLeftWordCommand()
{
    static const CommandShortcutEvent event(
        QStringLiteral("delete the left word"), QStringLiteral("ctrl+backspace"),
        &deleteLeftWordHandler, QStringLiteral("alt+backspace"));
    return event;
}

const CommandShortcutEvent& deleteLeftSentenceCommand()
{
    static const CommandShortcutEvent event(
        QStringLiteral("delete the left line"), QStringLiteral("ctrl+alt+backspace"),
        &deleteLeftSentenceHandler, QStringLiteral("cmd+backspace"));
    return event;
}

const CommandShortcutEvent& deleteCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("Delete Key"),
                                            QStringLiteral("delete, shift+delete"), &deleteHandler);
    return event;
}

const CommandShortcutEvent& deleteRightWordCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("delete the right word"),
                                            QStringLiteral("ctrl+delete"), &deleteRightWordHandler,
                                            QStringLiteral("alt+delete"));
    return event;
}

} // namespace scrivlet
