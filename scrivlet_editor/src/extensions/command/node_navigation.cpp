/*
 * Finds nodes, positions and screen rectangles for the commands without changing the document. The
 * tree searches walk forwards or backwards from a node until a predicate accepts one, and the
 * table lookup builds on the walk up through the parents. The caret moves also need the views,
 * reached through EditorServices and selectableOf, and must cope with a null at either step.
 * moveVertical combines both: it starts from the selection's rectangles, probes the screen, and
 * falls back on paths when that finds nothing.
 */
#include "extensions/command/node_navigation.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"

#include <algorithm>

namespace scrivlet {

namespace {

// Tests a child before its descendants, in document order, and never `node` itself. With children
// A (holding B) and C, the order is A, B, C.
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

// Nearest sibling first, without `node` itself; empty for a last child.
NodeList followingSiblings(const NodePtr& node)
{
    NodeList result;
    for (NodePtr next = node->next(); next; next = next->next())
        result.push_back(next);
    return result;
}

} // namespace

// The mirror image of firstInSubtree: a child is tested after its descendants, starting from the
// last. With children A (holding B and C) and D, the order is D, C, B, A.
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

// Walks backwards in document order: each earlier sibling's subtree from its end, then the
// sibling, then the parent, and from there on upwards. From [1,0] the parent [1] is tested before
// anything in [0]. The root is tested too, so the predicate has to cope with it.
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
    // Climbs a single level: from [0,0,0] this looks at [0,1] and its subtree, but not at [1].
    if (Node* parent = node->parent()) {
        if (NodePtr next = parent->next()) {
            if (predicate(*next))
                return next;
            return firstInSubtree(next, predicate);
        }
    }
    return nullptr;
}

// Stays below the node's parent, unlike nextNodeWhere, so a caller can rely on the result being a
// descendant, a later sibling or a descendant of one.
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

// Starts with `node` itself, so a node that matches is its own answer. A null node gives null.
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

// Gives the innermost table, and for a table block the block itself. Null means outside all
// tables, so two such nodes compare as the same context.
NodePtr tableContextOf(const NodePtr& node)
{
    return findParent(node, [](const Node& n) { return n.type() == BlockTypes::table; });
}

bool allSatisfyInSelection(const Node& node, const Selection& selection,
                           const DeltaPredicate& predicate)
{
    // An empty slice has no runs, so a test on every run could pass without having seen one; a
    // caret is therefore refused first.
    if (selection.isCollapsed())
        return false;
    const auto delta = node.delta();
    if (!delta)
        return false;
    const Selection n = selection.normalized();
    // Uses only the offsets, not the paths, so the selection has to lie in this very node.
    return predicate(delta->slice(n.start.offset, n.end.offset));
}

