/*
 * Holds on to the nodes at both ends of the selection, since their paths may change during an
 * edit. Afterwards a restore method reads the nodes' current paths and sets the selection there,
 * or uses a fallback when a node has left the document. Neither acts if the selection differs from
 * the remembered one.
 */
#include "editor_state/selection_keeper.h"

#include "editor_state/editor_state.h"

namespace scrivlet {

namespace {

// Moves a selection that sat in removed blocks to `target`'s first text block.
void moveSelectionTo(EditorState& state, const NodePtr& target, bool atEnd)
{
    if (!target || !isInDocument(*target, state)) {
        state.updateSelectionWithReason(std::nullopt);
        return;
    }
    NodePtr block = target;
    // Goes down through first children until a block has text or no children left; one without
    // text gets offset 0.
    while (!block->delta() && !block->children().empty())
        block = block->children().front();
    const auto delta = block->delta();
    const int offset = atEnd && delta ? int(delta->length()) : 0;
    state.updateSelectionWithReason(Selection::collapsed({block->path(), offset}));
}

} // namespace

bool isInDocument(const Node& node, const EditorState& state)
{
    const Node* n = &node;
    while (n->parent())
        n = n->parent();
    return n == state.document().root().get();
}

SelectionKeeper::SelectionKeeper(EditorState& state)
    : m_state(state), m_selection(state.selection())
{
    if (m_selection) {
        m_start = state.getNodeAtPath(m_selection->start.path);
        m_end = state.getNodeAtPath(m_selection->end.path);
    }
}

bool SelectionKeeper::followsContent()
{
    if (!(m_start && m_end && isInDocument(*m_start, m_state) && isInDocument(*m_end, m_state)))
        return false;
    // Only the paths are renewed. A caret at offset 4 of block [2] becomes offset 4 of [3] after
    // an insertion above it.
    const Selection moved{{m_start->path(), m_selection->start.offset},
                          {m_end->path(), m_selection->end.offset}};
    if (moved != *m_selection)
        m_state.updateSelectionWithReason(moved);
    return true;
}

void SelectionKeeper::restore(const NodePtr& target, bool targetAtEnd)
{
    if (!m_selection || m_state.selection() != m_selection)
        return; // none, or someone else moved it meanwhile
    if (followsContent())
        return;
    if (target)
        moveSelectionTo(m_state, target, targetAtEnd);
    else
        m_state.updateSelectionWithReason(std::nullopt);
}

void SelectionKeeper::restoreOrKeepInDocument()
{
    if (!m_selection || m_state.selection() != m_selection)
        return;
    if (!followsContent())
        m_state.keepSelectionInDocument();
}

} // namespace scrivlet
