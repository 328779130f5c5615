/*
 * Changes how blocks nest and what type they have, in answer to Tab, Shift+Tab, Backspace, Enter
 * and typed Markdown triggers. The key handlers read the selection, check that the change is
 * allowed, then put all deletions, insertions and the new selection into one transaction.
 * isIndentable and isOutdentable hold the rules for moving, and the handlers rely on them having
 * passed before they touch the node lists. Enter in an empty item reuses the Backspace and
 * Shift+Tab commands instead of having its own logic.
 */
#include "extensions/command/block_structure_commands.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/text_transforms.h"

#include <algorithm>

namespace scrivlet {

using namespace command_detail;

namespace {

NodeList selectedNodes(const EditorState& editorState, const Selection& selection)
{
    return normalizedNodes(editorState.getNodesInSelection(selection));
}

// Keeps the nodes whose path has exactly `depth` steps. A selected block nested deeper drops out,
// because it travels inside the ancestor that is moved.
NodeList nodesAtDepth(const NodeList& nodes, int depth)
{
    NodeList result;
    for (const auto& node : nodes) {
        if (node->path().size() == depth)
            result.push_back(node);
    }
    return result;
}

// The path length of the deepest node in the subtrees of `nodes`.
int deepestPathIn(const NodeList& nodes)
{
    int deepest = 0;
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack. Each
    // entry carries its depth, which saves asking every descendant for its path.
    std::vector<std::pair<const Node*, int>> pending;
    for (const auto& node : nodes)
        pending.emplace_back(node.get(), node->path().size());
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : node->children())
            pending.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

// True for an empty list as well; the callers pass lists that hold at least the first selected
// block.
bool allIndentable(const NodeList& nodes)
{
    return std::all_of(nodes.begin(), nodes.end(), [](const NodePtr& node) {
        return indentableBlockTypes().contains(node->type());
    });
}

KeyEventResult indentHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    // Passing this check also guarantees a non-empty node list and a previous sibling of an
    // indentable type, which the steps below build on.
    if (!isIndentable(editorState))
        return KeyEventResult::handled;
    const NodeList nodes = selectedNodes(editorState, *selection);
    NodePtr previous = nodes.front()->previous();
    if (!previous)
        return KeyEventResult::ignored;
    const Path target = previous->path();
    // Siblings of `previous` have paths of the same length as its own, so that length picks out
    // the blocks to move.
    const NodeList moved = nodesAtDepth(nodes, target.size());
    const int count = int(previous->children().size());
    Transaction t = editorState.transaction();
    // The target lies under a block that comes before the moved ones, so deleting them first does
    // not shift it.
    for (const auto& node : moved)
        t.deleteNode(node);
    t.insertNodes(target.child(count), moved);
    // With `previous` at [2] holding one child, moving [3] and [4] puts them at [2,1] and [2,2].
    // The end index is 1 + 2 - 1 = 2, and both ends of the selection keep their offsets.
    t.setAfterSelection(
        Selection{selection->start.copyWith(target.child(count)),
                  selection->end.copyWith(target.child(count + int(moved.size()) - 1))});
    editorState.apply(t);
    return KeyEventResult::handled;
}

KeyEventResult outdentHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    if (!isOutdentable(editorState))
        return KeyEventResult::handled;
    const NodeList nodes = selectedNodes(editorState, *selection);
    Node* parent = nodes.front()->parent();
    if (!parent)
        return KeyEventResult::ignored;
    const NodeList moved = nodesAtDepth(nodes, parent->path().size() + 1);
    // The blocks go directly behind their parent. Deleting children of the parent does not change
    // this path, so it can be worked out before the deletions.
    const Path target = moved.front()->path().parent().next();
    const Path lastParent = moved.back()->path().parent();
    // Children [2,0] and [2,1] move to [3] and [4]: the parent's index 2 plus the two moved blocks
    // gives 4, the path of the last one.
    const Path endPath = lastParent.withLast(lastParent.last() + int(moved.size()));
    Transaction t = editorState.transaction();
    for (const auto& node : moved)
        t.deleteNode(node);
    t.insertNodes(target, moved);
    t.setAfterSelection(
        Selection{selection->start.copyWith(target), selection->end.copyWith(endPath)});
    editorState.apply(t);
    return KeyEventResult::handled;
}

KeyEventResult convertToParagraphHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return KeyEventResult::ignored;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    // A position before the caret means that it is not at the start of the text, so Backspace is
    // left to other handlers.
    if (!delta || !convertibleBlockTypes().contains(node->type()) ||
        delta->prevRunePosition(selection->end.offset) >= 0)
        return KeyEventResult::ignored;
    Attributes extra;
    if (const auto direction = textDirectionOf(*node))
        extra.set("textDirection", direction->toStdString());
    // The paragraph keeps the text, direction and children; other attributes, such as a heading's
    // level or a to-do item's checked state, are not carried over.
    NodePtr paragraph =
        newTextBlock(QString(BlockTypes::paragraph), *delta, extra, copiesOfChildren(*node));
    Transaction t = editorState.transaction();
    t.insertNode(node->path(), paragraph);
    t.deleteNode(node);
    // The paragraph takes over the old block's path and text, so the selection from before the
    // change still fits.
    t.setAfterSelection(t.beforeSelection());
    editorState.apply(t);
    return KeyEventResult::handled;
}

} // namespace

