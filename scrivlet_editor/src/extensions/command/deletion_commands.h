#pragma once

#include "extensions/keyboard/command_shortcut_event.h"

namespace scrivlet {

// "backspace, shift+backspace": deletes the selection, the block under a block selection, the
// grapheme before the caret, or at a block start outdents or merges into the previous text block.
[[nodiscard]] const CommandShortcutEvent& backspaceCommand();
// "ctrl+backspace": the word before the caret (with the white space before it).
[[nodiscard]] const CommandShortcutEvent& deleteLeftWordCommand();
// "ctrl+alt+backspace": from the block start to the caret.
[[nodiscard]] const CommandShortcutEvent& deleteLeftSentenceCommand();
// "delete, shift+delete": the grapheme after the caret, or at a block end joins the next text
// block.
[[nodiscard]] const CommandShortcutEvent& deleteCommand();
// "ctrl+delete": the word after the caret (or after the selection's end).
[[nodiscard]] const CommandShortcutEvent& deleteRightWordCommand();

} // namespace scrivlet
