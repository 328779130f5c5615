#pragma once

#include "core/document.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/command_shortcut_event.h"
#include "fake_timer_source.h"
#include "headless_editor_services.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace scrivlet::test {

// The key commands that exist so far, in the order of the editor's standard list.
[[nodiscard]] std::vector<CommandShortcutEvent> harnessCommandShortcutEvents();

// An editor without widgets: an editor state on a manual clock, the command list and headless
// services (every block on screen), driven by key strings and read back as JSON.
class EditorHarness
{
public:
    explicit EditorHarness(Document document, std::vector<CommandShortcutEvent> commands =
                                                  harnessCommandShortcutEvents());
    // `documentJson` is the stored form {"document": {...}}.
    explicit EditorHarness(
        const QByteArray& documentJson,
        std::vector<CommandShortcutEvent> commands = harnessCommandShortcutEvents());
    ~EditorHarness();
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    // Presses one key binding text such as "ctrl+b" or "shift+tab", then lets `keyIntervalMs`
    // pass (so each press is its own undo step). Unknown key names fail the test.
    KeyEventResult press(const QString& keys);
    // Several presses in turn; the last result.
    KeyEventResult pressAll(const QStringList& keys);

    void setCaret(const Path& path, int offset);
    void select(const Path& startPath, int startOffset, const Path& endPath, int endOffset);
    void setSelection(std::optional<Selection> selection,
                      SelectionUpdateReason reason = SelectionUpdateReason::uiEvent);
    // Inserts `text` at the caret as typing would (pending style included).
    void type(const QString& text);

    [[nodiscard]] Json documentJson() const;
    // The stored JSON text of the document.
    [[nodiscard]] QByteArray documentJsonText() const;
    // The selection as JSON, or null.
    [[nodiscard]] Json selectionJson() const;
    // Compact form: "[0]:1" for a caret, "[0]:1-[1]:2" for a range, "none".
    [[nodiscard]] QString selectionText() const;
    // Top-level texts joined with "|", nested ones in brackets (see outline()).
    [[nodiscard]] QString outline() const;
    [[nodiscard]] NodePtr node(const Path& path) const;
    // The block's "delta" JSON.
    [[nodiscard]] Json deltaJson(const Path& path) const;

    [[nodiscard]] EditorState& state() { return *m_state; }
    [[nodiscard]] FakeTimerSource& timers() { return m_timers; }
    [[nodiscard]] HeadlessEditorServices& services() { return *m_services; }
    std::vector<CommandShortcutEvent> commands;
    int keyIntervalMs = 100;

private:
    FakeTimerSource m_timers;
    std::unique_ptr<EditorState> m_state;
    std::unique_ptr<HeadlessEditorServices> m_services;
};

} // namespace scrivlet::test