const QSet<QString>& indentableBlockTypes()
{
    static const QSet<QString> types{QString(BlockTypes::bulletedList),
                                     QString(BlockTypes::numberedList),
                                     QString(BlockTypes::todoList), QString(BlockTypes::paragraph)};
    return types;
}

const QStringList& convertibleBlockTypes()
{
    static const QStringList types{QString(BlockTypes::bulletedList),
                                   QString(BlockTypes::numberedList), QString(BlockTypes::todoList),
                                   QString(BlockTypes::quote), QString(BlockTypes::heading)};
    return types;
}

bool isIndentable(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return false;
    const NodeList nodes = selectedNodes(editorState, *selection);
    if (nodes.empty())
        return false;
    NodePtr previous = nodes.front()->previous();
    if (!previous || !indentableBlockTypes().contains(previous->type()))
        return false;
    // Indenting makes every path in the moved subtrees one step longer. The strict comparison
    // below leaves room for that step: a deepest path of one less than the limit may still move
    // and ends exactly at the limit.
    const NodeList moved = nodesAtDepth(nodes, previous->path().size());
    // Nothing may go deeper than a stored document can be, or the note would not load again.
    return allIndentable(moved) && deepestPathIn(moved) < Document::maxNestingDepth;
}

bool isOutdentable(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return false;
    const NodeList nodes = selectedNodes(editorState, *selection);
    if (nodes.empty())
        return false;
    Node* parent = nodes.front()->parent();
    if (!parent || !indentableBlockTypes().contains(parent->type()))
        return false;
    // A path of one step is a top-level block, which has no outer block to leave; one such block
    // in the selection refuses the whole move.
    if (std::any_of(nodes.begin(), nodes.end(),
                    [](const NodePtr& node) { return node->path().size() == 1; }))
        return false;
    return allIndentable(nodesAtDepth(nodes, parent->path().size() + 1));
}

// The event is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CommandShortcutEvent& indentCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("indent"), QStringLiteral("tab"),
                                            &indentHandler);
    return event;
}

const CommandShortcutEvent& outdentCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("outdent"), QStringLiteral("shift+tab"),
                                            &outdentHandler);
    return event;
}

const CommandShortcutEvent& convertToParagraphCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("convert to paragraph"),
                                            QStringLiteral("backspace"),
                                            &convertToParagraphHandler);
    return event;
}

bool insertNewLineInType(EditorState& editorState, const QString& type,
                         const Attributes& attributes, bool isShiftPressed)
{
    if (isShiftPressed)
        return false;
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta || node->type() != type)
        return false;
    // In an empty item Enter ends the list instead of adding another item: at path [4] it becomes
    // a paragraph, at [4,0] it moves out one level.
    if (selection->end.offset == 0 && delta->isEmpty()) {
        const CommandShortcutEvent& command =
            node->path().size() == 1 ? convertToParagraphCommand() : outdentCommand();
        // The outdent command reports a refused move as handled, so Enter is consumed then too and
        // no new line follows.
        return command.execute(editorState) != KeyEventResult::ignored;
    }
    // insertNewLine hands over the paragraph it wants to insert, and this callback turns it into a
    // block of `type`. The captured references are to this function's parameters.
    insertNewLine(editorState, std::nullopt, [&type, &attributes](const NodePtr& paragraph) {
        Attributes merged = paragraph->attributes();
        // On a key present in both, the value from `attributes` replaces the paragraph's.
        for (const auto& [key, value] : attributes.items())
            merged.set(key, value);
        return paragraph->copyWith(type, merged);
    });
    return true;
}

bool formatMarkdownSymbol(
    EditorState& editorState, const std::function<bool(const Node&)>& shouldFormat,
    const std::function<bool(const Node&, const QString&, const Selection&)>& predicate,
    const std::function<NodeList(const QString&, const NodePtr&, const Delta&)>& nodesBuilder)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    if (!node || !shouldFormat(*node))
        return false;
    const auto delta = node->delta();
    if (!delta)
        return false;
    // Only the text up to the caret counts as the trigger: with the caret at offset 2 in "# Title"
    // the predicate sees "# ".
    const QString text = delta->slice(0, selection->end.offset).toPlainText();
    if (!predicate(*node, text, *selection))
        return false;
    // The builder receives the full delta, so it is up to the builder to strip the trigger and
    // keep the rest of the text.
    const NodeList nodes = nodesBuilder(text, node, *delta);
    Transaction t = editorState.transaction();
    t.insertNodes(node->path(), nodes);
    t.deleteNode(node);
    // The path is read before the transaction is applied, so it is still the old block's place,
    // which the first built node takes over.
    t.setAfterSelection(Selection::collapsed({node->path(), 0}));
    editorState.apply(t);
    return true;
}

} // namespace scrivlet
