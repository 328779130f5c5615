#pragma once

#include "core/node.h"
#include "extensions/character/character_shortcut_event.h"

#include <functional>
#include <vector>

namespace varnel {

// The note's typed-character triggers, tried ahead of the editor's standard ones: a space after
// "```", ">", "_" or a run of "=" at the start of a block makes a code block, a quote, a to-do
// item or a one-row table; "~text" + "~" underlines; "/" at a block's start opens the slash menu.
// The six fixed events are created once and shared.
[[nodiscard]] const scrivlet::CharacterShortcutEvent& formatTripleBacktickToCodeBlock();
// Lets the third of three backquotes be typed; otherwise the standard inline-code rule.
[[nodiscard]] const scrivlet::CharacterShortcutEvent& guardedFormatBackquoteToCode();
// The typed tilde closes an undo step of its own, so one undo brings both tildes back.
[[nodiscard]] const scrivlet::CharacterShortcutEvent& formatTildeToUnderline();
[[nodiscard]] const scrivlet::CharacterShortcutEvent& formatGreaterToQuote();
[[nodiscard]] const scrivlet::CharacterShortcutEvent& formatUnderscoreToTodo();
[[nodiscard]] const scrivlet::CharacterShortcutEvent& formatEqualsToTable();

// The seven events in their order, the slash event last, made around `slashCallback`.
[[nodiscard]] std::vector<scrivlet::CharacterShortcutEvent>
customCharacterShortcutEvents(std::function<void()> slashCallback);

} // namespace varnel
