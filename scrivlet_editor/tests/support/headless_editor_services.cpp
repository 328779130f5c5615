/*
 * Answers the editor's questions about blocks, selection and scrolling by arithmetic on the
 * document instead of a layout. selectable() makes a view the first time a visible block is asked
 * for and hands out the same one afterwards; the view reads path and text from its node on each
 * call, so edits show at once. Selection changes go straight to the editor state, which holds the
 * only copy.
 */
#include "headless_editor_services.h"

#include "editor_state/editor_state.h"
#include "extensions/services/word_boundary.h"

#include <algorithm>
#include <cmath>

namespace scrivlet::test {

Position HeadlessSelectable::start() const
{
    return {m_node->path(), 0};
}

Position HeadlessSelectable::end() const
{
    const auto delta = m_node->delta();
    return {m_node->path(), delta ? int(delta->length()) : 1};
}

std::optional<Selection>
HeadlessSelectable::getWordBoundaryInPosition(const Position& position) const
{
    const auto delta = m_node->delta();
    if (!delta)
        return std::nullopt;
    const auto [from, to] = wordBoundaryAt(delta->toPlainText(), position.offset);
    return Selection::single(m_node->path(), from, to);
}

namespace {
// Nested blocks share the top of their top-level ancestor: path [2, 1] gives 40, the same as [2].
double blockTop(const Node& node)
{
    const Path path = node.path();
    return path.isEmpty() ? 0 : HeadlessSelectable::lineHeight * path[0];
}
} // namespace

Position HeadlessSelectable::getPositionInOffset(const QPointF& globalPoint) const
{
    const double x = globalPoint.x() / charWidth;
    // Rounds to the nearest gap between characters, so x = 26 gives offset 3 and x = 24 gives 2.
    // The clamp keeps points outside the text at its ends; y plays no part.
    const int offset = std::clamp(int(std::lround(x)), 0, end().offset);
    return {m_node->path(), offset};
}

std::optional<QRectF> HeadlessSelectable::getCursorRectInPosition(const Position& position,
                                                                  bool shiftWithBaseOffset) const
{
    Q_UNUSED(shiftWithBaseOffset);
    // The end offset itself is valid: it is the caret after the last character.
    if (position.offset < 0 || position.offset > end().offset)
        return std::nullopt;
    return QRectF(charWidth * position.offset, 0, 2, lineHeight);
}

std::vector<QRectF> HeadlessSelectable::getRectsInSelection(const Selection& selection,
                                                            bool shiftWithBaseOffset) const
{
    Q_UNUSED(shiftWithBaseOffset);
    const Selection normalized = selection.normalized();
    const Path path = m_node->path();
    // An endpoint in another block leaves that side open. For [0]:3 to [2]:1, block [1] is covered
    // whole and block [0] from offset 3 to its end.
    const int from = normalized.start.path == path ? normalized.start.offset : 0;
    const int to = normalized.end.path == path ? normalized.end.offset : end().offset;
    if (to < from)
        return {};
    return {QRectF(charWidth * from, 0, charWidth * (to - from), lineHeight)};
}

Selection HeadlessSelectable::getSelectionInRange(const QPointF& globalStart,
                                                  const QPointF& globalEnd) const
{
    return {getPositionInOffset(globalStart), getPositionInOffset(globalEnd)};
}

QPointF HeadlessSelectable::localToGlobal(const QPointF& point, bool shiftWithBaseOffset) const
{
    Q_UNUSED(shiftWithBaseOffset);
    return point + QPointF(0, blockTop(*m_node));
}

std::optional<Selection>
HeadlessSelectable::getWordBoundaryInOffset(const QPointF& globalPoint) const
{
    return getWordBoundaryInPosition(getPositionInOffset(globalPoint));
}

QRectF HeadlessSelectable::getBlockRect(bool shiftWithBaseOffset) const
{
    Q_UNUSED(shiftWithBaseOffset);
    // At least one character wide, so an empty text block still has an area.
    return {0, 0, charWidth * std::max(end().offset, 1), lineHeight};
}

ValueNotifier<std::optional<Selection>>& FakeSelectionService::currentSelection()
{
    return m_editorState.selectionNotifier();
}

std::optional<Position> FakeSelectionService::getPositionInOffset(const QPointF& global)
{
    Q_UNUSED(global);
    return std::nullopt;
}

void FakeSelectionService::registerGestureInterceptor(SelectionGestureInterceptor interceptor)
{
    // Removing first keeps one entry per key; registering a key again moves it to the back.
    unregisterGestureInterceptor(interceptor.key);
    interceptors.push_back(std::move(interceptor));
}

void FakeSelectionService::unregisterGestureInterceptor(const QString& key)
{
    std::erase_if(interceptors, [&key](const auto& entry) { return entry.key == key; });
}

void FakeScrollService::scrollTo(double dy, int durationMs)
{
    Q_UNUSED(durationMs);
    offset = std::clamp(dy, 0.0, maxExtent);
}

void FakeSelectionService::updateSelection(std::optional<Selection> selection)
{
    m_editorState.updateSelectionWithReason(std::move(selection), SelectionUpdateReason::uiEvent);
}

HeadlessEditorServices::HeadlessEditorServices(EditorState& editorState) : m_selection(editorState)
{}

SelectableMixin* HeadlessEditorServices::selectable(const Node& node)
{
    // Hiding isn't inherited: children of an off-screen block keep their views. A cached view
    // stays in the map meanwhile and comes back when the block does.
    if (!node.parent() || m_offScreenTypes.contains(node.type()) ||
        m_offScreenNodes.contains(&node))
        return nullptr;
    // The address can serve as key because the stored view shares ownership of its node, so no
    // other node can take that address while the entry exists.
    auto& slot = m_selectables[&node];
    if (!slot)
        slot = std::make_unique<HeadlessSelectable>(const_cast<Node&>(node).shared_from_this());
    return slot.get();
}

bool HeadlessEditorServices::showLinkMenu(EditorState& editorState, const NodePtr& block,
                                          const Selection& selection, bool isLink)
{
    Q_UNUSED(editorState);
    if (!linkMenu)
        return false;
    // Recorded before the handler runs, so the call is listed even when the handler answers false.
    LinkMenuCall call{block->type(), selection, isLink};
    linkMenuCalls.push_back(call);
    return linkMenu(call);
}

void HeadlessEditorServices::setOnScreen(const QString& type, bool onScreen)
{
    if (onScreen)
        m_offScreenTypes.remove(type);
    else
        m_offScreenTypes.insert(type);
}

// Independent of the hiding by type: a node put back here still has no view while its type is off
// screen.
void HeadlessEditorServices::setOnScreen(const Node& node, bool onScreen)
{
    if (onScreen)
        m_offScreenNodes.remove(&node);
    else
        m_offScreenNodes.insert(&node);
}

} // namespace scrivlet::test
