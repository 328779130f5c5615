/*
 * Builds the lists of key commands and typed-character events for a note's editor, with the note's
 * own events ahead of the editor's standard ones. Events that need the panel, such as popups and
 * pickers, call back into the hooks object given by the caller; the others come ready-made from
 * the neighbouring shortcut sources. The lists hold references to the hooks, which must therefore
 * outlive every copy of the events.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"

#include "editor/registries/standard_registries.h"
#include "extensions/character/inline_markdown.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_format_shortcut_events.h"
#include "features/notes/presentation/widgets/editor/shortcuts/enter_shortcut_events.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_character_events.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/shortcuts/rich_clipboard_shortcut_events.h"

#include <algorithm>

namespace varnel {

using scrivlet::CharacterShortcutEvent;
using scrivlet::CommandShortcutEvent;
using scrivlet::EditorState;

namespace {

// Wraps a panel command as an ordinary shortcut event. The command is captured by value and the
// hooks by reference, and the panel's answer is passed on unchanged, so a command it ignores is
// reported as ignored.
CommandShortcutEvent panelEvent(NoteEditorPanelHooks& hooks, const QString& name,
                                const QString& keys, NoteEditorPanelCommand command)
{
    return CommandShortcutEvent(name, keys, [&hooks, command](EditorState& editorState) {
        return hooks.runPanelCommand(command, editorState);
    });
}

} // namespace

// Holds just the note's own commands; noteEditorCommandShortcutEvents adds the standard ones after
// them. A comma in the key text separates alternatives, so "ctrl+f,meta+f" covers both modifiers.
std::vector<CommandShortcutEvent> _customCommandShortcutEvents(NoteEditorPanelHooks& hooks)
{
    using Command = NoteEditorPanelCommand;
    return {
        panelEvent(hooks, QStringLiteral("Find in document"), QStringLiteral("ctrl+f,meta+f"),
                   Command::find),
        panelEvent(hooks, QStringLiteral("Arrow Right Skip Link"), QStringLiteral("arrow right"),
                   Command::skipLinkRight),
        panelEvent(hooks, QStringLiteral("Arrow Left Skip Link"), QStringLiteral("arrow left"),
                   Command::skipLinkLeft),
        panelEvent(hooks, QStringLiteral("Arrow Down in Table Cell"), QStringLiteral("arrow down"),
                   Command::tableCellArrowDown),
        panelEvent(hooks, QStringLiteral("Arrow Up in Table Cell"), QStringLiteral("arrow up"),
                   Command::tableCellArrowUp),
        metaShiftEnterShortcutEvent(),
        enterShortcutEvent(),
        shiftEnterShortcutEvent(),
        backspaceShortcutEvent(),
        deleteShortcutEvent(),
        copyWithLinksShortcutEvent(),
        cutWithLinksShortcutEvent(),
        pasteShortcutEvent(
            [&hooks](QString noteId) { return hooks._handleNoteLinkPaste(std::move(noteId)); },
            [&hooks](QByteArray imageBytes) {
                // The task is returned, not dropped, so the paste event receives it and can wait
                // for the image to be handled.
                return hooks._handleImagePaste(std::move(imageBytes));
            },
            [&hooks](QString format, std::optional<QString> html, QString plainText) {
                // This callback returns no task: the panel shows the chip and there is nothing to
                // await.
                hooks._showPasteFormatChip(std::move(format), std::move(html),
                                           std::move(plainText));
            }),
        toggleH1ShortcutEvent(),
        toggleH2ShortcutEvent(),
        toggleH3ShortcutEvent(),
        toggleBulletListShortcutEvent(),
        toggleNumberedListShortcutEvent(),
        toggleTodoListShortcutEvent(),
        toggleQuoteShortcutEvent(),
        toggleCodeBlockShortcutEvent(),
        toParagraphShortcutEvent(),
        clearFormattingShortcutEvent(),
        strikethroughShortcutEvent(),
        cycleAlignmentShortcutEvent(),
        panelEvent(hooks, QStringLiteral("Insert Table"), QStringLiteral("ctrl+t,meta+t"),
                   Command::insertTable),
        panelEvent(hooks, QStringLiteral("Insert Note Link"), QStringLiteral("ctrl+l,meta+l"),
                   Command::insertNoteLink),
        panelEvent(hooks, QStringLiteral("Text Color picker"), QStringLiteral("ctrl+8,meta+8"),
                   Command::textColorPicker),
        panelEvent(hooks, QStringLiteral("Highlight color picker"), QStringLiteral("ctrl+9,meta+9"),
                   Command::highlightColorPicker),
        panelEvent(hooks, QStringLiteral("Insert URL link"), QStringLiteral("ctrl+k,meta+k"),
                   Command::insertUrlLink),
    };
}

// Puts the newline event first, then the note's Markdown triggers, the space trigger and last the
// standard events that have no replacement here. The order matters because the note's triggers are
// meant to be tried ahead of the standard ones.
std::vector<CharacterShortcutEvent> _customCharacterShortcutEvents(NoteEditorPanelHooks& hooks)
{
    std::vector<CharacterShortcutEvent> events{newlineCharacterShortcutEvent()};
    const auto own = customCharacterShortcutEvents([&hooks] { hooks._showSlashMenu(); });
    events.insert(events.end(), own.begin(), own.end());
    // The handler's bool is the panel's own answer, true when it took the space. The Markdown
    // triggers that also react to a space stand earlier in the list.
    events.emplace_back(
        QStringLiteral("Note/URL Link / Emoji (space trigger)"), QStringLiteral(" "),
        [&hooks](EditorState& editorState) { return hooks.handleSpaceTrigger(editorState); });
    // The note has its own versions of these three: the guarded backquote rule, the newline event
    // and the tilde that underlines instead of striking through. Left in, the standard ones would
    // still be in the list behind them, and a tilde could strike text through.
    const CharacterShortcutEvent replaced[] = {scrivlet::formatBackquoteToCode(),
                                               scrivlet::insertNewLine(),
                                               scrivlet::formatTildeToStrikethrough()};
    for (const auto& event : scrivlet::standardCharacterShortcutEvents()) {
        // The standard slash event is recognised by its character, the other three by comparing
        // events. A new replacement must be added to the array above, or both versions end up in
        // the list.
        if (event.character() == u"/" || std::ranges::find(replaced, event) != std::end(replaced))
            continue;
        events.push_back(event);
    }
    return events;
}

// Unlike the character events, no standard command is filtered out; the note's commands take
// precedence by position alone. Appending them after the standard list would let a standard
// command on the same key come first.
std::vector<CommandShortcutEvent> noteEditorCommandShortcutEvents(NoteEditorPanelHooks& hooks)
{
    auto events = _customCommandShortcutEvents(hooks);
    const auto& standard = scrivlet::standardCommandShortcutEvents();
    events.insert(events.end(), standard.begin(), standard.end());
    return events;
}

} // namespace varnel
