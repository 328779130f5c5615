#pragma once

#include "extensions/keyboard/command_shortcut_event.h"

#include <vector>

namespace scrivlet {

class EditorState;

// Key commands that keep Enter, the arrows, Tab and Backspace inside the cell grid of a table.
[[nodiscard]] const CommandShortcutEvent& enterInTableCell();
[[nodiscard]] const CommandShortcutEvent& leftInTableCell();
[[nodiscard]] const CommandShortcutEvent& rightInTableCell();
[[nodiscard]] const CommandShortcutEvent& upInTableCell();
[[nodiscard]] const CommandShortcutEvent& downInTableCell();
[[nodiscard]] const CommandShortcutEvent& tabInTableCell();
[[nodiscard]] const CommandShortcutEvent& shiftTabInTableCell();
[[nodiscard]] const CommandShortcutEvent& backSpaceInTableCell();
// The eight above, in that order.
[[nodiscard]] const std::vector<CommandShortcutEvent>& tableCommands();

// The slash menu's table action: a 2 × 2 table of empty paragraphs after the caret's block (in
// its place when the block is empty); the caret goes into the first cell.
void insertTableAfterSelection(EditorState& editorState);

} // namespace scrivlet
