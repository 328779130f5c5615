#pragma once

#include <QString>

namespace scrivlet {
class EditorState;
}

namespace varnel {

// Inserts `text` read as Markdown (fenced code as the note's code blocks) after the caret's
// block, or in place of an empty text block, which then follows; the caret goes to the end of the
// last inserted block. The caret's block is never split or merged. One transaction.
void pasteMarkdown(scrivlet::EditorState& editorState, const QString& text);

} // namespace varnel
