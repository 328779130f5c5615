#pragma once

#include "extensions/keyboard/command_shortcut_event.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QByteArray>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// The note's copy, cut and paste. Copy writes plain text (note links as their addresses) to the
// system clipboard and keeps the copied blocks in the process, so that a paste into any note
// brings the blocks back; paste picks, in a fixed order, what the clipboard holds.

// The blocks of the last copy in the application (their JSON array) beside the plain text that
// went to the system clipboard with them, stored trimmed. One per process, memory only.
class RichClipboard
{
public:
    static void set(const QString& nodeJson, const QString& plainText);
    // The stored JSON when the stored text equals `clipboardText` trimmed; otherwise the stored
    // copy is forgotten and none is given.
    [[nodiscard]] static std::optional<QString> get(const QString& clipboardText);
};

// What the paste hands to the note editor panel.
struct RichPasteCallbacks {
    // Given the 36-character id of a note link.
    std::function<QCoro::Task<void>(QString noteId)> onNoteLinkPaste;
    // Given the picture's file bytes.
    std::function<QCoro::Task<void>(QByteArray imageBytes)> onImagePaste;
    // Given "HTML" with the cleaned HTML, or "Markdown" without; and the pasted plain text.
    std::function<void(QString format, std::optional<QString> html, QString plainText)>
        onPasteFormat;
};

// "ctrl+c" and "ctrl+x": ignored for a caret, so that the key goes on. Shared by every editor.
[[nodiscard]] const scrivlet::CommandShortcutEvent& copyWithLinksShortcutEvent();
[[nodiscard]] const scrivlet::CommandShortcutEvent& cutWithLinksShortcutEvent();
// "ctrl+v": starts the paste without waiting for it and reports the key handled.
[[nodiscard]] scrivlet::CommandShortcutEvent
pasteShortcutEvent(std::function<QCoro::Task<void>(QString)> onNoteLinkPaste,
                   std::function<QCoro::Task<void>(QByteArray)> onImagePaste,
                   std::function<void(QString, std::optional<QString>, QString)> onPasteFormat);

// The paste's order of tests: code block, copied blocks, note link, HTML, multi-line text as
// Markdown, picture, and the editor's standard paste.
QCoro::Task<void> _handleRichPaste(QPointer<scrivlet::EditorState> editorState,
                                   RichPasteCallbacks callbacks);

// A block's plain text: its runs (a linked U+FFFC written as its address), then each nested
// block's on a new line (not before the first child of a block without text).
[[nodiscard]] QString _nodeToPlainText(const scrivlet::Node& node);
// "varnel://note/" and a 36-character id (group 1), over the whole text, case-sensitive.
[[nodiscard]] const QRegularExpression& _noteLinkPastePattern();
// Decoded JSON checked to be a map (a list) of maps, lists and plain values all the way down;
// throws TypeError otherwise.
[[nodiscard]] scrivlet::Json _deepCastMap(const scrivlet::Json& value);
[[nodiscard]] scrivlet::Json _deepCastList(const scrivlet::Json& value);

// Copied blocks at the caret; over a range, once the range's deletion has been processed.
void _pasteNodes(scrivlet::EditorState& editorState, const scrivlet::NodeList& nodes);
// Copied blocks at the end of the selection: merged into the text there when they continue it,
// else placed as blocks around which the caret's block is cut. One transaction.
void _insertCopiedNodes(scrivlet::EditorState& editorState, const scrivlet::NodeList& nodes);
// `text` into `codeBlock` at the selection's end offset, the caret after it; a selected range
// stays.
void _pasteTextIntoCodeBlock(scrivlet::EditorState& editorState, const scrivlet::NodePtr& codeBlock,
                             const scrivlet::Selection& selection, const QString& text);

} // namespace varnel
