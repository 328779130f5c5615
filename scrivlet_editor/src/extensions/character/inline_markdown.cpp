/*
 * Formats text inside a block as its closing markdown character is typed, and handles the em dash,
 * arrow, link, new-line and slash triggers. The handlers run before the typed character is in the
 * document, so they examine the text up to the caret and reason as if the character stood there.
 * Where the text does not fit they answer false and the character stays available to others. The
 * wrapping handlers work in three transactions, which insert the typed mark, remove the marks and
 * set the style; the offsets of each step count in the text the step before has left.
 */
#include "extensions/character/inline_markdown.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/command/selection_transform.h"
#include "extensions/command/text_transforms.h"
#include "extensions/keyboard/hardware_keyboard.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/slash/selection_menu_item.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "infra/pure/timer_source.h"

#include <QRegularExpression>

namespace scrivlet {

namespace {

void logInput(const QString& message)
{
    ScrivletEditorLog::input().debug(message);
}

std::string singleStyleKey(FormatStyleByWrappingWithSingleChar style)
{
    switch (style) {
    case FormatStyleByWrappingWithSingleChar::code:
        return "code";
    case FormatStyleByWrappingWithSingleChar::italic:
        return "italic";
    case FormatStyleByWrappingWithSingleChar::strikethrough:
        return "strikethrough";
    }
    // Reached only by a value outside the enumerators; it keeps a defined result on that path.
    return "code";
}

std::string doubleStyleKey(DoubleCharacterFormatStyle style)
{
    return style == DoubleCharacterFormatStyle::bold ? "bold" : "strikethrough";
}

// Missing attributes, a missing key and a value that is not a boolean all count as not set.
bool isTrue(const std::optional<Attributes>& attributes, const std::string& key)
{
    if (!attributes)
        return false;
    const Json& value = attributes->value(key);
    return value.is_boolean() && value.get<bool>();
}

// Every insert of the slice carries `key` true (an empty slice counts as all set).
bool allInsertsHave(const Delta& delta, const std::string& key)
{
    for (const auto& op : delta) {
        if (const auto* insert = std::get_if<TextInsert>(&op)) {
            if (!isTrue(insert->attributes, key))
                return false;
        }
    }
    return true;
}

// The end of the last inline-code run, or 0.
int endOfLastCodeRun(const Delta& delta)
{
    // `total` is the offset after the current run and `bound` keeps the last such offset that
    // closed a code run. For plain "ab", code "cd" and plain "ef" the offsets are 2, 4 and 6, and
    // the result is 4.
    int total = 0;
    int bound = 0;
    for (const auto& op : delta) {
        total += int(textOperationLength(op));
        if (isTrue(textOperationAttributes(op), "code"))
            bound = total;
    }
    return bound;
}

CharacterShortcutEvent makeEvent(const char* key, const QString& character,
                                 CharacterShortcutEventHandler handler)
{
    return CharacterShortcutEvent(QString::fromUtf8(key), character, std::move(handler));
}

bool slashMenuSupported(const Node& node)
{
    static const QStringList types{
        QString(BlockTypes::paragraph),    QString(BlockTypes::heading),
        QString(BlockTypes::todoList),     QString(BlockTypes::bulletedList),
        QString(BlockTypes::numberedList), QString(BlockTypes::quote)};
    const Node* current = &node;
    // Checks the block and its ancestors, stopping at the root, which has no parent and is not
    // tested. A paragraph nested in a block of an unlisted type is therefore refused.
    while (current && current->parent()) {
        if (!types.contains(current->type()))
            return false;
        current = current->parent();
    }
    return true;
}

// Types the slash itself and then tries to open the menu next to it. Once the slash is inserted
// the answer is true whether or not a menu appears, since a false would let the character be
// entered a second time.
bool slashCommandHandler(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return false;
    if (!selection->isCollapsed()) {
        deleteSelection(editorState, *selection);
        const auto after = editorState.selection();
        // Without a single caret after the deletion no slash is inserted, but the character still
        // counts as taken because the deletion has already been carried out.
        if (!after || !after->isCollapsed())
            return true;
    }
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    if (!node || !slashMenuSupported(*node))
        return false;
    // Held until after the next frame, or lowered when that frame never comes (the editor went).
    auto hold = std::make_shared<KeepEditorFocusHold>();
    // The deletion above may have moved the caret; the slash goes where the selection started.
    insertTextAtPosition(editorState, QStringLiteral("/"), selection->normalized().start);
    EditorServices* services = editorServicesOf(editorState);
    // The menu needs the editor's services, a view of this block and a registered factory, and the
    // factory may still return nothing. In each of these cases the slash simply remains as text.
    if (services && services->hasView(*node) && selectionMenuFactory()) {
        if (auto menu =
                selectionMenuFactory()(editorState, node, standardSelectionMenuItems(), true))
            menu->show();
    }
    editorState.scheduleAfterNextFrame([hold] { hold->release(); });
    return true;
}

} // namespace

// Looks backwards from the caret for the opening mark that the typed character would close. For "a
// *bc" with the caret at 5 and "*" typed, it returns index 2. The result also keeps the delta as
// it was before any change, which the caller needs to judge the old style.
std::pair<bool, std::optional<CheckSingleFormatFormatResult>>
checkSingleCharacterFormatShouldBeApplied(const QString& character, EditorState& editorState,
                                          FormatStyleByWrappingWithSingleChar style,
                                          const Selection& selection)
{
    if (character.size() != 1) {
        logInput(QStringLiteral("character length is not 1"));
        return {false, std::nullopt};
    }
    const int caret = selection.end.offset;
    // A wrap needs at least an opening mark and one character before the caret, hence the minimum
    // of 2.
    if (!selection.isCollapsed() || caret < 2) {
        logInput(QStringLiteral("selection is not valid"));
        return {false, std::nullopt};
    }
    NodePtr node = editorState.getNodeAtPath(selection.end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return {false, std::nullopt};
    // For the other styles the search begins after the last inline-code run, so a mark inside code
    // is not taken as an opening one. Code itself searches from the start of the block.
    const int bound =
        style == FormatStyleByWrappingWithSingleChar::code ? 0 : endOfLastCodeRun(*delta);
    // A code run that reaches to the caret or past it leaves no text to search.
    if (bound >= caret)
        return {false, std::nullopt};
    const QString s = delta->toPlainText().mid(bound, caret - bound);
    const int i = int(s.lastIndexOf(character));
    // Refuses when no opening mark exists or only white space follows it, so "**" and "* *" are
    // not turned into empty styling.
    if (i == -1 || s.mid(i + 1).trimmed().isEmpty())
        return {false, std::nullopt};
    // An opening mark preceded by the same character belongs to a double mark. In "**bc" the first
    // closing "*" must stay plain text so that the second one can complete the pair as bold.
    if ((character == QStringLiteral("*") || character == QStringLiteral("_") ||
         character == QStringLiteral("~")) &&
        i >= 1 && s[i - 1] == character[0])
        return {false, std::nullopt};
    // The search ran on the part after `bound`, so the bound is added back to give an offset in
    // the whole block.
    return {true, CheckSingleFormatFormatResult{node, bound + i, node->path(), *delta}};
}

// Applies or clears a style on the text between two single marks. With "a *bc", p is 5 and s is 2;
// the steps go through "a *bc*" to "a bc", style the two characters from 2 and leave the caret at
// 4.
bool handleFormatByWrappingWithSingleCharacter(const QString& character, EditorState& editorState,
                                               FormatStyleByWrappingWithSingleChar style)
{
    const auto selection = editorState.selection();
    if (!selection)
        return false;
    const auto [applicable, found] =
        checkSingleCharacterFormatShouldBeApplied(character, editorState, style, *selection);
    if (!applicable || !found) {
        logInput(QStringLiteral("format single character failed"));
        return false;
    }
    const int p = selection->end.offset;
    const int s = found->index;
    const NodePtr& node = found->node;
    const Path path = found->path;

    Transaction insert = editorState.transaction();
    insert.insertText(node, p, character);
    insert.setAfterSelection(Selection::collapsed({path, p + 1}));
    editorState.apply(insert, {}, true);

    Transaction remove = editorState.transaction();
    remove.deleteText(node, s, 1);
    // The closing mark was inserted at p, but removing the opening one has moved everything after
    // it left by one, so it is now at p - 1. Swapping these two lines would need different
    // offsets.
    remove.deleteText(node, p - 1, 1);
    editorState.apply(remove);

    const std::string key = singleStyleKey(style);
    // Judged on the delta from before the edits, where the wrapped text lies between s + 1 and p.
    // If all of it already has the style, wrapping it again takes the style away.
    const bool allSet = allInsertsHave(found->text.slice(s + 1, p), key);
    Transaction format = editorState.transaction();
    // With the opening mark gone the text starts at s, and its length is p - s - 1: here 5 - 2 - 1
    // = 2.
    format.formatText(node, s, p - s - 1, Attributes{{key, !allSet}});
    format.setAfterSelection(Selection::collapsed({path, p - 1}));
    editorState.apply(format);
    return true;
}

// Completes a double mark: the opening pair and the first closing character must already be in the
// text, and the typed character is the second closing one. For "**ab*" with the caret at 5, x is
// 0, y is 1 and z is 4.
bool handleFormatByWrappingWithDoubleCharacter(const QString& character, EditorState& editorState,
                                               DoubleCharacterFormatStyle style)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    const int p = selection->end.offset;
    // The shortest text that can be completed is "**a*", which puts the caret at 4.
    if (p <= 3)
        return false;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return false;
    const QString text = delta->toPlainText();
    // The character just before the caret must be the first closing mark; the size comparison
    // comes first so that the index is within the text.
    if (text.size() <= 3 || p > text.size() || text[p - 1] != character[0])
        return false;
    std::vector<int> indices;
    for (int i = 0; i < p; ++i) {
        if (text[i] == character[0])
            indices.push_back(i);
    }
    if (indices.size() < 3)
        return false;
    const int x = indices[indices.size() - 3];
    const int y = indices[indices.size() - 2];
    const int z = indices[indices.size() - 1];
    // Of the last three marks before the caret, the first two must be neighbours, forming the
    // opening pair, and the third must stand apart from them. "***" fails because nothing lies
    // between, and "*a*b*" because the first two are separate.
    if (y != x + 1 || z == y + 1)
        return false;
    const Path path = node->path();

    Transaction insert = editorState.transaction();
    // z is the place of the first closing mark, so inserting the same character there yields the
    // same text as adding it after: "**ab**".
    insert.insertText(node, z, character);
    insert.setAfterSelection(Selection::collapsed({path, p + 1}));
    editorState.apply(insert, {}, true);

    Transaction remove = editorState.transaction();
    // The closing pair goes first, so that x still points at the opening pair when that is
    // removed. In the other order z would have to be lowered by 2.
    remove.deleteText(node, z, 2);
    remove.deleteText(node, x, 2);
    editorState.apply(remove);

    const std::string key = doubleStyleKey(style);
    // In the old delta the wrapped text runs from x + 2 to p - 1, here 2 to 4. After the removals
    // it starts at x with length p - x - 3, here 2, and the caret goes to its end at p - 3.
    const bool allSet = allInsertsHave(delta->slice(x + 2, p - 1), key);
    Transaction format = editorState.transaction();
    format.formatText(node, x, p - x - 3, Attributes{{key, !allSet}});
    format.setAfterSelection(Selection::collapsed({path, p - 3}));
    editorState.apply(format);
    return true;
}

// Replaces the character before the caret when the typed one completes a pair, and the typed one
// itself is never inserted. An empty `prefixCharacter` means the pair consists of the typed
// character twice.
bool handleDoubleCharacterReplacement(const QString& character, EditorState& editorState,
                                      const QString& replacement, const QString& prefixCharacter)
{
    auto selection = editorState.selection();
    if (!selection)
        return false;
    if (!selection->isCollapsed()) {
        deleteSelection(editorState, *selection);
        // The deletion moves the caret, so the selection is read again; the old offsets may point
        // into removed text.
        selection = editorState.selection();
        if (!selection)
            return false;
    }
    const Position position = selection->end;
    NodePtr node = editorState.getNodeAtPath(position.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta || delta->isEmpty() || position.offset == 0)
        return false;
    const QString wanted = prefixCharacter.isEmpty() ? character : prefixCharacter;
    const QString text = delta->toPlainText();
    // With "a-", the caret at 2 and "-" typed, the character at 1 is the wanted one and is
    // replaced in place, giving "a" and an em dash.
    if (position.offset > text.size() || text.mid(position.offset - 1, 1) != wanted)
        return false;
    Transaction t = editorState.transaction();
    t.replaceText(node, position.offset - 1, 1, replacement);
    editorState.apply(t);
    return true;
}

bool handleFormatMarkdownLinkToLink(EditorState& editorState)
{
    const auto selection = editorState.selection();
    // Fewer than six characters before the caret are refused without reading the text.
    if (!selection || !selection->isCollapsed() || selection->end.offset < 6)
        return false;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return false;
    // The typed ")" is appended to a copy of the text so the pattern can see the finished
    // construct; the document does not hold it yet.
    const QString t = delta->toPlainText().left(selection->end.offset) + QLatin1Char(')');
    // The label may be empty but cannot contain "]", and the address ends at the first ")" after
    // it.
    static const QRegularExpression pattern(QStringLiteral(R"(\[([^\]]*)\]\((.*?)\))"));
    QRegularExpressionMatch last;
    for (auto it = pattern.globalMatch(t); it.hasNext();)
        last = it.next();
    // Only a construct closed by the typed ")" becomes a link; an earlier complete one is left.
    if (!last.hasMatch() || last.capturedEnd() != t.size())
        return false;
    const int start = int(last.capturedStart());
    Transaction tr = editorState.transaction();
    // One less than the match is deleted because its final ")" exists only in the copy. For "see
    // [ab](cd" the match covers 4 to 12, so 7 characters go, and "ab" is inserted at 4 with "cd"
    // as its href.
    tr.deleteText(node, start, int(last.capturedEnd()) - start - 1);
    tr.insertText(node, start, last.captured(1),
                  Attributes{{"href", last.captured(2).toStdString()}}, false);
    editorState.apply(tr);
    return true;
}

// Variadic, so the commas between key, character and handler, and any inside the lambda, reach
// makeEvent unchanged.
#define SCRIVLET_EVENT(name, ...)                                                                  \
    const CharacterShortcutEvent& name()                                                           \
    {                                                                                              \
        static const CharacterShortcutEvent event = makeEvent(__VA_ARGS__);                        \
        return event;                                                                              \
    }

SCRIVLET_EVENT(formatBackquoteToCode, "format the text surrounded by single backquote to code",
               QStringLiteral("`"), [](EditorState& s) {
                   return handleFormatByWrappingWithSingleCharacter(
                       QStringLiteral("`"), s, FormatStyleByWrappingWithSingleChar::code);
               })
SCRIVLET_EVENT(formatUnderscoreToItalic,
               "format the text surrounded by single underscore to italic", QStringLiteral("_"),
               [](EditorState& s) {
                   return handleFormatByWrappingWithSingleCharacter(
                       QStringLiteral("_"), s, FormatStyleByWrappingWithSingleChar::italic);
               })
SCRIVLET_EVENT(formatAsteriskToItalic, "format the text surrounded by single asterisk to italic",
               QStringLiteral("*"), [](EditorState& s) {
                   return handleFormatByWrappingWithSingleCharacter(
                       QStringLiteral("*"), s, FormatStyleByWrappingWithSingleChar::italic);
               })
SCRIVLET_EVENT(formatTildeToStrikethrough,
               "format the text surrounded by single tilde to strikethrough", QStringLiteral("~"),
               [](EditorState& s) {
                   return handleFormatByWrappingWithSingleCharacter(
                       QStringLiteral("~"), s, FormatStyleByWrappingWithSingleChar::strikethrough);
               })
SCRIVLET_EVENT(formatDoubleTilesToStrikethrough,
               "format the text surrounded by double tildes to strikethrough", QStringLiteral("~"),
               [](EditorState& s) {
                   return handleFormatByWrappingWithDoubleCharacter(
                       QStringLiteral("~"), s, DoubleCharacterFormatStyle::strikethrough);
               })
SCRIVLET_EVENT(formatDoubleAsterisksToBold,
               "format the text surrounded by double asterisks to bold", QStringLiteral("*"),
               [](EditorState& s) {
                   return handleFormatByWrappingWithDoubleCharacter(
                       QStringLiteral("*"), s, DoubleCharacterFormatStyle::bold);
               })
SCRIVLET_EVENT(formatDoubleUnderscoresToBold,
               "format the text surrounded by double underscores to bold", QStringLiteral("_"),
               [](EditorState& s) {
                   return handleFormatByWrappingWithDoubleCharacter(
                       QStringLiteral("_"), s, DoubleCharacterFormatStyle::bold);
               })
SCRIVLET_EVENT(formatDoubleHyphenEmDash, "format double hyphen into an em dash",
               QStringLiteral("-"), [](EditorState& s) {
                   // No prefix is passed, so the character before the caret must itself be a
                   // hyphen.
                   return handleDoubleCharacterReplacement(QStringLiteral("-"), s,
                                                           QString(QChar(0x2014)));
               })
SCRIVLET_EVENT(formatMarkdownLinkToLink,
               "format the text in square brackets followed by an address in parentheses to a link",
               QStringLiteral(")"),
               [](EditorState& s) { return handleFormatMarkdownLinkToLink(s); })
SCRIVLET_EVENT(formatGreaterEqual, "format = + > into \u21D2", QStringLiteral(">"),
               [](EditorState& s) {
                   // The prefix "=" makes this a pair of two different characters: an "=" before
                   // the caret is replaced when ">" is typed.
                   return handleDoubleCharacterReplacement(
                       QStringLiteral(">"), s, QString(QChar(0x21D2)), QStringLiteral("="));
               })
SCRIVLET_EVENT(insertNewLine, "insert a new line", QStringLiteral("\n"), [](EditorState& s) {
    // Enter with Shift held is declined here and left to other handling.
    if (isShiftHeld())
        return false;
    const auto selection = s.selection();
    if (!selection)
        return false;
    // The start in document order is where the text closes up after the deletion, so it remains
    // the right place for the new line even for a selection made backwards.
    const Selection normalized = selection->normalized();
    deleteSelection(s, normalized);
    insertNewLine(s, normalized.start);
    return true;
})
SCRIVLET_EVENT(slashCommand, "show the slash menu", QStringLiteral("/"), slashCommandHandler)

#undef SCRIVLET_EVENT

const std::vector<CharacterShortcutEvent>& markdownSyntaxShortcutEvents()
{
    // The single-mark events stand before the double ones that share their character. This works
    // because the single check refuses both closing marks of "**ab**": the first since its opening
    // mark is doubled, the second since nothing follows the last mark, so that one passes on to
    // the double handler.
    static const std::vector<CharacterShortcutEvent> events{formatBackquoteToCode(),
                                                            formatUnderscoreToItalic(),
                                                            formatAsteriskToItalic(),
                                                            formatTildeToStrikethrough(),
                                                            formatDoubleTilesToStrikethrough(),
                                                            formatDoubleAsterisksToBold(),
                                                            formatDoubleUnderscoresToBold(),
                                                            formatDoubleHyphenEmDash(),
                                                            formatMarkdownLinkToLink()};
    return events;
}

} // namespace scrivlet
