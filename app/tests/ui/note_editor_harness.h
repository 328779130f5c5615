#pragma once

#include "editor_harness.h"
#include "qt_printers.h"
#include "recording_note_editor_panel_hooks.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace scrivlet {
class ScrivletEditor;
inline void PrintTo(const Selection& selection, std::ostream* os)
{
    *os << selection.toString().toStdString();
}
} // namespace scrivlet

namespace varnel::test {

using scrivlet::Json;

/// Block JSON in the stored form, for readable case tables.
Json textBlock(const char* type, const QString& text, Json data = Json::object(),
               std::vector<Json> children = {});
Json para(const QString& text, std::vector<Json> children = {});
Json heading(int level, const QString& text, Json data = Json::object());
/// A text block of runs: (text, attributes or null) pairs.
Json runsBlock(const char* type, const std::vector<std::pair<QString, Json>>& runs,
               Json data = Json::object());
Json bareBlock(const char* type, Json data = Json::object());
/// A table of `cols` × `rows` cells in row-major order; `cells[i]` holds the blocks of cell i.
Json tableBlock(int cols, int rows, const std::vector<std::vector<Json>>& cells,
                Json data = Json::object());
/// {"document": page of `blocks`}.
Json page(const std::vector<Json>& blocks);

/// "[0]:1" is a caret, "[0]:1-[1]:2" a range, "none" no selection.
std::optional<scrivlet::Selection> selectionFrom(const QString& text);

/// A headless editor with the note's shortcut lists: the note's 30 commands (the standard ones
/// after them only when asked, so that a declined key stays visible) and the note's character
/// list.
struct NoteEditor {
    explicit NoteEditor(const Json& document, bool withStandardCommands = false);

    /// Runs the steps in turn: a key binding ("ctrl+1"), or "type <text>" typed through the
    /// text-input bridge. The answer of the last key, none when the last step typed.
    std::optional<scrivlet::KeyEventResult> run(const QStringList& steps);
    /// The stored document, key order ignored.
    [[nodiscard]] nlohmann::json document() const;

    RecordingNoteEditorPanelHooks hooks;
    scrivlet::test::EditorHarness editor;
};

/// The note in a real editor widget with the note's lists ahead of the standard ones and the
/// recording hooks, on the desktop clipboard: for what a person does with the keys. The layout
/// pass and what waits for the next frame run only on flush().
struct MountedNoteEditor {
    explicit MountedNoteEditor(const Json& document);
    ~MountedNoteEditor();
    MountedNoteEditor(const MountedNoteEditor&) = delete;
    MountedNoteEditor& operator=(const MountedNoteEditor&) = delete;

    /// As selectionFrom() reads it.
    void select(const char* selection);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void flush();
    [[nodiscard]] nlohmann::json document() const;

    RecordingNoteEditorPanelHooks hooks;
    scrivlet::EditorState state;
    std::unique_ptr<scrivlet::ScrivletEditor> editor;
};

/// One row of a golden table: document and selection in, steps, document, selection and
/// answer out (an answer of none is not checked).
struct EditorCase {
    const char* name;
    Json before;
    const char* selection;
    QStringList steps;
    Json after;
    const char* selectionAfter;
    std::optional<scrivlet::KeyEventResult> answer = std::nullopt;
};

void runCases(const std::vector<EditorCase>& cases, bool withStandardCommands = false);

} // namespace varnel::test
