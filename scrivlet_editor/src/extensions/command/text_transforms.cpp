/*
 * Edits text and blocks through transactions, and reads text and attributes back from a selection.
 * The edits share one path: check the selection, resolve nodes, collect steps in a transaction,
 * set the selection to follow, and apply it once. Toggling a range ends in the formatting
 * function, while toggling at a caret changes only the editor's pending style. The attribute
 * queries walk a delta's text runs with a running offset.
 */
#include "extensions/command/text_transforms.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/node_navigation.h"
#include "infra/pure/attributes_delta.h"

#include <QSet>

namespace scrivlet {

using namespace command_detail;

void insertTextAtPosition(EditorState& editorState, const QString& text, const Position& position)
{
    // The current selection only decides whether typing is allowed; the text goes to the given
    // position, which need not be the caret.
    const auto& selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr node = editorState.getNodeAtPath(position.path);
    if (!node || !node->delta())
        return;
    Transaction t = editorState.transaction();
    t.insertText(node, position.offset, text);
    t.setAfterSelection(Selection::collapsed({position.path, position.offset + 1}));
    editorState.apply(t);
}

void insertNewLine(EditorState& editorState, std::optional<Position> position,
                   const NodeBuilder& nodeBuilder)
{
    const auto& selection = editorState.selection();
    if (!position && selection)
        position = selection->start;
    // An explicit position does not lift the need for a collapsed selection.
    if (!position || !selection || !selection->isCollapsed())
        return;
    NodePtr block = editorState.getNodeAtPath(position->path);
    if (!block)
        return;
    Transaction t = editorState.transaction();
    const auto delta = block->delta();
    Delta tail;
    // For "Hello" split at 2, the tail is "llo" and three characters are deleted, leaving "He". A
    // block without text gives an empty tail, so an empty paragraph follows it.
    if (delta) {
        tail = delta->slice(position->offset);
        t.deleteText(block, position->offset, int(delta->length()) - position->offset);
    }
    // The children are removed from the old block because the new paragraph receives copies of
    // them; otherwise they would appear twice.
    for (const auto& child : NodeList(block->children()))
        t.deleteNode(child);
    // The direction is carried over so that the split-off text keeps reading the same way as its
    // origin.
    Attributes extra;
    if (const auto direction = textDirectionOf(*block))
        extra.set("textDirection", direction->toStdString());
    NodePtr next =
        newTextBlock(QString(BlockTypes::paragraph), tail, extra, copiesOfChildren(*block));
    // The builder gets the finished paragraph, with tail, direction and children, and whatever it
    // returns is inserted in its place.
    if (nodeBuilder)
        next = nodeBuilder(next);
    const Path nextPath = position->path.next();
    t.insertNode(nextPath, next);
    t.setAfterSelection(Selection::collapsed({nextPath, 0}));
    t.selectionExtraInfo = QVariantMap();
    t.selectionType = SelectionType::inline_;
    editorState.apply(t);
}

void formatDelta(EditorState& editorState, const Selection& selection, const Attributes& attributes)
{
    const Selection n = selection.normalized();
    if (n.isCollapsed())
        return;
    const NodeList nodes = editorState.getNodesInSelection(n);
    if (nodes.empty())
        return;
    Transaction t = editorState.transaction();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto delta = nodes[i]->delta();
        if (!delta)
            continue;
        // The first node starts at the start offset, the last stops at the end offset, and those
        // between are covered whole. A single node is both first and last. Nodes without text
        // still count in the index, so if the first has none, the second is formatted from 0.
        const int from = i == 0 ? n.start.offset : 0;
        const int to = i + 1 == nodes.size() ? n.end.offset : int(delta->length());
        t.formatText(nodes[i], from, to - from, attributes);
    }
    // Formatting changes no text lengths, so the old offsets still fit.
    t.setAfterSelection(t.beforeSelection());
    editorState.apply(t, {}, false, true);
}

