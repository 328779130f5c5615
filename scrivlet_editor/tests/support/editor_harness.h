#pragma once

#include "editor_state/editor_state.h"
#include "extensions/character/character_shortcut_event.h"
#include "extensions/input/text_input_service.h"
#include "extensions/keyboard/command_shortcut_event.h"
#include "fake_timer_source.h"
#include "headless_editor_services.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "scrivlet/core/document.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace scrivlet::test {

// The editor's standard key commands.
[[nodiscard]] std::vector<CommandShortcutEvent> harnessCommandShortcutEvents();

// The platform's text input as a recording stand-in: it keeps what the bridge sent.
class FakeTextInputPlatform : public TextInputPlatform
{
public:
    std::unique_ptr<TextInputConnection> attach(NonDeltaTextInputService* client,
                                                const TextInputConfiguration&) override;
    std::vector<TextEditingValue> sentStates;
    int attachCount = 0;
    int closeCount = 0;
};

// An in-memory clipboard.
class FakeClipboard : public ScrivletClipboard::Backend
{
public:
    std::optional<QString> readText() override { return text; }
    void writeText(const QString& value) override { text = value; }
    std::optional<QString> text;
};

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
    // Types `text` one character (a whole code point, never half a surrogate pair) at a time
    // through the text-input bridge, as the platform would report it ("\n" is Enter);
    // character triggers run first.
    void type(const QString& text);
    // Backspace as the platform's text input reports it (the character before the caret goes).
    void backspace();
    // An input method composes `preedit` character by character, then commits `commit` in its
    // place (an empty commit cancels the composition).
    void compose(const QString& preedit, const QString& commit);
    // Puts `text` on the clipboard and presses "ctrl+v".
    void paste(const QString& text);
    void pasteHtml(const QString& html);
    // The bridge's view of the selection, sent again as a selection change would.
    void attachInput();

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
    [[nodiscard]] NonDeltaTextInputService& textInput() { return *m_textInput; }
    [[nodiscard]] FakeTextInputPlatform& platform() { return m_platform; }
    [[nodiscard]] FakeClipboard& clipboard() { return m_clipboard; }
    std::vector<CommandShortcutEvent> commands;
    std::vector<CharacterShortcutEvent> characterEvents;
    std::vector<ScrivletKeyboardServiceInterceptor*> interceptors;
    int keyIntervalMs = 100;

private:
    FakeTimerSource m_timers;
    std::unique_ptr<EditorState> m_state;
    std::unique_ptr<HeadlessEditorServices> m_services;
    FakeTextInputPlatform m_platform;
    FakeClipboard m_clipboard;
    std::unique_ptr<NonDeltaTextInputService> m_textInput;

    // Sends `value` (platform form) as the platform's new editing value.
    void sendPlatformValue(const TextEditingValue& value);
};

} // namespace scrivlet::test
