/*
 * Builds note documents as JSON, drives an editor with them and compares the outcome. The block
 * functions nest into one another and page() wraps the result, while selections are written as
 * short text such as "[0]:1-[0]:4". NoteEditor feeds key and typing steps to an editor without a
 * window, and runCases() checks a table of such runs; MountedNoteEditor shows a real widget and
 * sends it Qt key events. Both take their shortcuts from the same lists, built on their hooks.
 */
#include "note_editor_harness.h"

#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "extensions/keyboard/keybinding.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "infra/qt/desktop_services.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace varnel::test {

namespace {
// Empty text gives an empty array and not an insert of an empty string.
Json deltaOf(const QString& text)
{
    Json delta = Json::array();
    if (!text.isEmpty())
        delta.push_back(Json{{"insert", text.toStdString()}});
    return delta;
}

// Leaves the key out when there are no children. An empty array would count as a difference in the
// exact comparison of runCases().
Json withChildren(Json block, const std::vector<Json>& children)
{
    if (!children.empty())
        block["children"] = Json(children);
    return block;
}

// Reads "[1,0]:4" as path 1, 0 and offset 4; "[]:0" is the root. Spaces around the whole are
// trimmed, but one inside the brackets makes it fail with nullopt.
std::optional<scrivlet::Position> positionFrom(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([0-9,]*)\]:(\d+)$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<int> indices;
    for (const auto& part : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        indices.push_back(part.toInt());
    return scrivlet::Position{scrivlet::Path(indices), match.captured(2).toInt()};
}
} // namespace

Json textBlock(const char* type, const QString& text, Json data, std::vector<Json> children)
{
    // Replaces a "delta" that the caller may have put into data.
    data["delta"] = deltaOf(text);
    return withChildren(Json{{"type", type}, {"data", data}}, children);
}

Json para(const QString& text, std::vector<Json> children)
{
    return textBlock("paragraph", text, Json::object(), std::move(children));
}

Json heading(int level, const QString& text, Json data)
{
    data["level"] = level;
    return textBlock("heading", text, std::move(data));
}

Json runsBlock(const char* type, const std::vector<std::pair<QString, Json>>& runs, Json data)
{
    Json delta = Json::array();
    for (const auto& [text, attributes] : runs) {
        Json run{{"insert", text.toStdString()}};
        // A run with null attributes gets no "attributes" key at all.
        if (!attributes.is_null())
            run["attributes"] = attributes;
        delta.push_back(run);
    }
    data["delta"] = delta;
    return Json{{"type", type}, {"data", data}};
}

Json bareBlock(const char* type, Json data)
{
    Json block{{"type", type}};
    if (!data.empty())
        block["data"] = data;
    return block;
}

// The cells are given row by row, each as its list of child blocks: with two columns, index 2 is
// row 1, column 0. Cells past the end of the list are created without children, so a short list
// still gives a full grid.
Json tableBlock(int cols, int rows, const std::vector<std::vector<Json>>& cells, Json data)
{
    data["colsLen"] = cols;
    data["rowsLen"] = rows;
    std::vector<Json> children;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const std::size_t i = std::size_t(row * cols + col);
            children.push_back(
                withChildren(Json{{"type", "table/cell"},
                                  {"data", {{"rowPosition", row}, {"colPosition", col}}}},
                             i < cells.size() ? cells[i] : std::vector<Json>{}));
        }
    }
    return withChildren(Json{{"type", "table"}, {"data", data}}, children);
}

Json page(const std::vector<Json>& blocks)
{
    return Json{{"document", withChildren(Json{{"type", "page"}}, blocks)}};
}

// A single position gives a collapsed selection. A start that cannot be read gives nullopt, while
// an unreadable end falls back to the start.
std::optional<scrivlet::Selection> selectionFrom(const QString& text)
{
    const auto parts = text.split(QLatin1Char('-'));
    const auto start = positionFrom(parts.front());
    if (!start)
        return std::nullopt;
    const auto end = parts.size() > 1 ? positionFrom(parts.back()) : start;
    return scrivlet::Selection{*start, end.value_or(*start)};
}

// The hooks are read while the editor is being built, so they must exist before it. Without the
// standard commands only the custom ones are active; the character shortcuts are set either way.
NoteEditor::NoteEditor(const Json& document, bool withStandardCommands)
    : editor(QByteArray::fromStdString(document.dump()),
             withStandardCommands ? noteEditorCommandShortcutEvents(hooks)
                                  : _customCommandShortcutEvents(hooks))
{
    editor.characterEvents = _customCharacterShortcutEvents(hooks);
}

// A step beginning with "type " enters the rest as text, and any other step is pressed as a key.
// The answer is that of the last key, and typing after it clears it.
std::optional<scrivlet::KeyEventResult> NoteEditor::run(const QStringList& steps)
{
    std::optional<scrivlet::KeyEventResult> answer;
    for (const auto& step : steps) {
        if (step.startsWith(QStringLiteral("type "))) {
            editor.type(step.mid(5));
            answer.reset();
        } else {
            answer = editor.press(step);
        }
    }
    return answer;
}

nlohmann::json NoteEditor::document() const
{
    // Parsing into plain nlohmann::json sorts the object keys, so their order plays no part in
    // comparisons.
    return nlohmann::json::parse(editor.documentJson().dump());
}

MountedNoteEditor::MountedNoteEditor(const Json& document)
    : state(scrivlet::Document::fromJsonText(QByteArray::fromStdString(document.dump())))
{
    // The services and the digit keys are set up before the editor is created and its shortcuts
    // are handed over.
    scrivlet::installDesktopServices();
    scrivlet::extendKeyToCodeMappingWithDigits();
    scrivlet::ScrivletEditor::Options options;
    options.blockComponentBuilders = scrivlet::standardBlockComponentBuilderMap();
    options.commandShortcutEvents = noteEditorCommandShortcutEvents(hooks);
    options.characterShortcutEvents = _customCharacterShortcutEvents(hooks);
    editor = std::make_unique<scrivlet::ScrivletEditor>(state, std::move(options));
    editor->resize(800, 600);
    editor->show();
    editor->setFocus();
    flush();
}

// The editor holds the state and the hooks' lists: it goes before them.
MountedNoteEditor::~MountedNoteEditor() = default;

void MountedNoteEditor::select(const char* selection)
{
    state.updateSelectionWithReason(selectionFrom(QString::fromUtf8(selection)),
                                    scrivlet::SelectionUpdateReason::uiEvent);
    flush();
}

// Does not lay out afterwards, unlike select(); a test that depends on the new layout calls
// flush() itself.
void MountedNoteEditor::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(editor.get(), key, modifiers);
}

void MountedNoteEditor::flush()
{
    editor->flushLayout();
}

nlohmann::json MountedNoteEditor::document() const
{
    return nlohmann::json::parse(state.document().toJson().dump());
}

void runCases(const std::vector<EditorCase>& cases, bool withStandardCommands)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so nothing carries over from the one before.
        NoteEditor note(c.before, withStandardCommands);
        note.editor.setSelection(selectionFrom(QString::fromUtf8(c.selection)));
        const auto answer = note.run(c.steps);
        EXPECT_EQ(note.document(), nlohmann::json::parse(c.after.dump()));
        EXPECT_EQ(note.editor.selectionText().toStdString(), c.selectionAfter);
        // A case without an expected answer leaves it unchecked. Where one is given, the last step
        // has to be a key, since typing leaves no answer.
        if (c.answer) {
            EXPECT_EQ(answer, c.answer);
        }
    }
}

} // namespace varnel::test
