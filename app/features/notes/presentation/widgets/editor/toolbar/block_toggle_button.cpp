/*
 * Lights a toolbar button when the block at the selection's start has the button's type, and on a
 * tap judges by that same block which way to switch. With no selection, or no node at its path,
 * the button is unlit and a tap changes nothing.
 */
#include "features/notes/presentation/widgets/editor/toolbar/block_toggle_button.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"

namespace varnel {

BlockToggleButton::BlockToggleButton(AppIcon icon, QString tooltip, QString blockType,
                                     scrivlet::EditorState& editorState, int iconSize,
                                     QWidget* parent)
    : ToolbarIconButton(
          icon, [this] { onTap(); }, std::move(tooltip), editorState.timers(), parent),
      m_blockType(std::move(blockType)), m_editorState(editorState)
{
    setIconSize(iconSize);
    refresh();
}

bool BlockToggleButton::_isActive() const
{
    const auto& selection = m_editorState.selection();
    const auto block = selection ? m_editorState.getNodeAtPath(selection->start.path) : nullptr;
    return block && block->type() == m_blockType;
}

void BlockToggleButton::onTap()
{
    const auto selection = m_editorState.selection();
    if (!selection)
        return;
    const auto block = m_editorState.getNodeAtPath(selection->start.path);
    if (!block)
        return;
    const QString type =
        block->type() == m_blockType ? QString(scrivlet::BlockTypes::paragraph) : m_blockType;
    scrivlet::Transaction transaction = m_editorState.transaction();
    replaceBlock(transaction, block, {block->copyWith(type)});
    m_editorState.apply(transaction);
    // The copy taken at the start is set again after the edit. One block replaced one block, so
    // its paths still fit the tree.
    m_editorState.setSelection(selection);
}

} // namespace varnel
