/*
 * Reacts to single typed characters that complete a Markdown-like pattern in a text block. A space
 * can turn the block into code, a quote, a to-do item or a table, a tilde toggles underline, a
 * backquote is screened before the library's inline code rule sees it, and a slash calls the menu
 * callback. The handlers that read the caret themselves do so through caretInTextBlock and return
 * false before changing anything when the pattern does not fit. customCharacterShortcutEvents
 * gathers the events into the list an editor takes.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_character_events.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/character/inline_markdown.h"
#include "extensions/command/block_structure_commands.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/table/table_nodes.h"
#include "infra/pure/attributes_delta.h"

namespace varnel {

using scrivlet::Attributes;
using scrivlet::CharacterShortcutEvent;
using scrivlet::Delta;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using scrivlet::Selection;
using scrivlet::Transaction;

namespace {

// The caret's text block and offset, when the selection is a caret in one.
struct Caret {
    NodePtr block;
    // The text as it was when the caret was checked; handlers work out their offsets from it
    // before they edit.
    Delta text;
    int offset = 0;
};

std::optional<Caret> caretInTextBlock(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    NodePtr block = editorState.getNodeAtPath(selection->end.path);
    const auto delta = block ? block->delta() : std::nullopt;
    // Offsets outside the text are turned down here, so callers can slice at `offset` without
    // checking. The end of the text is a valid place.
    if (!delta || selection->end.offset < 0 || selection->end.offset > delta->length())
        return std::nullopt;
    return Caret{std::move(block), *delta, selection->end.offset};
}

// The replacement block made by a "<marker> " trigger, followed by the old block's children: a
// code block cannot hold them, and the quote and to-do item have always let them follow.
NodeList followedByChildren(NodePtr replacement, const Node& block)
{
    NodeList nodes{std::move(replacement)};
    nodes.insert(nodes.end(), block.children().begin(), block.children().end());
    return nodes;
}

// A space after exactly `marker` at the start of a block not yet of `type` turns it into a
// `type` block holding the rest of its text.
bool formatMarkerToBlock(EditorState& editorState, const QString& marker, const QString& type,
                         const Attributes& extra = {})
{
    return scrivlet::formatMarkdownSymbol(
        editorState, [&type](const Node& node) { return node.type() != type; },
        [&marker](const Node&, const QString& textBeforeCaret, const Selection&) {
            // Compares all the text before the caret, so "a>" does not match ">". Text after the
            // caret is kept: "```ab" with the caret at 3 becomes a code block holding "ab".
            return textBeforeCaret == marker;
        },
        [&](const QString&, const NodePtr& block, const Delta& text) {
            Attributes attributes = extra;
            attributes.set("delta", text.slice(marker.size()).toJson());
            return followedByChildren(Node::create(type, attributes), *block);
        });
}

bool tripleBacktickToCodeBlock(EditorState& editorState)
{
    return formatMarkerToBlock(editorState, QStringLiteral("```"), QString(NoteBlockTypes::code));
}

bool greaterToQuote(EditorState& editorState)
{
    return formatMarkerToBlock(editorState, QStringLiteral(">"),
                               QString(scrivlet::BlockTypes::quote));
}

bool underscoreToTodo(EditorState& editorState)
{
    return formatMarkerToBlock(editorState, QStringLiteral("_"),
                               QString(scrivlet::BlockTypes::todoList),
                               Attributes{{"checked", false}});
}

bool guardedBackquote(EditorState& editorState)
{
    const auto caret = caretInTextBlock(editorState);
    // Keeps the inline code rule away from a third backquote at the start of a block, so that
    // "```" can be typed and the following space can make a code block.
    if (caret && caret->offset == 2 && caret->text.slice(0, 2).toPlainText() == u"``")
        return false;
    return scrivlet::formatBackquoteToCode().execute(editorState);
}

// Makes a table with one column for each "=" before the caret. It works only in a paragraph
// outside tables, so a table is never put into a cell this way.
bool equalsToTable(EditorState& editorState)
{
    const auto caret = caretInTextBlock(editorState);
    if (!caret || caret->block->type() != scrivlet::BlockTypes::paragraph ||
        tableCellOf(caret->block))
        return false;
    const QString before = caret->text.slice(0, caret->offset).toPlainText();
    // Two or more "=" and nothing else: "a==" and a single "=" stay plain text.
    if (before.size() < 2 || before.count(QLatin1Char('=')) != before.size())
        return false;
    const NodePtr& block = caret->block;
    NodeList nodes{newTableNode(int(before.size()), 1)};
    // What followed the caret, and the nested blocks, go on below the table.
    const Delta tail = caret->text.slice(caret->offset);
    if (!tail.isEmpty() || !block->children().empty())
        nodes.push_back(block->copyWith(QString(scrivlet::BlockTypes::paragraph),
                                        Attributes{{"delta", tail.toJson()}}));
    Transaction transaction = editorState.transaction();
    replaceBlock(transaction, block, nodes);
    // The table takes over the block's path, so for a block at {4} the caret goes to {4, 0, 0},
    // the first block of the first cell.
    transaction.setAfterSelection(Selection::collapsed({block->path().child(0).child(0), 0}));
    editorState.apply(transaction);
    return true;
}

// Toggles underline on the text between an earlier tilde and the one being typed. For "a~bc" with
// the caret at 4, k is 4 and i is 1; the steps below end with "abc", "bc" toggled and the caret at
// 3.
bool tildeToUnderline(EditorState& editorState)
{
    const auto caret = caretInTextBlock(editorState);
    if (!caret || caret->offset < 2)
        return false;
    const int k = caret->offset;
    const QString before = caret->text.slice(0, k).toPlainText();
    const int i = int(before.lastIndexOf(QLatin1Char('~')));
    // A doubled "~~" is not an opening mark for underline, so it is left alone.
    if (i < 0 || (i > 0 && before[i - 1] == QLatin1Char('~')))
        return false;
    if (before.mid(i + 1).trimmed().isEmpty())
        return false;
    const NodePtr& block = caret->block;
    // Underline is taken away only when the whole stretch already has it; a partly underlined one
    // becomes underlined throughout.
    const bool allUnderlined =
        scrivlet::everyAttributes(caret->text.slice(i + 1, k), [](const Attributes& attributes) {
            const Json& value = attributes.value("underline");
            return value.is_boolean() && value.get<bool>();
        });

    // The typed tilde is its own undo step, so that one undo brings both tildes back.
    Transaction typed = editorState.transaction();
    typed.insertText(block, k, QStringLiteral("~"));
    editorState.apply(typed, {}, true);

    // Deleting the opening tilde moves the typed one from k to k - 1, hence the second offset. The
    // other order would need k instead.
    Transaction unwrap = editorState.transaction();
    unwrap.deleteText(block, i, 1);
    unwrap.deleteText(block, k - 1, 1);
    editorState.apply(unwrap);

    Transaction format = editorState.transaction();
    // With both tildes gone the enclosed text starts at i and has k - i - 1 characters, 2 in the
    // example above.
    format.formatText(block, i, k - i - 1, Attributes{{"underline", !allUnderlined}});
    format.setAfterSelection(Selection::collapsed({block->path(), k - 1}));
    editorState.apply(format);
    return true;
}

} // namespace

const CharacterShortcutEvent& formatTripleBacktickToCodeBlock()
{
    static const CharacterShortcutEvent event(
        QStringLiteral("format triple backtick to code block"), QStringLiteral(" "),
        &tripleBacktickToCodeBlock);
    return event;
}

const CharacterShortcutEvent& guardedFormatBackquoteToCode()
{
    static const CharacterShortcutEvent event(QStringLiteral("guarded format backquote to code"),
                                              QStringLiteral("`"), &guardedBackquote);
    return event;
}

const CharacterShortcutEvent& formatTildeToUnderline()
{
    static const CharacterShortcutEvent event(
        QStringLiteral("format the text surrounded by single tilde to underline"),
        QStringLiteral("~"), &tildeToUnderline);
    return event;
}

const CharacterShortcutEvent& formatGreaterToQuote()
{
    static const CharacterShortcutEvent event(QStringLiteral("format greater to quote"),
                                              QStringLiteral(" "), &greaterToQuote);
    return event;
}

const CharacterShortcutEvent& formatUnderscoreToTodo()
{
    static const CharacterShortcutEvent event(QStringLiteral("format underscore to todo list"),
                                              QStringLiteral(" "), &underscoreToTodo);
    return event;
}

const CharacterShortcutEvent& formatEqualsToTable()
{
    static const CharacterShortcutEvent event(QStringLiteral("format equals to table"),
                                              QStringLiteral(" "), &equalsToTable);
    return event;
}

std::vector<CharacterShortcutEvent>
customCharacterShortcutEvents(std::function<void()> slashCallback)
{
    // Built on each call, unlike the shared events, because it holds the callback handed in by the
    // caller.
    CharacterShortcutEvent slash(
        QStringLiteral("Slash Menu"), QStringLiteral("/"),
        [slashCallback = std::move(slashCallback)](EditorState& editorState) {
            // Only where the menu can act: at the start of a text block outside tables.
            const auto caret = caretInTextBlock(editorState);
            if (!caret || caret->offset != 0 || tableCellOf(caret->block))
                return false;
            Transaction transaction = editorState.transaction();
            transaction.insertText(caret->block, 0, QStringLiteral("/"));
            // The slash is in the document before the callback runs. An empty callback is skipped,
            // since calling an empty std::function throws, and the slash then simply stays as
            // text.
            editorState.apply(transaction);
            if (slashCallback)
                slashCallback();
            return true;
        });
    // The four events on a space look for different text before the caret ("```", ">", "_" and a
    // run of "="), so at most one can match and their order among themselves does not matter.
    return {formatTripleBacktickToCodeBlock(),
            guardedFormatBackquoteToCode(),
            formatTildeToUnderline(),
            formatGreaterToQuote(),
            formatUnderscoreToTodo(),
            formatEqualsToTable(),
            std::move(slash)};
}

} // namespace varnel
