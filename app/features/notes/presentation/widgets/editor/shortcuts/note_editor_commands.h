#pragma once

#include "core/node.h"
#include "core/selection.h"
#include "core/widgets/context_menu/menu_entries.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// The document edits behind the note pane's own key commands, slash menu and emoji picker. They
// work on the editor state alone, so the pane only opens the popups around them.

// The selection's text when it lies within one block, else none.
[[nodiscard]] std::optional<QString>
_currentSelectionText(const scrivlet::EditorState& editorState);

// The arrow keys step over a whole note link; true when the caret moved.
bool _handleArrowNavigation(scrivlet::EditorState& editorState, bool forward);
// Up and Down move between the blocks of a cell and the cells of a column; true when moved.
bool _handleTableVerticalArrow(scrivlet::EditorState& editorState, bool up);

// The colour stored under `key` ("font_color", "bg_color") in the first run of the selection's
// blocks that has one; none when no run has one or its text is no colour.
[[nodiscard]] std::optional<QColor> _getSelectionColor(const scrivlet::EditorState& editorState,
                                                       const scrivlet::Selection& selection,
                                                       const QString& key);
// "#" and eight lower-case hex digits, alpha first.
[[nodiscard]] QString toAlphaHex(const QColor& color);

// What a space typed at the caret opens.
enum class SpaceTrigger { none, noteLink, webLink, emoji };
[[nodiscard]] SpaceTrigger spaceTriggerAt(const scrivlet::EditorState& editorState);

// The slash menu's rows; the values are the entries' ids. Table and data grid are left out in a
// table cell.
[[nodiscard]] std::vector<MenuEntry<QString>> slashMenuEntries(bool inTableCell);
// Puts `selection` back and removes the "/" just before its end, if there is one.
void _deleteSlashAndRestore(scrivlet::EditorState& editorState,
                            const scrivlet::Selection& selection);
// Runs the block-inserting slash action `id` at the caret; false for ids that are no block
// action (links, images, emoji) or without a selection.
bool runSlashBlockAction(scrivlet::EditorState& editorState, const QString& id);

// Inserts `emoji` at `offset` (else the selection's end) of `node` (else the selection's end
// block), replacing the `deleteLength` characters before it; the caret goes after it.
void _onEmojiSelected(scrivlet::EditorState& editorState, const QString& emoji,
                      std::optional<scrivlet::Selection> selection,
                      scrivlet::NodePtr node = nullptr, std::optional<int> offset = std::nullopt,
                      int deleteLength = 0);

// A pasted note link: the link character at the caret, or in place of a selection within one
// block; a selection across blocks takes nothing.
void pasteNoteLink(scrivlet::EditorState& editorState, const QString& noteId);
// Inserts an image block showing `url` in the place of the block that holds `selection`'s end,
// which moves down; the transaction sets no caret.
void insertImageAtSelection(scrivlet::EditorState& editorState,
                            const scrivlet::Selection& selection, const QString& url);
// The first frame of an image file as PNG bytes; throws "Image encode failed".
[[nodiscard]] QByteArray _encodeImageToPng(const QByteArray& bytes);

} // namespace varnel