void toggleAttribute(EditorState& editorState, const std::string& key)
{
    const auto selection = editorState.selection();
    if (!selection)
        return;
    // Only a boolean true counts as set; a missing key or a value of another type does not.
    const auto everyRunHasKey = [&key](const Delta& delta) {
        return everyAttributes(delta, [&key](const Attributes& attributes) {
            const Json& value = attributes.value(key);
            return value.is_boolean() && value.get<bool>();
        });
    };
    const NodeList nodes = editorState.getNodesInSelection(*selection);
    if (selection->isCollapsed()) {
        // A pending style takes precedence over the text, so a second toggle at the same caret
        // undoes the first.
        if (const Json* pending = editorState.toggledStyle().find(key)) {
            const bool current = pending->is_boolean() && pending->get<bool>();
            editorState.updateToggledStyle(key, !current);
            return;
        }
        // The character before the caret decides: a caret at 5 tests offsets 4 to 5. At offset 0
        // the selection stays collapsed, the test gives false, and the style is switched on.
        Selection before = *selection;
        before.start.offset = std::max(0, before.start.offset - 1);
        const bool all = allSatisfyInSelection(nodes, before, everyRunHasKey);
        editorState.updateToggledStyle(key, !all);
        return;
    }
    const bool all = allSatisfyInSelection(nodes, *selection, everyRunHasKey);
    Attributes change;
    // A partly styled range gives false for `all` and is set to true throughout; the next toggle
    // then writes false rather than removing the key.
    change.set(key, !all);
    formatDelta(editorState, *selection, change);
}

void formatNode(EditorState& editorState, const Selection& selection, const NodeBuilder& builder,
                const std::function<bool(const Node&)>& shouldFormat)
{
    NodeList nodes = editorState.getNodesInSelection(selection.normalized());
    if (shouldFormat)
        std::erase_if(nodes, [&shouldFormat](const NodePtr& node) { return !shouldFormat(*node); });
    if (nodes.empty())
        return;
    // Built after the filter, so a rejected ancestor does not count as carrying its children;
    // accepted descendants are then converted on their own.
    QSet<const Node*> selected;
    for (const auto& node : nodes)
        selected.insert(node.get());
    Transaction t = editorState.transaction();
    for (const auto& node : nodes) {
        // A converted node carries its children along; a selected descendant converted again
        // would appear twice.
        bool carried = false;
        for (const Node* p = node->parent(); p && !carried; p = p->parent())
            carried = selected.contains(p);
        if (carried)
            continue;
        t.insertNode(node->path(), builder(node));
        t.deleteNode(node);
    }
    // Each block is replaced at its own path, so the previous selection is kept for the new
    // blocks.
    t.setAfterSelection(t.beforeSelection());
    editorState.apply(t);
}

QStringList getTextInSelection(const EditorState& editorState, const Selection& selection)
{
    if (selection.isCollapsed())
        return {};
    const Selection n = selection.normalized();
    const NodeList nodes = editorState.getNodesInSelection(selection);
    QStringList texts;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto delta = nodes[i]->delta();
        if (!delta)
            continue;
        const int from = i == 0 ? n.start.offset : 0;
        const int to = i + 1 == nodes.size() ? n.end.offset : int(delta->length());
        // Blocks without text add no entry, but an empty slice still adds an empty string, so
        // entries may be fewer than the selected blocks.
        texts << delta->slice(from, to).toPlainText();
    }
    return texts;
}

// Both borders of a run are excluded. With runs "ab" and "cd", a caret at 1 gives the attributes
// of "ab", while 0, 2 and 4 give none.
std::optional<Attributes> getDeltaAttributesInSelectionStart(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return std::nullopt;
    const Position start = selection->normalized().start;
    NodePtr node = editorState.getNodeAtPath(start.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return std::nullopt;
    qint64 s = 0;
    for (const auto& op : *delta) {
        if (s >= start.offset)
            return std::nullopt;
        const auto* insert = std::get_if<TextInsert>(&op);
        if (!insert)
            continue;
        const qint64 e = s + insert->length();
        if (s < start.offset && start.offset < e)
            return insert->attributes;
        s = e;
    }
    return std::nullopt;
}

std::optional<QString> getDeltaAttributeValueInSelection(const EditorState& editorState,
                                                         const std::string& key,
                                                         const Selection& selection)
{
    const Selection n = selection.normalized();
    // Offsets are comparable only within one block, so a selection across blocks has no answer.
    if (n.start.path != n.end.path)
        return std::nullopt;
    NodePtr node = editorState.getNodeAtPath(n.start.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return std::nullopt;
    qint64 s = 0;
    for (const auto& op : *delta) {
        if (s >= n.end.offset)
            return std::nullopt;
        const auto* insert = std::get_if<TextInsert>(&op);
        if (!insert)
            continue;
        const qint64 e = s + insert->length();
        // A run ending exactly at the start does not overlap: for runs 0 to 3 and 3 to 6 and a
        // selection from 3 to 5, only the second is read. A run without a string value for the key
        // does not end the search; the next overlapping run is tried.
        if (e > n.start.offset && insert->attributes) {
            const Json& value = insert->attributes->value(key);
            if (value.is_string())
                return QString::fromStdString(value.get<std::string>());
        }
        s = e;
    }
    return std::nullopt;
}

} // namespace scrivlet
