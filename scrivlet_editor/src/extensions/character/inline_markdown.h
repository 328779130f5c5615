#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <optional>
#include <utility>
#include <vector>

namespace scrivlet {

class EditorState;

enum class FormatStyleByWrappingWithSingleChar { code, italic, strikethrough };
enum class DoubleCharacterFormatStyle { bold, strikethrough };

// What the single-character check found; `text` is the node's text before any change.
struct CheckSingleFormatFormatResult {
    NodePtr node;
    int index = 0;
    Path path;
    Delta text;
};

// Whether typing `character` at the selection's caret closes a single-character format.
[[nodiscard]] std::pair<bool, std::optional<CheckSingleFormatFormatResult>>
checkSingleCharacterFormatShouldBeApplied(const QString& character, EditorState& editorState,
                                          FormatStyleByWrappingWithSingleChar style,
                                          const Selection& selection);
// "_abc" + "_" gives italic "abc"; one undo gives back "_abc_".
bool handleFormatByWrappingWithSingleCharacter(const QString& character, EditorState& editorState,
                                               FormatStyleByWrappingWithSingleChar style);
// "**abc*" + "*" gives bold "abc".
bool handleFormatByWrappingWithDoubleCharacter(const QString& character, EditorState& editorState,
                                               DoubleCharacterFormatStyle style);
// Replaces the character before the caret (`prefixCharacter` when given, else `character`) by
// `replacement`; the typed character is not inserted.
bool handleDoubleCharacterReplacement(const QString& character, EditorState& editorState,
                                      const QString& replacement,
                                      const QString& prefixCharacter = {});
// "[label](address" + ")" gives "label" linked to the address.
bool handleFormatMarkdownLinkToLink(EditorState& editorState);

[[nodiscard]] const CharacterShortcutEvent& formatBackquoteToCode();
[[nodiscard]] const CharacterShortcutEvent& formatUnderscoreToItalic();
[[nodiscard]] const CharacterShortcutEvent& formatAsteriskToItalic();
[[nodiscard]] const CharacterShortcutEvent& formatTildeToStrikethrough();
[[nodiscard]] const CharacterShortcutEvent& formatDoubleTilesToStrikethrough();
[[nodiscard]] const CharacterShortcutEvent& formatDoubleAsterisksToBold();
[[nodiscard]] const CharacterShortcutEvent& formatDoubleUnderscoresToBold();
[[nodiscard]] const CharacterShortcutEvent& formatDoubleHyphenEmDash();
[[nodiscard]] const CharacterShortcutEvent& formatMarkdownLinkToLink();
[[nodiscard]] const CharacterShortcutEvent& formatGreaterEqual();
// "\n": deletes the selection and splits the block; declines while Shift is held.
[[nodiscard]] const CharacterShortcutEvent& insertNewLine();
// "/": inserts the slash and opens the slash menu with the standard items (through the installed
// SelectionMenuFactory) in text blocks outside tables.
[[nodiscard]] const CharacterShortcutEvent& slashCommand();

// The first nine inline events, from backquote to the Markdown link.
[[nodiscard]] const std::vector<CharacterShortcutEvent>& markdownSyntaxShortcutEvents();

} // namespace scrivlet
