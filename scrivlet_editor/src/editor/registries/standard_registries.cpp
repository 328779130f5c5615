/*
 * Supplies the built-in configuration: settings for each standard block type, and the command and
 * character shortcut lists that ScrivletEditor falls back on. Each list is a function-local
 * static, built on the first call and shared by later ones. The two shortcut lists come back as
 * mutable references, so a change to them lasts; an editor copies them when it is constructed, so
 * one that already exists does not see later changes. Order within the shortcut lists matters, as
 * earlier entries are tried first.
 */
#include "editor/registries/standard_registries.h"

#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/character/block_type_shortcuts.h"
#include "extensions/character/inline_markdown.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/caret_movement.h"
#include "extensions/command/deletion_commands.h"
#include "extensions/command/format_commands.h"
#include "extensions/table/table_commands.h"
#include "l10n/scrivlet_editor_localizations.h"
#include "scrivlet/core/node.h"

namespace scrivlet {

namespace {

// Wraps a localization getter in a function that looks up the current localizations on each call.
// The static table below therefore stores no translated text, and a placeholder follows a later
// change of language.
std::function<QString(const Node&)> fixedText(QString (ScrivletEditorLocalizations::*text)() const)
{
    return [text](const Node&) { return (ScrivletEditorL10n::current().*text)(); };
}

} // namespace

const std::vector<StandardBlockEntry>& standardBlockEntries()
{
    using L = ScrivletEditorLocalizations;
    // An entry with empty braces keeps the configuration's defaults; the others override only the
    // fields they name.
    static const std::vector<StandardBlockEntry> entries{
        {QString(BlockTypes::page), {}},
        {QString(BlockTypes::paragraph), {.placeholderText = fixedText(&L::slashPlaceHolder)}},
        {QString(BlockTypes::todoList),
         {.placeholderText = fixedText(&L::toDoPlaceholder), .toggleChildrenWithShift = true}},
        {QString(BlockTypes::bulletedList),
         {.placeholderText = fixedText(&L::listItemPlaceholder)}},
        {QString(BlockTypes::numberedList),
         {.placeholderText = fixedText(&L::listItemPlaceholder)}},
        {QString(BlockTypes::quote), {.placeholderText = fixedText(&L::quote)}},
        {QString(BlockTypes::heading),
         {.placeholderText =
              [](const Node& node) {
                  // A level stored as a string is shown as it stands, so "2" gives "Heading 2";
                  // for other values, or none, headingLevel supplies the number.
                  const Json& level = node.attributesRef().value("level");
                  // A heading without a level is a level-1 heading.
                  return QStringLiteral("Heading ") +
                         (level.is_string() ? QString::fromStdString(level.get<std::string>())
                                            : QString::number(headingLevel(node)));
              }}},
        {QString(BlockTypes::image), {.showImageMenu = false}},
        {QString(BlockTypes::divider), {.paddingTop = 8, .paddingBottom = 8, .lineHeight = 10}},
        {QString(BlockTypes::table), {}},
        {QString(BlockTypes::tableCell), {}},
    };
    return entries;
}

std::vector<CommandShortcutEvent>& standardCommandShortcutEvents()
{
    // The lambda runs once, on the first call. Later calls return the same vector, including any
    // changes callers have made to it.
    static std::vector<CommandShortcutEvent> list = [] {
        std::vector<CommandShortcutEvent> events{undoCommand(), redoCommand(),
                                                 convertToParagraphCommand()};
        const auto append = [&events](const std::vector<CommandShortcutEvent>& group) {
            events.insert(events.end(), group.begin(), group.end());
        };
        // Placed ahead of the deletion, arrow and indent commands, so that for a key they share
        // the table command is tried first.
        append(tableCommands());
        append({backspaceCommand(), deleteLeftWordCommand(), deleteLeftSentenceCommand(),
                deleteCommand(), deleteRightWordCommand()});
        append(arrowLeftKeys());
        append(arrowRightKeys());
        append(arrowUpKeys());
        append(arrowDownKeys());
        append({homeCommand(), endCommand()});
        append({toggleTodoListCommand()});
        append(toggleMarkdownCommands());
        append(toggleHeadingCommands());
        append({toggleHighlightCommand(), showLinkMenuCommand(), openInlineLinkCommand(),
                openLinksCommand(), indentCommand(), outdentCommand()});
        append({exitEditingCommand(), pageUpCommand(), pageDownCommand(), selectAllCommand()});
        append({copyCommand()});
        append(pasteCommands());
        append({cutCommand()});
        return events;
    }();
    return list;
}

std::vector<CharacterShortcutEvent>& standardCharacterShortcutEvents()
{
    static std::vector<CharacterShortcutEvent> list = [] {
        // The newline events for lists and headings stand before the plain insertNewLine, so they
        // are offered a line break before the general case can take it.
        std::vector<CharacterShortcutEvent> events{
            insertNewLineAfterBulletedList(),
            insertNewLineAfterTodoList(),
            insertNewLineAfterNumberedList(),
            insertNewLineAfterHeading(),
            insertNewLine(),
            formatAsteriskToBulletedList(),
            formatMinusToBulletedList(),
            formatNumberToNumberedList(),
            formatDoubleQuoteToQuote(),
            formatSignToHeading(),
            formatEmptyBracketsToUncheckedBox(),
            formatHyphenEmptyBracketsToUncheckedBox(),
            formatFilledBracketsToCheckedBox(),
            formatHyphenFilledBracketsToCheckedBox(),
            slashCommand(),
            convertMinusesToDivider(),
            convertStarsToDivider(),
            convertUnderscoreToDivider(),
        };
        // Inline markdown follows the events that change the block type, so a character both react
        // to is offered to the block form first.
        const auto& markdown = markdownSyntaxShortcutEvents();
        events.insert(events.end(), markdown.begin(), markdown.end());
        events.push_back(formatGreaterEqual());
        return events;
    }();
    return list;
}

} // namespace scrivlet
