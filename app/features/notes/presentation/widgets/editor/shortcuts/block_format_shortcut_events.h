#pragma once

#include "extensions/keyboard/command_shortcut_event.h"

#include <QString>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// The note's keys for block types, text formats and alignment. Whether a toggle turns blocks on
// or off is decided by the block at the selection's start alone; it acts on every selected
// block with text, and leaves the blocks inside a selected table alone. Created once and shared.
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleH1ShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleH2ShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleH3ShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleBulletListShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleNumberedListShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleTodoListShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleQuoteShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toggleCodeBlockShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& toParagraphShortcutEvent();
// Two undo steps: the text formats go first, then lists, quotes, headings and code blocks
// become paragraphs that keep their other attributes.
[[nodiscard]] const scrivlet::CommandShortcutEvent& clearFormattingShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& strikethroughShortcutEvent();
// "left", "center", "right", "justify" and round again, for every selected block.
[[nodiscard]] const scrivlet::CommandShortcutEvent& cycleAlignmentShortcutEvent();

// Heading of `level` (1 to 3) on, or paragraph when the start block already is one.
scrivlet::KeyEventResult _toggleHeading(scrivlet::EditorState& editorState, int level);
// Blocks of `type` on, or paragraphs when the start block already has that type.
scrivlet::KeyEventResult _toggleList(scrivlet::EditorState& editorState, const QString& type);

} // namespace varnel
