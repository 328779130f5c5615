#include "editor_harness.h"

#include "document_fixture.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/deletion_commands.h"
#include "extensions/command/format_commands.h"
#include "extensions/keyboard/keybinding.h"

#include <gtest/gtest.h>

namespace scrivlet::test {

std::vector<CommandShortcutEvent> harnessCommandShortcutEvents()
{
    std::vector<CommandShortcutEvent> list{
        undoCommand(),      redoCommand(),           convertToParagraphCommand(),
        backspaceCommand(), deleteLeftWordCommand(), deleteLeftSentenceCommand(),
        deleteCommand(),    deleteRightWordCommand()};
    for (const auto& event : toggleMarkdownCommands())
        list.push_back(event);
    for (const auto* event :
         {&toggleHighlightCommand(), &showLinkMenuCommand(), &openInlineLinkCommand(),
          &openLinksCommand(), &indentCommand(), &outdentCommand()})
        list.push_back(*event);
    return list;
}

EditorHarness::EditorHarness(Document document, std::vector<CommandShortcutEvent> commandList)
    : commands(std::move(commandList))
{
    extendKeyToCodeMappingWithDigits(); // as start-up does
    m_state = std::make_unique<EditorState>(std::move(document), &m_timers);
    m_services = std::make_unique<HeadlessEditorServices>(*m_state);
    installEditorServices(*m_state, m_services.get());
}

EditorHarness::EditorHarness(const QByteArray& documentJson,
                             std::vector<CommandShortcutEvent> commandList)
    : EditorHarness(Document::fromJsonText(documentJson), std::move(commandList))
{}

EditorHarness::~EditorHarness()
{
    installEditorServices(*m_state, nullptr);
}

KeyEventResult EditorHarness::press(const QString& keys)
{
    const Keybinding binding = Keybinding::parse(keys);
    const auto code = binding.keyCode();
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
    if (*code < 0x80)
        event.character = QChar(char16_t(*code));
    const KeyEventResult result = dispatchCommandShortcutEvents(commands, event, *m_state);
    m_timers.advance(keyIntervalMs);
    return result;
}

KeyEventResult EditorHarness::pressAll(const QStringList& keys)
{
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
    m_timers.advance(0);
}

void EditorHarness::type(const QString& text)
{
    const auto selection = m_state->selection();
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr block = m_state->getNodeAtPath(selection->start.path);
    if (!block)
        return;
    Transaction t = m_state->transaction();
    const Attributes pending = m_state->toggledStyle();
    t.insertText(block, selection->start.offset, text, std::nullopt, true,
                 pending.isEmpty() ? std::nullopt : std::optional<Attributes>(pending));
    m_state->apply(t);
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
    return test::outline(m_state->document());
}

NodePtr EditorHarness::node(const Path& path) const
{
    return m_state->getNodeAtPath(path);
}

Json EditorHarness::deltaJson(const Path& path) const
{
    NodePtr n = node(path);
    return n ? n->attributesRef().value("delta") : Json(nullptr);
}

} // namespace scrivlet::test
