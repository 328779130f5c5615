/*
 * Carries out the editor's Enter, Shift+Enter, Ctrl+Enter, Backspace and Delete as edits of the
 * block tree. A handler finds the block and offset to act on, records the text and node changes
 * and the resulting caret in a transaction, then applies it. For Enter outside tables, Shift+Enter
 * and Ctrl+Enter, a selected range is deleted through keyTarget first, so the transaction has to
 * be opened after that call. Table cells get branches of their own, which keep Enter moving
 * downwards and stop Backspace from joining text across cells. No state is kept between keys: the
 * handlers read the EditorState they are given.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/enter_shortcut_events.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/block_insertion.h"
#include "extensions/keyboard/hardware_keyboard.h"
#include "extensions/table/table_node.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include <algorithm>
#include <limits>
#include <variant>

namespace varnel {

using scrivlet::Attributes;
using scrivlet::Delta;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::KeyEventResult;
using scrivlet::Node;
using scrivlet::NodePtr;
using scrivlet::Path;
using scrivlet::Selection;
using scrivlet::Transaction;

namespace {

const QString paragraphBlockType = QString(scrivlet::BlockTypes::paragraph);
const QString headingType = QString(scrivlet::BlockTypes::heading);
const QString codeType = QString(NoteBlockTypes::code);
const QString todoType = QString(scrivlet::BlockTypes::todoList);

// The types that Enter continues with another item of the same type, and that it turns into a
// paragraph when the item is empty.
bool isListType(const QString& type)
{
    return type == scrivlet::BlockTypes::bulletedList ||
           type == scrivlet::BlockTypes::numberedList || type == todoType;
}

// A copy of `block` as an empty paragraph that keeps the block's children.
NodePtr emptyParagraphLike(const Node& block)
{
    return block.copyWith(paragraphBlockType, Attributes{{"delta", Json::array()}});
}

// `path` has to be the one the block will have once the recorded changes are applied, which can
// differ from its path now; handleBackspace works out such a shift.
void setCaret(Transaction& transaction, const Path& path, int offset)
{
    transaction.setAfterSelection(Selection::collapsed({path, offset}));
}

// A transaction that only moves the caret is a selection change, not an undo step.
void applyOrMoveCaret(EditorState& editorState, Transaction& transaction)
{
    if (transaction.operations().empty())
        editorState.updateSelectionWithReason(transaction.afterSelection());
    else
        editorState.apply(transaction);
}

// The first block of the cell below `cell`, or null when there is none or it holds no block.
// A data grid's "bool" column has no cell below: its rows are toggled, not typed into.
NodePtr firstBlockBelow(const Node& table, const Node& cell)
{
    const int column = cellColumn(cell);
    const int row = cellRow(cell);
    // At the largest int, `row + 1` would overflow, so a cell there counts as having nothing below
    // it.
    if (row == std::numeric_limits<int>::max() ||
        (tableNodeIsDataGrid(table) && dataGridColumnTypeAt(table, column) == u"bool"))
        return nullptr;
    // The lookup goes by column and row, so the order of the table's children does not matter
    // here.
    const NodePtr below = scrivlet::getCellNode(table, column, row + 1);
    if (!below || below->type() != scrivlet::BlockTypes::tableCell || below->children().empty())
        return nullptr;
    return below->children().front();
}

// The block and offset a key acts on: the caret's, or where deleting a selected range leaves the
// caret. Without one, the answer the key gets.
using KeyTarget = std::variant<std::pair<NodePtr, int>, KeyEventResult>;

// Resolves the selection for the handlers that may replace a range. A caret whose path leads to no
// block gives `ignored`, which leaves the key to the next event.
KeyTarget keyTarget(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    std::optional<std::pair<NodePtr, int>> target;
    if (selection->isCollapsed()) {
        if (NodePtr block = editorState.getNodeAtPath(selection->end.path))
            target = std::pair{block, selection->end.offset};
        else
            return KeyEventResult::ignored;
    } else {
        target = _handleNonCollapsedSelection(editorState);
        // The deletion has already been attempted here, so the key counts as used up; passing it
        // on could make a second change.
        if (!target)
            return KeyEventResult::handled;
    }
    // Callers use the offset without a check of their own, so it is forced into the text: offset 9
    // in a block of 5 characters becomes 5, and a negative one becomes 0.
    target->second = std::clamp(target->second, 0, textLengthOf(*target->first));
    return *target;
}

// The block Backspace at the start of a block merges into, given the block before it: that block
// when it has text; after a table, the last block of its bottom-right cell (greatest row, then
// greatest column, the earlier cell on a tie) when that block has text.
NodePtr backspaceTarget(const NodePtr& previous)
{
    if (isTextBlock(*previous))
        return previous;
    if (previous->type() != scrivlet::BlockTypes::table)
        return nullptr;
    NodePtr corner;
    int cornerRow = 0;
    int cornerColumn = 0;
    for (const auto& child : previous->children()) {
        if (child->type() != scrivlet::BlockTypes::tableCell)
            continue;
        const int row = cellRow(*child);
        const int column = cellColumn(*child);
        // Strict comparisons keep the earlier cell on a tie. With cells at row 1 column 0, row 0
        // column 2 and row 1 column 1, in that order, the first is taken, the second passed over
        // and the third wins.
        if (!corner || row > cornerRow || (row == cornerRow && column > cornerColumn)) {
            corner = child;
            cornerRow = row;
            cornerColumn = column;
        }
    }
    if (!corner || corner->children().empty())
        return nullptr;
    // Only the very last block counts: when it has no text, no earlier block of the cell is tried.
    const NodePtr last = corner->children().back();
    return isTextBlock(*last) ? last : nullptr;
}

bool isOnlyBlockOfCell(const Node& block)
{
    const Node* parent = block.parent();
    return parent && parent->type() == scrivlet::BlockTypes::tableCell &&
           parent->children().size() == 1;
}

KeyEventResult handleEnterKey(EditorState& editorState)
{
    // Bindings match their modifiers exactly, so a held Control or Meta never reaches this
    // handler through the key dispatch; Shift is the one the widget library reports as held.
    if (scrivlet::isShiftHeld())
        return KeyEventResult::ignored;
    return _handleEnter(editorState);
}

// Puts a line feed into the block instead of starting a new one. In a paragraph or code block
// outside a table, Enter straight after that line feed at the end of the text takes it away again
// and opens a new block.
KeyEventResult handleShiftEnter(EditorState& editorState)
{
    const KeyTarget target = keyTarget(editorState);
    if (const auto* answer = std::get_if<KeyEventResult>(&target))
        return *answer;
    const auto& [block, offset] = std::get<std::pair<NodePtr, int>>(target);
    if (!isTextBlock(*block))
        return KeyEventResult::ignored;
    Transaction transaction = editorState.transaction();
    transaction.insertText(block, offset, QStringLiteral("\n"));
    editorState.apply(transaction);
    return KeyEventResult::handled;
}

// Leaves the block or, from a cell, the table. In a cell with no block below, "ab|cd" keeps "ab"
// and "cd" becomes a paragraph after the table; outside tables that paragraph follows the block
// itself.
KeyEventResult handleMetaShiftEnter(EditorState& editorState)
{
    const KeyTarget target = keyTarget(editorState);
    if (const auto* answer = std::get_if<KeyEventResult>(&target))
        return *answer;
    const auto& [block, offset] = std::get<std::pair<NodePtr, int>>(target);
    Transaction transaction = editorState.transaction();
    const NodePtr cell = tableCellOf(block);
    const NodePtr table = cell ? tableOfCell(*cell) : nullptr;
    if (table && firstBlockBelow(*table, *cell)) {
        // The caret only moves down: splitting here would leave the text after the caret in a
        // block nobody asked for, or lose it.
        _handleTableHigherLevel(transaction, cell, block);
    } else {
        const auto content = _splitAndTruncate(transaction, block, offset);
        _insertBlockAtParentLevel(transaction, block, content);
    }
    applyOrMoveCaret(editorState, transaction);
    return KeyEventResult::handled;
}

// Works only from offset 0 of a text block; a range or a caret further in goes to the next event.
// The sole top-level block and the first block of a cell are dealt with before any merge, since
// the merge may remove the block. `previous` is a sibling, so the first child of a nested block
// never merges into its parent here.
KeyEventResult handleBackspace(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed() || selection->end.offset != 0)
        return KeyEventResult::ignored;
    const NodePtr block = editorState.getNodeAtPath(selection->end.path);
    if (!block || !isTextBlock(*block))
        return KeyEventResult::ignored;
    const Path path = block->path();
    // The document's only top-level block stays, even when it has text. Answering `handled` keeps
    // later events from acting on it.
    if (path == Path{0} && editorState.document().root()->children().size() <= 1)
        return KeyEventResult::handled;

    Transaction transaction = editorState.transaction();
    const Node* parent = block->parent();
    const NodePtr previous = block->previous();
    if (parent && parent->type() == scrivlet::BlockTypes::tableCell && !previous) {
        // Never across cells.
        if (parent->children().size() >= 2)
            return KeyEventResult::handled;
        if (!isEmptyTextBlock(*block))
            return KeyEventResult::ignored;
        // Resets an empty heading or list item to a paragraph, while the cell still has a block
        // for the caret.
        replaceBlock(transaction, block, {emptyParagraphLike(*block)});
        setCaret(transaction, path, 0);
        editorState.apply(transaction);
        return KeyEventResult::handled;
    }
    if (!previous)
        return KeyEventResult::ignored;

    const bool blockEmpty = isEmptyTextBlock(*block);
    // Two ways to join: an empty paragraph before a block with text is dropped, so that the block
    // keeps its own type; otherwise the block's text is appended to the target and the block goes.
    if (const NodePtr target = backspaceTarget(previous)) {
        const int targetLength = textLengthOf(*target);
        // An empty paragraph that is its cell's only block stays: a cell without blocks could
        // never hold the caret again.
        if (!blockEmpty && target->type() == paragraphBlockType && isEmptyTextBlock(*target) &&
            !isOnlyBlockOfCell(*target)) {
            removeBlockKeepingChildren(transaction, target);
            Path caret = path;
            // The target's children take its place, which shifts the block. With the block at {3}
            // and a target at {2} that has two children, those land at {2} and {3} and the block
            // at 3 - 1 + 2 = {4}. A target inside a table has another parent, and removing it
            // leaves the block's path alone.
            if (target->parent() == parent)
                caret = path.withLast(path.last() - 1 + int(target->children().size()));
            setCaret(transaction, caret, 0);
        } else {
            if (!blockEmpty)
                transaction.insertTextDelta(target, targetLength, *block->delta());
            removeBlockKeepingChildren(transaction, block);
            // The target comes before the block, so its path survives the removal. Its old length
            // is the seam: "ab" followed by "cd" gives "abcd" with the caret at 2.
            setCaret(transaction, target->path(), targetLength);
        }
    } else {
        // What comes before cannot take text. A block with text is left to the next event; an
        // empty one is removed and the caret goes to the preceding block.
        if (!blockEmpty)
            return KeyEventResult::ignored;
        removeBlockKeepingChildren(transaction, block);
        setCaret(transaction, previous->path(), 0);
    }
    editorState.apply(transaction);
    return KeyEventResult::handled;
}

// Handles only an empty text block; Delete with text in the block, or with a selected range, is
// left to the next event.
KeyEventResult handleDelete(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return KeyEventResult::ignored;
    const NodePtr block = editorState.getNodeAtPath(selection->end.path);
    if (!block || !isEmptyTextBlock(*block) || !block->parent())
        return KeyEventResult::ignored;
    const Path path = block->path();
    Transaction transaction = editorState.transaction();
    if (block->parent()->children().size() >= 2) {
        // With no sibling after it the block stays and the key is used up.
        if (!block->next())
            return KeyEventResult::handled;
        // What followed the block, its own first child included, moves up to the caret.
        removeBlockKeepingChildren(transaction, block);
    } else {
        // The parent would lose its last child by a removal, so the block is swapped for an empty
        // paragraph, which also keeps `path` valid for the caret.
        replaceBlock(transaction, block, {emptyParagraphLike(*block)});
    }
    setCaret(transaction, path, 0);
    editorState.apply(transaction);
    return KeyEventResult::handled;
}

} // namespace

const scrivlet::CommandShortcutEvent& metaShiftEnterShortcutEvent()
{
    // Fires on Ctrl+Enter and Meta+Enter; Shift is not part of either binding, whatever the
    // function's name suggests.
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Ctrl+Enter — Higher Level Block"), QStringLiteral("ctrl+enter, meta+enter"),
        &handleMetaShiftEnter);
    return event;
}

const scrivlet::CommandShortcutEvent& enterShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(QStringLiteral("Enter — New Block"),
                                                      QStringLiteral("enter"), &handleEnterKey);
    return event;
}

const scrivlet::CommandShortcutEvent& shiftEnterShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Shift+Enter — New Line"), QStringLiteral("shift+enter"), &handleShiftEnter);
    return event;
}

const scrivlet::CommandShortcutEvent& backspaceShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Custom Backspace"), QStringLiteral("backspace"), &handleBackspace);
    return event;
}

const scrivlet::CommandShortcutEvent& deleteShortcutEvent()
{
    // Shift+Delete is listed separately because bindings match their modifiers exactly.
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Custom Delete"), QStringLiteral("delete, shift+delete"), &handleDelete);
    return event;
}

const scrivlet::CharacterShortcutEvent& newlineCharacterShortcutEvent()
{
    // Goes straight to _handleEnter, so the Shift test of handleEnterKey does not apply to a
    // newline from text input. An `ignored` answer becomes false.
    static const scrivlet::CharacterShortcutEvent event(
        QStringLiteral("Enter (IME) — New Block"), QStringLiteral("\n"),
        [](EditorState& editorState) {
            return _handleEnter(editorState) == KeyEventResult::handled;
        });
    return event;
}

// The order of the branches matters. The table case comes before keyTarget, which would delete a
// selected range, and the cases for empty text come before the splitting ones, so that an empty
// list item ends the list instead of adding another item.
KeyEventResult _handleEnter(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    if (const NodePtr end = editorState.getNodeAtPath(selection->end.path)) {
        if (const NodePtr cell = tableCellOf(end)) {
            // In a cell Enter never splits, and a selected range stays.
            Transaction transaction = editorState.transaction();
            // No content is passed: from a cell with no block below, the new paragraph after the
            // table starts empty and the cell's text stays whole.
            _handleTableHigherLevel(transaction, cell, end);
            applyOrMoveCaret(editorState, transaction);
            return KeyEventResult::handled;
        }
    }
    const KeyTarget target = keyTarget(editorState);
    if (const auto* answer = std::get_if<KeyEventResult>(&target))
        return *answer;
    const auto& [block, offset] = std::get<std::pair<NodePtr, int>>(target);
    Transaction transaction = editorState.transaction();
    const auto delta = block->delta();
    // A block without text, which cannot be split, just gets an empty paragraph after it.
    if (!delta) {
        _insertBlockAfter(transaction, block);
        editorState.apply(transaction);
        return KeyEventResult::handled;
    }
    const QString& text = delta->toPlainText();
    const QString& type = block->type();
    const bool endsWithLineFeed =
        offset == text.size() && offset > 0 && text[offset - 1] == QLatin1Char('\n');
    if (text.isEmpty() && isListType(type)) {
        replaceBlock(transaction, block, {emptyParagraphLike(*block)});
        setCaret(transaction, block->path(), 0);
    } else if (text.isEmpty() && type == paragraphBlockType && block->path().size() > 1) {
        // An empty paragraph nested in another block moves out to follow that block; its own
        // children stay where it was.
        const Path after = block->parent()->path().next();
        removeBlockKeepingChildren(transaction, block);
        transaction.insertNode(after, scrivlet::paragraphNode());
        setCaret(transaction, after, 0);
    } else if (text.isEmpty() && type == paragraphBlockType) {
        _insertBlockAfter(transaction, block);
    } else if (type == headingType || isListType(type)) {
        // At offset 0 all the text moves on and an empty block stays behind. A heading is followed
        // by a paragraph, a list item by one of its own type, and a new to-do item starts
        // unchecked even when the split one was checked.
        const auto content = _splitAndTruncate(transaction, block, offset);
        if (type == headingType)
            _insertBlockAfter(transaction, block, content);
        else if (type == todoType)
            _insertBlockAfter(transaction, block, content, type, Attributes{{"checked", false}});
        else
            _insertBlockAfter(transaction, block, content, type);
    } else if (type == codeType && !endsWithLineFeed) {
        // Enter stays inside a code block: after "a" it gives "a\n". Pressed again at that end, it
        // reaches the next branch, which restores "a" and opens a paragraph below.
        transaction.insertText(block, offset, QStringLiteral("\n"));
    } else if (endsWithLineFeed) {
        // A second Enter after a line break ends the block instead.
        transaction.deleteText(block, offset - 1, 1);
        _insertBlockAfter(transaction, block);
    } else {
        const auto content = _splitAndTruncate(transaction, block, offset);
        _insertBlockAfter(transaction, block, content);
    }
    editorState.apply(transaction);
    return KeyEventResult::handled;
}

std::optional<std::pair<NodePtr, int>> _handleNonCollapsedSelection(EditorState& editorState)
{
    if (!editorState.selection())
        return std::nullopt;
    scrivlet::deleteSelectedContent(editorState);
    // Read again because the deletion may have moved the caret and removed the block it was in.
    // The offset is passed on as it is; keyTarget clamps it.
    const auto selection = editorState.selection();
    if (!selection)
        return std::nullopt;
    NodePtr block = editorState.getNodeAtPath(selection->end.path);
    if (!block)
        return std::nullopt;
    return std::pair{block, selection->end.offset};
}

// For "abcd" and offset 1, the last three characters are deleted and "bcd" is returned. `offset`
// must not be negative, which keyTarget ensures for the handlers here.
std::optional<Delta> _splitAndTruncate(Transaction& transaction, const NodePtr& node, int offset)
{
    const auto delta = node->delta();
    if (!delta || offset >= delta->length())
        return std::nullopt;
    const Delta tail = delta->slice(offset);
    transaction.deleteText(node, offset, int(delta->length()) - offset);
    return tail;
}

void _insertBlockAfter(Transaction& transaction, const NodePtr& node, std::optional<Delta> content,
                       std::optional<QString> type, std::optional<Attributes> attributes)
{
    Attributes blockAttributes = attributes.value_or(Attributes());
    // Set after the caller's attributes, so `content` wins over a "delta" among them; without
    // content the new block gets an empty text.
    blockAttributes.set("delta", content.value_or(Delta()).toJson());
    // Uses the node's present path, so nothing recorded earlier in the transaction may have
    // shifted the node. The callers here record only text changes before this.
    const Path at = node->path().next();
    transaction.insertNode(at, Node::create(type.value_or(paragraphBlockType), blockAttributes));
    setCaret(transaction, at, 0);
}

void _insertBlockAtParentLevel(Transaction& transaction, const NodePtr& node,
                               std::optional<Delta> content)
{
    if (const NodePtr cell = tableCellOf(node))
        _handleTableHigherLevel(transaction, cell, node, std::move(content));
    else
        _insertBlockAfter(transaction, node, std::move(content));
}

void _handleTableHigherLevel(Transaction& transaction, const NodePtr& cell, const NodePtr& block,
                             std::optional<Delta> content)
{
    const NodePtr table = tableOfCell(*cell);
    // A cell outside any table is treated like an ordinary block, with its content carried into
    // the block after it.
    if (!table) {
        _insertBlockAfter(transaction, block, std::move(content));
        return;
    }
    // `content` is dropped on this way out. A caller that has cut text from the block must
    // therefore check firstBlockBelow before cutting, as handleMetaShiftEnter does.
    if (const NodePtr below = firstBlockBelow(*table, *cell)) {
        setCaret(transaction, below->path(), textLengthOf(*below));
        return;
    }
    // The paragraph becomes a sibling of the table, not part of it: for a table at {4} it goes to
    // {5}.
    const Path after = table->path().next();
    transaction.insertNode(after, scrivlet::paragraphNode({.delta = std::move(content)}));
    setCaret(transaction, after, 0);
}

} // namespace varnel
