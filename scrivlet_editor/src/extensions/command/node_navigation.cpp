#include "extensions/command/node_navigation.h"

#include "editor_state/editor_state.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"

#include <algorithm>

namespace scrivlet {

namespace {

NodePtr firstInSubtree(const NodePtr& node, const NodePredicate& predicate)
{
    const NodeList children = node->children();
    for (const auto& child : children) {
        if (predicate(*child))
            return child;
        if (NodePtr found = firstInSubtree(child, predicate))
            return found;
    }
    return nullptr;
}

NodeList followingSiblings(const NodePtr& node)
{
    NodeList result;
    for (NodePtr next = node->next(); next; next = next->next())
        result.push_back(next);
    return result;
}

} // namespace

NodePtr lastChildWhere(const NodePtr& node, const NodePredicate& predicate)
{
    const NodeList children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->children().empty()) {
            if (NodePtr found = lastChildWhere(*it, predicate))
                return found;
        }
        if (predicate(**it))
            return *it;
    }
    return nullptr;
}

NodePtr previousNodeWhere(const NodePtr& node, const NodePredicate& predicate)
{
    for (NodePtr previous = node->previous(); previous; previous = previous->previous()) {
        if (NodePtr found = lastChildWhere(previous, predicate))
            return found;
        if (predicate(*previous))
            return previous;
    }
    Node* parent = node->parent();
    if (!parent)
        return nullptr;
    NodePtr parentPtr = parent->shared_from_this();
    if (predicate(*parentPtr))
        return parentPtr;
    return previousNodeWhere(parentPtr, predicate);
}

NodePtr nextNodeWhere(const NodePtr& node, const NodePredicate& predicate)
{
    if (NodePtr found = firstInSubtree(node, predicate))
        return found;
    for (const auto& sibling : followingSiblings(node)) {
        if (predicate(*sibling))
            return sibling;
        if (NodePtr found = firstInSubtree(sibling, predicate))
            return found;
    }
    if (Node* parent = node->parent()) {
        if (NodePtr next = parent->next()) {
            if (predicate(*next))
                return next;
            return firstInSubtree(next, predicate);
        }
    }
    return nullptr;
}

NodePtr findDownward(const NodePtr& node, const NodePredicate& predicate)
{
    if (NodePtr found = firstInSubtree(node, predicate))
        return found;
    for (const auto& sibling : followingSiblings(node)) {
        if (predicate(*sibling))
            return sibling;
        if (NodePtr found = firstInSubtree(sibling, predicate))
            return found;
    }
    return nullptr;
}

NodePtr findParent(const NodePtr& node, const NodePredicate& predicate)
{
    for (NodePtr current = node; current;) {
        if (predicate(*current))
            return current;
        Node* parent = current->parent();
        current = parent ? parent->shared_from_this() : nullptr;
    }
    return nullptr;
}

NodePtr tableContextOf(const NodePtr& node)
{
    return findParent(node, [](const Node& n) { return n.type() == QStringLiteral("table"); });
}

bool allSatisfyInSelection(const Node& node, const Selection& selection,
                           const DeltaPredicate& predicate)
{
    if (selection.isCollapsed())
        return false;
    const auto delta = node.delta();
    if (!delta)
        return false;
    const Selection n = selection.normalized();
    return predicate(delta->slice(n.start.offset, n.end.offset));
}

NodeList normalizedNodes(const NodeList& nodes)
{
    if (nodes.size() < 2 || !(nodes.back()->path() < nodes.front()->path()))
        return nodes;
    return NodeList(nodes.rbegin(), nodes.rend());
}

bool allSatisfyInSelection(const NodeList& nodes, const Selection& selection,
                           const DeltaPredicate& predicate)
{
    if (selection.isCollapsed())
        return false;
    const NodeList ordered = normalizedNodes(nodes);
    const Selection n = selection.normalized();
    if (ordered.size() == 1)
        return allSatisfyInSelection(*ordered.front(), n, predicate);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto delta = ordered[i]->delta();
        if (!delta || delta->isEmpty())
            continue;
        Delta part = *delta;
        if (i == 0)
            part = delta->slice(n.start.offset);
        else if (i + 1 == ordered.size())
            part = delta->slice(0, n.end.offset);
        if (!predicate(part))
            return false;
    }
    return true;
}

SelectableMixin* selectableOf(const EditorState& editorState, const Node& node)
{
    EditorServices* services = editorServicesOf(editorState);
    return services ? services->selectable(node) : nullptr;
}

std::optional<Position> moveHorizontal(const EditorState& editorState, const Position& position,
                                       bool forward, SelectionRange range)
{
    NodePtr node = editorState.getNodeAtPath(position.path);
    if (!node)
        return std::nullopt;
    SelectableMixin* view = selectableOf(editorState, *node);
    if (forward && position.offset == 0) {
        NodePtr previous = node->previous();
        SelectableMixin* previousView = previous ? selectableOf(editorState, *previous) : nullptr;
        if (previousView)
            return previousView->end();
        return std::nullopt;
    }
    if (!forward && view && view->end().offset <= position.offset) {
        NodePtr next = node->next();
        SelectableMixin* nextView = next ? selectableOf(editorState, *next) : nullptr;
        if (nextView)
            return nextView->start();
        return std::nullopt;
    }
    const auto delta = node->delta();
    if (range == SelectionRange::word) {
        if (!delta || !view)
            return position;
        const Position probe =
            forward ? Position{position.path, delta->prevRunePosition(position.offset)} : position;
        const auto word = view->getWordBoundaryInPosition(probe);
        if (!word)
            return position;
        const Selection n = word->normalized();
        return forward ? n.start : n.end;
    }
    if (!delta)
        return position;
    const int offset = forward ? delta->prevRunePosition(position.offset)
                               : delta->nextRunePosition(position.offset);
    return Position{position.path, std::max(0, offset)};
}

} // namespace scrivlet
