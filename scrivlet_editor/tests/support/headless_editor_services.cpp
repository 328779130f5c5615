#include "headless_editor_services.h"

#include "editor_state/editor_state.h"
#include "extensions/services/word_boundary.h"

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

std::optional<Selection> FakeSelectionService::currentSelection() const
{
    return m_editorState.selection();
}

void FakeSelectionService::updateSelection(std::optional<Selection> selection)
{
    m_editorState.updateSelectionWithReason(std::move(selection), SelectionUpdateReason::uiEvent);
}

HeadlessEditorServices::HeadlessEditorServices(EditorState& editorState) : m_selection(editorState)
{}

SelectableMixin* HeadlessEditorServices::selectable(const Node& node)
{
    if (!node.parent() || m_offScreenTypes.contains(node.type()) ||
        m_offScreenNodes.contains(&node))
        return nullptr;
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

void HeadlessEditorServices::setOnScreen(const Node& node, bool onScreen)
{
    if (onScreen)
        m_offScreenNodes.remove(&node);
    else
        m_offScreenNodes.insert(&node);
}

} // namespace scrivlet::test
