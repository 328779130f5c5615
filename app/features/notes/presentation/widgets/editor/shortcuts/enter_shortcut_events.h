#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/transaction.h"

#include <optional>
#include <utility>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// The note's own Enter, Shift+Enter, Ctrl+Enter, Backspace and Delete, tried ahead of the editor's
// standard commands, and Enter as a "\n" typed through text input. Each either declines, so that
// the next event gets the key, or records its whole change in one transaction. Created once and
// shared by every editor.
[[nodiscard]] const scrivlet::CommandShortcutEvent& metaShiftEnterShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& enterShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& shiftEnterShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& backspaceShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& deleteShortcutEvent();
[[nodiscard]] const scrivlet::CharacterShortcutEvent& newlineCharacterShortcutEvent();

// The steps the rules share. Those given a transaction only record into it; the caller applies.

// The Enter rules, without the modifier test of the key.
scrivlet::KeyEventResult _handleEnter(scrivlet::EditorState& editorState);
// Deletes the selected range; gives the block and offset where the caret then stands.
std::optional<std::pair<scrivlet::NodePtr, int>>
_handleNonCollapsedSelection(scrivlet::EditorState& editorState);
// Cuts a text block at `offset`: the block keeps the text before it and the rest (with its
// formats) is returned. Nothing at or past the end, or for a block without text.
std::optional<scrivlet::Delta> _splitAndTruncate(scrivlet::Transaction& transaction,
                                                 const scrivlet::NodePtr& node, int offset);
// A new block of `type` (a paragraph) holding `content` right after `node`; the caret at its start.
void _insertBlockAfter(scrivlet::Transaction& transaction, const scrivlet::NodePtr& node,
                       std::optional<scrivlet::Delta> content = std::nullopt,
                       std::optional<QString> type = std::nullopt,
                       std::optional<scrivlet::Attributes> attributes = std::nullopt);
// As _insertBlockAfter, but a block in a table cell leaves its table downwards.
void _insertBlockAtParentLevel(scrivlet::Transaction& transaction, const scrivlet::NodePtr& node,
                               std::optional<scrivlet::Delta> content = std::nullopt);
// Leaves `cell` downwards: to the end of the first block of the cell below, or, when there is no
// such block, into a new paragraph holding `content` after the table.
void _handleTableHigherLevel(scrivlet::Transaction& transaction, const scrivlet::NodePtr& cell,
                             const scrivlet::NodePtr& block,
                             std::optional<scrivlet::Delta> content = std::nullopt);

} // namespace varnel
