/*
 * Gives callers the keyboard events for moving the caret, extending the selection, scrolling and
 * leaving the editor. An accessor takes no editor state and hands out its event by const
 * reference, so the caller neither owns nor frees it; the state comes in only when the event is
 * executed. The four list functions bundle such events by arrow key for callers that want a whole
 * set at once.
 */
#pragma once

#include "extensions/keyboard/command_shortcut_event.h"

#include <vector>

namespace scrivlet {

// The forward declaration is enough because the state is only passed by reference here, which
// keeps the editor state header out of this one.
class EditorState;

// Whether the block holding the selection's end is laid out right-to-left.
[[nodiscard]] bool isRTL(const EditorState& editorState);

// The caret keys: arrows with every modifier (mirrored in right-to-left blocks), home and end,
// scrolling by page and to the ends, select-all and escape.
[[nodiscard]] const CommandShortcutEvent& moveCursorLeftCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorToBeginCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorToLeftWordCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorLeftSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorBeginSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorLeftWordSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorRightCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorToEndCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorToRightWordCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorRightSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorEndSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorRightWordSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorUpCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorTopSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorTopCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorUpSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorDownCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorBottomSelectCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorBottomCommand();
[[nodiscard]] const CommandShortcutEvent& moveCursorDownSelectCommand();
[[nodiscard]] const CommandShortcutEvent& homeCommand();
[[nodiscard]] const CommandShortcutEvent& endCommand();
[[nodiscard]] const CommandShortcutEvent& pageUpCommand();
[[nodiscard]] const CommandShortcutEvent& pageDownCommand();
[[nodiscard]] const CommandShortcutEvent& selectAllCommand();
[[nodiscard]] const CommandShortcutEvent& exitEditingCommand();

// The lists store events by value, since a vector can't hold references, so an entry is a separate
// object from the one a single accessor returns.
[[nodiscard]] const std::vector<CommandShortcutEvent>& arrowLeftKeys();
[[nodiscard]] const std::vector<CommandShortcutEvent>& arrowRightKeys();
[[nodiscard]] const std::vector<CommandShortcutEvent>& arrowUpKeys();
[[nodiscard]] const std::vector<CommandShortcutEvent>& arrowDownKeys();

} // namespace scrivlet
