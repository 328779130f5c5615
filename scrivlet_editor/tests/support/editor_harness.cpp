/*
 * Drives an editor state without a mounted widget, on timers that the harness advances by hand.
 * Key presses are parsed into events and dispatched to the command list, while typed, deleted and
 * composed text is turned into the editing value a platform would report and handed to the text
 * input service. Both routes change the same state, which the read-back methods return as JSON or
 * short text. The constructor installs services and a clipboard backend that the destructor takes
 * out again.
 */
#include "editor_harness.h"

#include "document_fixture.h"
#include "editor/registries/standard_registries.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "extensions/keyboard/keybinding.h"
#include "infra/pure/debounce.h"

#include <gtest/gtest.h>

namespace scrivlet::test {

std::vector<CommandShortcutEvent> harnessCommandShortcutEvents()
{
    return standardCommandShortcutEvents();
}

namespace {
// Records what the service sends on the platform object instead of in itself, so the record
// outlasts the connection. The platform must outlive it.
class FakeConnection : public TextInputConnection
{
public:
    explicit FakeConnection(FakeTextInputPlatform& platform) : m_platform(platform) {}
    // Stays true even after close(), which only counts the call.
    bool isCurrent() const override { return true; }
    void setEditingState(const TextEditingValue& value) override
    {
        m_platform.sentStates.push_back(value);
    }
    void show() override {}
    void setEditableSizeAndTransform(const QSizeF&, const QPointF&) override {}
    void setCaretRect(const QRectF&) override {}
    void setComposingRect(const QRectF&) override {}
    void close() override { ++m_platform.closeCount; }

private:
    FakeTextInputPlatform& m_platform;
};
} // namespace

// Each call counts as an attachment and yields a new connection; both arguments are ignored.
std::unique_ptr<TextInputConnection> FakeTextInputPlatform::attach(NonDeltaTextInputService*,
                                                                   const TextInputConfiguration&)
{
    ++attachCount;
    return std::make_unique<FakeConnection>(*this);
}

EditorHarness::EditorHarness(Document document, std::vector<CommandShortcutEvent> commandList)
    : commands(std::move(commandList))
{
    extendKeyToCodeMappingWithDigits(); // as start-up does
    // The state comes first because the services and the input callbacks are built from it. It is
    // given the harness's own timers.
    m_state = std::make_unique<EditorState>(std::move(document), &m_timers);
    m_services = std::make_unique<HeadlessEditorServices>(*m_state);
    installEditorServices(*m_state, m_services.get());
    characterEvents = standardCharacterShortcutEvents();
    m_textInput = std::make_unique<NonDeltaTextInputService>(
        editorTextInputCallbacks(*m_state, &characterEvents, &interceptors), &m_platform);
    // The backend is set globally, not per state, so keep one harness alive at a time.
    ScrivletClipboard::setBackend(&m_clipboard);
}

EditorHarness::EditorHarness(const QByteArray& documentJson,
                             std::vector<CommandShortcutEvent> commandList)
    : EditorHarness(Document::fromJsonText(documentJson), std::move(commandList))
{}

// The backend and the services are members of this object. Both are unhooked here, while the
// members and the state still exist.
EditorHarness::~EditorHarness()
{
    ScrivletClipboard::setBackend(nullptr);
    installEditorServices(*m_state, nullptr);
}

KeyEventResult EditorHarness::press(const QString& keys)
{
    const Keybinding binding = Keybinding::parse(keys);
    const auto code = binding.keyCode();
    // An unknown key fails the test but does not stop it; nothing is dispatched and no time
    // passes.
    if (!code) {
        ADD_FAILURE() << "unknown key: " << keys.toStdString();
        return KeyEventResult::ignored;
    }
    ScrivletKeyEvent event;
    event.logicalKey = *code;
    event.isAltPressed = binding.isAltPressed;
    event.isControlPressed = binding.isControlPressed;
    event.isMetaPressed = binding.isMetaPressed;
    event.isShiftPressed = binding.isShiftPressed;
    // The key code is used as the character unchanged, whatever modifiers are held.
    if (*code < 0x80)
        event.character = QChar(char16_t(*code));
    // Only the commands see this event. A letter that no command handles is not inserted as text;
    // type() does that.
    const KeyEventResult result = dispatchCommandShortcutEvents(commands, event, *m_state);
    m_timers.advance(keyIntervalMs);
    return result;
}

KeyEventResult EditorHarness::pressAll(const QStringList& keys)
{
    // Only the last key's result is returned, and an empty list gives ignored.
    KeyEventResult result = KeyEventResult::ignored;
    for (const auto& key : keys)
        result = press(key);
    return result;
}

void EditorHarness::setCaret(const Path& path, int offset)
{
    setSelection(Selection::collapsed({path, offset}));
}

void EditorHarness::select(const Path& startPath, int startOffset, const Path& endPath,
                           int endOffset)
{
    setSelection(Selection{{startPath, startOffset}, {endPath, endOffset}});
}

void EditorHarness::setSelection(std::optional<Selection> selection, SelectionUpdateReason reason)
{
    m_state->updateSelectionWithReason(std::move(selection), reason);
    // Advancing by zero handles work that is already due without moving the time on.
    m_timers.advance(0);
}

void EditorHarness::attachInput()
{
    // With no editing value for the current selection, nothing is attached and the service keeps
    // what it had.
    if (const auto value = textEditingValueOfSelection(*m_state, m_textInput->composingTextRange()))
        m_textInput->attach(*value, TextInputConfiguration{});
}

void EditorHarness::sendPlatformValue(const TextEditingValue& value)
{
    m_textInput->updateEditingValue(value);
}

void EditorHarness::type(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One character at a time, as a keyboard types it: a surrogate pair goes whole.
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // For "a😀b", four units long, the loop sends three characters, starting at 0, 1 and 3.
        const QString character = text.mid(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
        // Attached anew for every character, because the one before may have changed the block or
        // moved the caret.
        attachInput();
        const auto current = m_textInput->currentTextEditingValue();
        // Without a value the rest of the text is dropped.
        if (!current)
            return;
        const int start = current->selection.start();
        const int end = current->selection.end();
        TextEditingValue next = *current;
        // Typing "x" over units 1 to 3 of "abcd" gives "axd" with the caret at 2.
        next.text.replace(start, end - start, character);
        next.selection = TextSelection::collapsed(start + int(character.size()));
        next.composing = TextRange::empty();
        sendPlatformValue(next);
        m_timers.advance(keyIntervalMs);
    }
}

void EditorHarness::backspace()
{
    attachInput();
    const auto current = m_textInput->currentTextEditingValue();
    if (!current)
        return;
    TextEditingValue next = *current;
    int start = current->selection.start();
    const int end = current->selection.end();
    // A caret is widened to the unit before it, so "abc" with the caret at 3 loses "c". At 0
    // nothing is removed and the same text is sent; a real selection is removed as it stands.
    if (start == end)
        start = std::max(0, start - 1);
    next.text.remove(start, end - start);
    next.selection = TextSelection::collapsed(start);
    next.composing = TextRange::empty();
    sendPlatformValue(next);
    m_timers.advance(keyIntervalMs);
}

void EditorHarness::compose(const QString& preedit, const QString& commit)
{
    attachInput();
    const auto initial = m_textInput->currentTextEditingValue();
    if (!initial)
        return;
    const int start = initial->selection.start();
    // The text without the selected part. Each step below starts from this copy, so a longer
    // preedit replaces the shorter one instead of adding to it.
    QString base = initial->text;
    base.remove(start, initial->selection.end() - start);
    for (int i = 1; i <= preedit.size(); ++i) {
        // With start 2 and the preedit "ni", the composing ranges sent are 2 to 3 and then 2 to 4.
        TextEditingValue next{base, TextSelection::collapsed(start + i), {start, start + i}};
        next.text.insert(start, preedit.left(i));
        sendPlatformValue(next);
    }
    // The empty composing range ends the composition, with the commit text in place of the
    // preedit. An empty preedit skips straight to this step.
    TextEditingValue done{base, TextSelection::collapsed(start + int(commit.size())),
                          TextRange::empty()};
    done.text.insert(start, commit);
    sendPlatformValue(done);
    m_timers.advance(keyIntervalMs);
}

void EditorHarness::paste(const QString& text)
{
    m_clipboard.text = text;
    // Goes through the key binding, so the harness's command list must contain a command for
    // ctrl+v.
    press(QStringLiteral("ctrl+v"));
}

void EditorHarness::pasteHtml(const QString& html)
{
    // Calls the paste function directly, without the clipboard or a key press.
    pasteHTML(*m_state, html);
    m_timers.advance(keyIntervalMs);
}

Json EditorHarness::documentJson() const
{
    return m_state->document().toJson();
}

QByteArray EditorHarness::documentJsonText() const
{
    return m_state->document().toJsonText();
}

Json EditorHarness::selectionJson() const
{
    const auto& selection = m_state->selection();
    return selection ? selection->toJson() : Json(nullptr);
}

QString EditorHarness::selectionText() const
{
    const auto& selection = m_state->selection();
    if (!selection)
        return QStringLiteral("none");
    const auto text = [](const Position& p) {
        QStringList indices;
        for (int i : p.path)
            indices << QString::number(i);
        return QLatin1Char('[') + indices.join(QLatin1Char(',')) + QStringLiteral("]:") +
               QString::number(p.offset);
    };
    if (selection->isCollapsed())
        return text(selection->start);
    return text(selection->start) + QLatin1Char('-') + text(selection->end);
}

QString EditorHarness::outline() const
{
    // Qualified because this method hides the free function of the same name.
    return test::outline(m_state->document());
}

NodePtr EditorHarness::node(const Path& path) const
{
    return m_state->getNodeAtPath(path);
}

Json EditorHarness::deltaJson(const Path& path) const
{
    NodePtr n = node(path);
    // A path with no node gives JSON null.
    return n ? n->attributesRef().value("delta") : Json(nullptr);
}

} // namespace scrivlet::test