NodeList normalizedNodes(const NodeList& nodes)
{
    // Compares just the first and last node, so the list must already run wholly forwards or
    // wholly backwards. The size test comes first because front and back are undefined on an empty
    // list.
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
    // A single node has to be cut at both ends, while the loop below cuts each node at one end at
    // most.
    if (ordered.size() == 1)
        return allSatisfyInSelection(*ordered.front(), n, predicate);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto delta = ordered[i]->delta();
        // Blocks without text don't decide the result either way.
        if (!delta || delta->isEmpty())
            continue;
        Delta part = *delta;
        // The first block is tested from the start offset, the last up to the end offset, those
        // between whole. From 2 in "abcd" to 1 in "efgh", the predicate sees "cd" and "e".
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

// `forward` means towards the start of the text. Gives nullopt when the node is missing or there
// is no neighbour with a view to move to, and the unchanged position when the block offers nothing
// to step over, so callers must check for both.
std::optional<Position> moveHorizontal(const EditorState& editorState, const Position& position,
                                       bool forward, SelectionRange range)
{
    NodePtr node = editorState.getNodeAtPath(position.path);
    if (!node)
        return std::nullopt;
    SelectableMixin* view = selectableOf(editorState, *node);
    // Crosses to the end of the previous sibling only, without looking into its children or up to
    // the parent.
    if (forward && position.offset == 0) {
        NodePtr previous = node->previous();
        SelectableMixin* previousView = previous ? selectableOf(editorState, *previous) : nullptr;
        if (previousView)
            return previousView->end();
        return std::nullopt;
    }
    // The comparison also catches an offset beyond the view's end.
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
        // Probes one step back, since a caret right behind a word would otherwise ask about what
        // follows it. At 3 in "foo bar" the probe at 2 lies in "foo", and the word's start, 0, is
        // returned.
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
    // Keeps a negative result, which stands for no earlier boundary, out of the position.
    return Position{position.path, std::max(0, offset)};
}

// Compares paths only, both ends included, so a block counts even if the selection touches it at a
// single offset.
bool inSelection(const Node& node, const Selection& selection)
{
    const Selection n = selection.normalized();
    const Path path = node.path();
    return n.start.path <= path && path <= n.end.path;
}

NodePtr getFirstSelectable(const EditorState& editorState)
{
    EditorServices* services = editorServicesOf(editorState);
    if (!services)
        return nullptr;
    // Looks only at the root's direct children, whereas getLastSelectable also descends into
    // nested blocks.
    const NodeList children = editorState.document().root()->children();
    for (const auto& child : children)
        if (services->hasBlockBuilder(child->type()))
            return child;
    return nullptr;
}

NodePtr getLastSelectable(const EditorState& editorState)
{
    EditorServices* services = editorServicesOf(editorState);
    if (!services)
        return nullptr;
    return lastChildWhere(editorState.document().root(), [services](const Node& node) {
        return services->hasBlockBuilder(node.type());
    });
}

Position blockStart(const Node& node)
{
    return {node.path(), 0};
}

Position blockEnd(const Node& node)
{
    const auto delta = node.delta();
    // A block without text ends where it starts, at offset 0.
    return {node.path(), delta ? int(delta->length()) : 0};
}

// Turns the selection into rectangles in global coordinates, so those of different blocks can be
// compared. Blocks without a view are skipped, and the result may be empty even though a selection
// exists.
std::vector<QRectF> selectionRectsOf(const EditorState& editorState)
{
    std::vector<QRectF> rects;
    const auto& selection = editorState.selection();
    if (!selection)
        return rects;
    for (const auto& node : editorState.getNodesInSelection(*selection)) {
        SelectableMixin* view = selectableOf(editorState, *node);
        if (!view)
            continue;
        if (selection->isCollapsed()) {
            if (const auto caret = view->getCursorRectInPosition(selection->start, true))
                rects.push_back(view->transformRectToGlobal(*caret, true));
            continue;
        }
        for (const auto& rect : view->getRectsInSelection(*selection, true))
            rects.push_back(view->transformRectToGlobal(rect, true));
    }
    return rects;
}

// Tries three ways in turn: probing the screen within the block and just outside it, the
// neighbouring block by path, and finally the block's own start or end. nullopt means there is no
// selection or no rectangle to start from; without a node, view, services or padding the position
// comes back unchanged.
std::optional<Position> moveVertical(const EditorState& editorState, const Position& position,
                                     bool upwards)
{
    const NodePtr node = editorState.getNodeAtPath(position.path);
    SelectableMixin* view = node ? selectableOf(editorState, *node) : nullptr;
    EditorServices* services = editorServicesOf(editorState);
    if (!node || !view || !services)
        return position;
    const auto& selection = editorState.selection();
    if (!selection)
        return std::nullopt;
    const std::vector<QRectF> rects = selectionRectsOf(editorState);
    if (rects.empty())
        return std::nullopt;
    const bool backward = selection->isBackward();
    QRectF reference = rects.front();
    for (const auto& rect : rects) {
        // A backward selection is represented by its lowest rectangle, any other by its highest;
        // the probe then starts at that one's right or left edge.
        if (backward ? rect.bottom() >= reference.bottom() : rect.top() < reference.top())
            reference = rect;
    }
    QPointF probe(backward ? reference.right() : reference.left(),
                  upwards ? reference.top() : reference.bottom());
    const auto padding = services->blockPadding(*node);
    if (!padding)
        return position;
    const double top = padding->top();
    const double bottom = padding->bottom();
    const double height = view->getBlockRect().height();
    // Hitting the old position again counts as no move, so the search goes on.
    const auto differs = [&position](const std::optional<Position>& p) {
        return p && !(p->path == position.path && p->offset == position.offset);
    };
    ScrivletSelectionService* selectionService = services->selectionService();
    QPointF last = probe;
    if (selectionService) {
        // The room left in the block once padding and the reference rectangle are taken off. At
        // height 60 with padding 4 and 4 and a rectangle of 20, the limit is 33 and `d` runs from
        // 1 to 32; a one-line block of height 28 gives 1 and skips the loop.
        const double limit = height - (top + bottom) - reference.height() + 1;
        for (int d = 1; d < limit; ++d) {
            // Keeps x fixed and moves one unit at a time, so the first different position found is
            // on the nearest line in the same column.
            last = QPointF(probe.x(), upwards ? probe.y() - d : probe.y() + d);
            const auto found = selectionService->getPositionInOffset(last);
            if (differs(found))
                return found;
        }
        const QMargins editorPadding = services->editorPadding();
        const double v = editorPadding.top() + editorPadding.bottom();
        // Jumps on from the last probe by the block's padding on that side plus the editor's top
        // and bottom padding: with 4 and 10 + 10, that is 24 units.
        QPointF leave(last.x(), upwards ? last.y() - (top + v) : last.y() + (bottom + v));
        const double blockBottom = view->localToGlobal(QPointF(0, height)).y();
        // Caps the point at the block's lower edge, converted to global coordinates because the
        // probe is global too.
        leave.setY(std::min(leave.y(), blockBottom));
        const auto found = selectionService->getPositionInOffset(leave);
        if (differs(found))
            return found;
    }
    const Path& endPath = selection->end.path;
    Path neighbour;
    if (upwards) {
        // Upwards, [2] leads to [1], and a first child such as [1,0] to its parent [1]. From [0]
        // the parent is the empty path, which the test below rejects.
        neighbour = endPath.isEmpty() ? endPath : endPath.withLast(std::max(0, endPath.last() - 1));
        if (neighbour == endPath)
            neighbour = endPath.parent();
    } else if (!endPath.isEmpty()) {
        neighbour = endPath.next();
    }
    if (!neighbour.isEmpty() && neighbour != endPath) {
        if (const NodePtr next = editorState.getNodeAtPath(neighbour)) {
            if (SelectableMixin* nextView = selectableOf(editorState, *next)) {
                // Keeps the offset where the neighbour is long enough: 12 becomes 5 in a block
                // that ends at 5.
                const int offset = std::clamp(selection->end.offset, nextView->start().offset,
                                              nextView->end().offset);
                return Position{neighbour, offset};
            }
        }
    }
    // With no neighbour to go to, the caret runs to the start or end of its own text.
    if (const auto delta = node->delta())
        return Position{position.path, upwards ? 0 : int(delta->length())};
    return position;
}

} // namespace scrivlet
