#pragma once

#include "extensions/keyboard/command_shortcut_event.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/path.h"
#include "scrivlet/core/selection.h"

#include <QRegularExpression>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;

// A web address anywhere in a text.
[[nodiscard]] const QRegularExpression& clipboardLinkRegex();
// A whole text of digits, optionally led by "+", single separators (white space, "." or "-").
[[nodiscard]] const QRegularExpression& clipboardPhoneRegex();

// "ctrl+c": the selected texts joined with "\n"; ignored for a caret.
[[nodiscard]] const CommandShortcutEvent& copyCommand();
// "ctrl+x": handleCut.
[[nodiscard]] const CommandShortcutEvent& cutCommand();
// "ctrl+v" and "ctrl+shift+v": the clipboard's text through pastePlainText.
[[nodiscard]] const CommandShortcutEvent& pasteCommand();
[[nodiscard]] const CommandShortcutEvent& pasteTextWithoutFormattingCommand();
[[nodiscard]] const std::vector<CommandShortcutEvent>& pasteCommands();

// Pasted lines become paragraphs (links and phone numbers linked); the first and last merge with
// the text around the caret. A web address or phone number pasted over a range inside one block
// links the selected text instead.
void pastePlainText(EditorState& editorState, const QString& text);
// True when the selection inside one block became a link to `text`.
bool maybeConvertToUrlOrPhone(EditorState& editorState, const QString& text);

// Paste steps the application's own paste reuses.
struct EditorCopyPaste {
    // The caret after deleting a range; none without a selection.
    static std::optional<Selection> deleteSelectionIfNeeded(EditorState& editorState);
    static void pasteSingleLineNode(EditorState& editorState, const NodePtr& node);
    static void pasteMultiLineNodes(EditorState& editorState, const NodeList& nodes);
    // The length of the text the caret follows after pasting `nodes`.
    [[nodiscard]] static int calculateLength(const NodeList& nodes);
    // The path of the last pasted block's deepest last descendant, pasting at `path`.
    [[nodiscard]] static Path calculatePath(const Path& path, const NodeList& nodes);
};

// With a caret, copies the caret block's whole text.
void handleCopy(EditorState& editorState);
// Copies, then deletes the selection (with a caret the caret's block).
void handleCut(EditorState& editorState);
// The application's fallback paste of the clipboard text: one line inline, several as Markdown.
void handlePaste(EditorState& editorState);
// HTML pasted at a caret: one block merges into the caret block, several split it.
void pasteHTML(EditorState& editorState, const QString& html);
void handlePastePlainText(EditorState& editorState, const QString& text);

} // namespace scrivlet
