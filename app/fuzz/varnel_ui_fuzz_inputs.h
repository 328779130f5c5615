#pragma once

// What the fuzz targets of the note editor's paste do with one input, shared with the tests
// that replay their seed corpora and findings.

#include "editor_state/editor_state.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/clipboard_html_cleaning.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "scrivlet_fuzz_inputs.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace varnel::fuzz {

// A note of two paragraphs, the caret inside the first: the paste must split and join around
// text on both sides.
inline void pasteIntoNote(const std::function<void(scrivlet::EditorState&)>& paste)
{
    scrivlet::EditorState state(scrivlet::Document::fromJsonText(
        R"({"document":{"type":"page","children":[)"
        R"({"type":"paragraph","data":{"delta":[{"insert":"ab"}]}},)"
        R"({"type":"paragraph","data":{"delta":[{"insert":"cd"}]}}]}})"));
    state.setSelection(scrivlet::Selection::collapsed(scrivlet::Position{{0}, 1}));
    paste(state);
    scrivlet::fuzz::walkAndSave(state.document());
}

inline void clipboardHtmlInput(QByteArrayView bytes)
{
    const QString cleaned = _normalizeHtmlForScrivlet(QString::fromUtf8(bytes));
    pasteIntoNote([&](scrivlet::EditorState& state) { scrivlet::pasteHTML(state, cleaned); });
}

inline void markdownPasteInput(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    pasteIntoNote([&](scrivlet::EditorState& state) { pasteMarkdown(state, text); });
}

} // namespace varnel::fuzz
