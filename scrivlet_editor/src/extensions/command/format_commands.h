#pragma once

#include "extensions/keyboard/command_shortcut_event.h"
#include "infra/pure/color_extension.h"

#include <vector>

namespace scrivlet {

// The colours of the highlight toggle.
struct ToggleColorsStyle {
    ScrivletColor highlightColor{0x60, 0xFF, 0xCE, 0x00};
};

[[nodiscard]] const CommandShortcutEvent& toggleBoldCommand();
[[nodiscard]] const CommandShortcutEvent& toggleItalicCommand();
[[nodiscard]] const CommandShortcutEvent& toggleUnderlineCommand();
[[nodiscard]] const CommandShortcutEvent& toggleStrikethroughCommand();
[[nodiscard]] const CommandShortcutEvent& toggleCodeCommand();
// Bold, italic, underline, strikethrough and code, in that order.
[[nodiscard]] const std::vector<CommandShortcutEvent>& toggleMarkdownCommands();

// "ctrl+shift+h": removes "bg_color" where every selected run has one, else sets the highlight.
[[nodiscard]] const CommandShortcutEvent& toggleHighlightCommand();
// "ctrl+k": the link menu through EditorServices::showLinkMenu; ignored while none is installed.
[[nodiscard]] const CommandShortcutEvent& showLinkMenuCommand();
// "alt+enter": opens the link of a fully linked selection inside one block.
[[nodiscard]] const CommandShortcutEvent& openInlineLinkCommand();
// "alt+shift+enter": opens every distinct link of the selected blocks; more than one only after
// confirmOpenLinks agreed.
[[nodiscard]] const CommandShortcutEvent& openLinksCommand();

[[nodiscard]] const CommandShortcutEvent& undoCommand();
[[nodiscard]] const CommandShortcutEvent& redoCommand();

} // namespace scrivlet
