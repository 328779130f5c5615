#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"

#include <vector>

namespace scrivlet {

class EditorState;

// Markdown-style triggers that turn the caret's block into another type ("- ", "1. ", "# ",
// "[] ", "--" + "-" ...), and Enter in list items and at the start of headings.
[[nodiscard]] const CharacterShortcutEvent& formatAsteriskToBulletedList();
[[nodiscard]] const CharacterShortcutEvent& formatMinusToBulletedList();
[[nodiscard]] const CharacterShortcutEvent& formatNumberToNumberedList();
[[nodiscard]] const CharacterShortcutEvent& formatDoubleQuoteToQuote();
[[nodiscard]] const CharacterShortcutEvent& formatSignToHeading();
[[nodiscard]] const CharacterShortcutEvent& formatEmptyBracketsToUncheckedBox();
[[nodiscard]] const CharacterShortcutEvent& formatHyphenEmptyBracketsToUncheckedBox();
[[nodiscard]] const CharacterShortcutEvent& formatFilledBracketsToCheckedBox();
[[nodiscard]] const CharacterShortcutEvent& formatHyphenFilledBracketsToCheckedBox();
// The whole block text "--" (or the em dash the double hyphen leaves), "**" or "__".
[[nodiscard]] const CharacterShortcutEvent& convertMinusesToDivider();
[[nodiscard]] const CharacterShortcutEvent& convertStarsToDivider();
[[nodiscard]] const CharacterShortcutEvent& convertUnderscoreToDivider();
[[nodiscard]] const CharacterShortcutEvent& insertNewLineAfterBulletedList();
[[nodiscard]] const CharacterShortcutEvent& insertNewLineAfterNumberedList();
[[nodiscard]] const CharacterShortcutEvent& insertNewLineAfterTodoList();
// Enter at offset 0 of a heading puts an empty paragraph above it.
[[nodiscard]] const CharacterShortcutEvent& insertNewLineAfterHeading();

// "ctrl+enter": all selected to-do items checked, or all unchecked when all were checked.
[[nodiscard]] const CommandShortcutEvent& toggleTodoListCommand();
// "ctrl+shift+t/g/j": the selected blocks become headings of that level (a heading of that
// level becomes a paragraph); "ctrl+shift+b" makes paragraphs.
[[nodiscard]] const CommandShortcutEvent& toggleH1();
[[nodiscard]] const CommandShortcutEvent& toggleH2();
[[nodiscard]] const CommandShortcutEvent& toggleH3();
[[nodiscard]] const CommandShortcutEvent& toggleBody();
[[nodiscard]] const std::vector<CommandShortcutEvent>& toggleHeadingCommands();

// The slash menu's divider action: a divider and an empty paragraph after the caret's block
// (before it when the block is empty); the caret goes into the paragraph.
void insertDividerAfterSelection(EditorState& editorState);

} // namespace scrivlet
