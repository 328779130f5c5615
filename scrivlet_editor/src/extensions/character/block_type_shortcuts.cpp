/*
 * Turns a typed character or a key chord into a change of the blocks around the selection. For a
 * space after a markdown mark, formatMarkdownSymbol is given a test of the block, a test of the
 * text and a builder of the replacement blocks. The divider, to-do and heading-Enter handlers read
 * the selection themselves, refuse before touching the document when it does not fit, and
 * otherwise apply one transaction that also sets the caret or selection. The public accessors wrap
 * these helpers in events that are built on first use and then shared.
 */
#include "extensions/character/block_type_shortcuts.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/text_transforms.h"
#include "extensions/keyboard/hardware_keyboard.h"

#include <QRegularExpression>

namespace scrivlet {

namespace {

// The delta without its first `count` characters, formatting kept.
Delta withoutLeading(const Delta& delta, int count)
{
    // A change made of one removal: composing it cuts the front and leaves the later runs as they
    // are, so "[]ab" with a count of 2 becomes "ab" and a bold "b" stays bold.
    Delta remove;
    remove.remove(count);
    return delta.compose(remove);
}

// Serves as the block test of the list and quote triggers: a block that already has the target
// type is refused, so its mark stays ordinary text.
bool notOfType(const Node& node, const QString& type)
{
    return node.type() != type;
}

// Shared path of the bullet and to-do triggers. The text must equal the symbol exactly, so "a*"
// does not match "*". The callback `attributes` sees the delta with the symbol already cut off and
// decides what the new type stores.
bool formatSymbolToType(EditorState& state, const QString& symbol, const QString& type,
                        const std::function<Attributes(const Delta&)>& attributes)
{
    return formatMarkdownSymbol(
        state, [&type](const Node& node) { return notOfType(node, type); },
        [&symbol](const Node&, const QString& text, const Selection&) { return text == symbol; },
        [&](const QString&, const NodePtr& node, const Delta& delta) {
            // The cut is as long as the symbol: 1 for "*", 3 for "-[]". The result is a single
            // copy of the node, with nothing listed behind it, unlike in formatQuote and
            // formatHeading.
            return NodeList{
                node->copyWith(type, attributes(withoutLeading(delta, int(symbol.size()))))};
        });
}

bool formatSymbolToBulletedList(EditorState& state, const QString& symbol)
{
    return formatSymbolToType(state, symbol, BlockTypes::bulletedList, [](const Delta& rest) {
        return Attributes{{"delta", rest.toJson()}};
    });
}

bool formatSymbolToTodo(EditorState& state, const QString& symbol, bool checked)
{
    return formatSymbolToType(state, symbol, BlockTypes::todoList, [checked](const Delta& rest) {
        // "checked" is written as a real boolean because toggleTodoList counts any other kind of
        // value as unchecked.
        return Attributes{{"checked", checked}, {"delta", rest.toJson()}};
    });
}

// Lets a typed number start an item only where it continues the numbered run directly above. With
// two items above and the first numbered 3, the typed number must be 5; a 4 or a 6 stays text.
bool numberAccepted(const Node& node, const QString& digits)
{
    int k = 0;
    NodePtr first;
    // Walks up the siblings until one is not a numbered item. Afterwards `first` is the top of the
    // run and k is the number of items in it, the top one included, so start + k is the number due
    // here.
    for (NodePtr previous = node.previous();
         previous && previous->type() == BlockTypes::numberedList;
         previous = previous->previous()) {
        ++k;
        first = previous;
    }
    // Without a numbered item directly above, a new list begins and may start at any number.
    if (!first)
        return true;
    const auto start = numberedListStart(*first);
    // The top item holds no usable number, so there is nothing to count from and any typed number
    // is taken.
    if (!start)
        return true;
    bool ok = false;
    const qint64 typed = digits.toLongLong(&ok);
    // Digits too long for 64 bits leave ok false and are refused. The sum is made in 64 bits, so a
    // start near the reader's limit of a billion still adds up correctly.
    return ok && typed == qint64(*start) + k;
}

bool formatNumber(EditorState& state)
{
    static const QRegularExpression numberRegex(QStringLiteral("^(\\d+)\\."));
    return formatMarkdownSymbol(
        state, [](const Node& node) { return notOfType(node, BlockTypes::numberedList); },
        [](const Node& node, const QString& text, const Selection&) {
            // A heading may begin with a number, so "1. " typed in one stays part of its text.
            if (node.type() == BlockTypes::heading)
                return false;
            const auto match = numberRegex.match(text);
            // The pattern is anchored only at the front, so this comparison rejects text after the
            // dot: "12." passes, "12.a" does not.
            if (!match.hasMatch() || match.capturedEnd() != text.size())
                return false;
            return numberAccepted(node, match.captured(1));
        },
        [](const QString& text, const NodePtr& node, const Delta& delta) {
            // The text test has already established the form digits plus one dot, so dropping the
            // last character leaves just the digits.
            const QString digits = text.left(text.size() - 1);
            bool ok = false;
            const qint64 number = digits.toLongLong(&ok);
            // A number that no int holds is stored as null rather than cut down. "3000000000."
            // fits 64 bits but not an int, so it still makes an item, one without a number of its
            // own.
            const bool fits = ok && number <= std::numeric_limits<int>::max();
            return NodeList{node->copyWith(
                BlockTypes::numberedList,
                Attributes{{"delta", withoutLeading(delta, int(text.size())).toJson()},
                           {"number", fits ? Json(number) : Json(nullptr)}})};
        });
}

// Puts the old block's children behind the new block as siblings on its level. The quote and
// heading are built here without children, so leaving this out would lose the nested blocks along
// with the replaced one.
NodeList withChildrenAfter(NodePtr block, const Node& old)
{
    NodeList nodes{std::move(block)};
    for (auto& child : command_detail::copiesOfChildren(old))
        nodes.push_back(std::move(child));
    return nodes;
}

bool formatQuote(EditorState& state)
{
    return formatMarkdownSymbol(
        state, [](const Node& node) { return notOfType(node, QString(BlockTypes::quote)); },
        [](const Node&, const QString& text, const Selection&) {
            // Accepts the straight quote and the curly opening quote U+201C. Both are one
            // character long, which is why the builder below cuts exactly 1.
            return text == QStringLiteral("\"") || text == QString(QChar(0x201C));
        },
        [](const QString&, const NodePtr& node, const Delta& delta) {
            // The text travels inside the attributes, since quoteNode does not use its delta
            // argument when attributes are given.
            return withChildrenAfter(
                quoteNode(std::nullopt, Attributes{{"delta", withoutLeading(delta, 1).toJson()}}),
                *node);
        });
}

bool formatHeading(EditorState& state)
{
    // Headings are accepted here too, unlike in the other triggers, so typing "### " at the front
    // of a level 1 heading can change its level.
    return formatMarkdownSymbol(
        state, [](const Node&) { return true; },
        [](const Node&, const QString& text, const Selection&) {
            // One to six "#" and nothing else, the same range headingNode clamps to. The length
            // then serves twice: "##" gives level 2 and a cut of 2 characters.
            return text.size() >= 1 && text.size() <= 6 &&
                   text.count(QLatin1Char('#')) == text.size();
        },
        [](const QString& text, const NodePtr& node, const Delta& delta) {
            return withChildrenAfter(
                headingNode(int(text.size()), withoutLeading(delta, int(text.size()))), *node);
        });
}

// Replaces a block whose whole text is `syntax` by a divider and an empty paragraph. The character
// that triggers this is not in the text yet, so "--" here stands for a third "-" being typed.
bool convertSyntaxToDivider(EditorState& state, const QString& syntax)
{
    const auto selection = state.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    NodePtr node = state.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta || delta->toPlainText() != syntax)
        return false;
    // Copied before the transaction, because the node is about to leave the tree while its old
    // place is still needed for the inserts and the caret.
    const Path path = node->path();
    Transaction t = state.transaction();
    t.insertNode(path, dividerNode());
    t.insertNode(path, paragraphNode());
    t.deleteNode(node);
    // The caret goes to the paragraph below the divider. For a block at [2] the divider ends at
    // [2] and the paragraph at [3], the old block being gone.
    t.setAfterSelection(Selection::collapsed({path.next(), 0}));
    state.apply(t);
    return true;
}

// Takes Enter just for a caret at offset 0 of a heading; at any other offset it answers false and
// the key is left to other handling.
bool newLineAfterHeading(EditorState& state)
{
    const auto selection = state.selection();
    if (!selection || !selection->isCollapsed() || selection->end.offset != 0)
        return false;
    NodePtr node = state.getNodeAtPath(selection->end.path);
    if (!node || node->type() != BlockTypes::heading)
        return false;
    const Path path = node->path();
    Transaction t = state.transaction();
    t.insertNode(path, paragraphNode());
    // The insert pushes the heading down one place, so the caret must follow to stay at its start:
    // a heading at [4] moves to [5] and the new paragraph sits at [4].
    t.setAfterSelection(Selection::collapsed({path.next(), 0}));
    state.apply(t);
    return true;
}

// Sets all selected to-do items to one common state. Blocks of other types in the selection are
// skipped, and without a single to-do item the key is reported as ignored.
KeyEventResult toggleTodoList(EditorState& state)
{
    const auto selection = state.selection();
    if (!selection)
        return KeyEventResult::ignored;
    NodeList todos;
    for (const auto& node : state.getNodesInSelection(*selection)) {
        if (node->type() == BlockTypes::todoList)
            todos.push_back(node);
    }
    if (todos.empty())
        return KeyEventResult::ignored;
    // A missing or non-boolean "checked" counts as unchecked. A mix of checked and unchecked
    // therefore gives false here and all become checked; pressing again finds them all checked and
    // clears them.
    const bool allChecked = std::all_of(todos.begin(), todos.end(), [](const NodePtr& node) {
        const Json& checked = node->attributesRef().value("checked");
        return checked.is_boolean() && checked.get<bool>();
    });
    // One transaction carries the updates of all the items, and the selection is put back as it
    // was so the command can be repeated at once.
    Transaction t = state.transaction();
    for (const auto& node : todos)
        t.updateNode(node, Attributes{{"checked", !allChecked}});
    t.setAfterSelection(*selection);
    state.apply(t);
    return KeyEventResult::handled;
}

// Decides one target type for the whole selection and then rebuilds each block that formatNode
// passes in. With `forceParagraph` the level plays no part in that decision.
KeyEventResult toggleHeading(EditorState& state, int level, bool forceParagraph)
{
    const auto selection = state.selection();
    if (!selection)
        return KeyEventResult::ignored;
    // The block at the selection's start decides for all: if it is a level 2 heading and level 2
    // is asked for, the other blocks become paragraphs as well. A heading with no stored level
    // reads as 1 and so toggles off with level 1.
    NodePtr first = state.getNodeAtPath(selection->start.path);
    QString type = QString(BlockTypes::heading);
    if (forceParagraph) {
        type = QString(BlockTypes::paragraph);
    } else if (first && first->type() == BlockTypes::heading && headingLevel(*first) == level) {
        type = QString(BlockTypes::paragraph);
    }
    formatNode(state, selection->normalized(), [&](const NodePtr& node) {
        const Attributes& old = node->attributesRef();
        const Json& delta = old.value("delta");
        // Passes on the background colour, text direction and text next to the new level; "level"
        // is written for paragraphs too. A delta that is not a list is replaced by an empty one,
        // so the new block has text to edit.
        return node->copyWith(type,
                              Attributes{{"level", level},
                                         {"bgColor", old.value("bgColor")},
                                         {"textDirection", old.value("textDirection")},
                                         {"delta", delta.is_array() ? delta : Json::array()}});
    });
    return KeyEventResult::handled;
}

CharacterShortcutEvent makeEvent(const char* key, const char* character,
                                 CharacterShortcutEventHandler handler)
{
    return CharacterShortcutEvent(QString::fromUtf8(key), QString::fromUtf8(character),
                                  std::move(handler));
}

} // namespace

// Each accessor owns one static event, so repeated calls return the same object and its copies
// compare equal through their shared handler. The body is an expression that sees the state as
// `s`; commas in it must stand inside parentheses, or the preprocessor splits it.
#define SCRIVLET_EVENT(name, key, character, body)                                                 \
    const CharacterShortcutEvent& name()                                                           \
    {                                                                                              \
        static const CharacterShortcutEvent event =                                                \
            makeEvent(key, character, [](EditorState& s) { return body; });                        \
        return event;                                                                              \
    }

// The space triggers name their marks without the space, which is still being typed when they run.
// Marks are compared exactly, so "[x]" matches and "[X]" does not. For the minus divider the
// second call runs only if the first refuses, covering a block where "--" has already turned into
// one em dash. The list-item Enter events pass on whether Shift is held, and the to-do one
// supplies "checked" as false for the new item.
SCRIVLET_EVENT(formatAsteriskToBulletedList, "format asterisk to bulleted list", " ",
               formatSymbolToBulletedList(s, QStringLiteral("*")))
SCRIVLET_EVENT(formatMinusToBulletedList, "format minus to bulleted list", " ",
               formatSymbolToBulletedList(s, QStringLiteral("-")))
SCRIVLET_EVENT(formatNumberToNumberedList, "format number to numbered list", " ", formatNumber(s))
SCRIVLET_EVENT(formatDoubleQuoteToQuote, "format greater to quote", " ", formatQuote(s))
SCRIVLET_EVENT(formatSignToHeading, "format sign to heading list", " ", formatHeading(s))
SCRIVLET_EVENT(formatEmptyBracketsToUncheckedBox,
               "format empty square brackets to unchecked todo list", " ",
               formatSymbolToTodo(s, QStringLiteral("[]"), false))
SCRIVLET_EVENT(formatHyphenEmptyBracketsToUncheckedBox,
               "format hyphen and empty square brackets to unchecked todo list", " ",
               formatSymbolToTodo(s, QStringLiteral("-[]"), false))
SCRIVLET_EVENT(formatFilledBracketsToCheckedBox,
               "format filled square brackets to checked todo list", " ",
               formatSymbolToTodo(s, QStringLiteral("[x]"), true))
SCRIVLET_EVENT(formatHyphenFilledBracketsToCheckedBox,
               "format hyphen and filled square brackets to checked todo list", " ",
               formatSymbolToTodo(s, QStringLiteral("-[x]"), true))
SCRIVLET_EVENT(convertMinusesToDivider, "convert minuses to a divider", "-",
               convertSyntaxToDivider(s, QStringLiteral("--")) ||
                   convertSyntaxToDivider(s, QString(QChar(0x2014))))
SCRIVLET_EVENT(convertStarsToDivider, "convert stars to a divider", "*",
               convertSyntaxToDivider(s, QStringLiteral("**")))
SCRIVLET_EVENT(convertUnderscoreToDivider, "convert underscore to a divider", "_",
               convertSyntaxToDivider(s, QStringLiteral("__")))
SCRIVLET_EVENT(insertNewLineAfterBulletedList, "insert new block after bulleted list", "\n",
               insertNewLineInType(s, BlockTypes::bulletedList, {}, isShiftHeld()))
SCRIVLET_EVENT(insertNewLineAfterNumberedList, "insert new block after numbered list", "\n",
               insertNewLineInType(s, BlockTypes::numberedList, {}, isShiftHeld()))
SCRIVLET_EVENT(insertNewLineAfterTodoList, "insert new block after todo list", "\n",
               insertNewLineInType(s, BlockTypes::todoList, Attributes{{"checked", false}},
                                   isShiftHeld()))
SCRIVLET_EVENT(insertNewLineAfterHeading, "insert new block after heading", "\n",
               newLineAfterHeading(s))

#undef SCRIVLET_EVENT

const CommandShortcutEvent& toggleTodoListCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle the todo list"),
                                            QStringLiteral("ctrl+enter"), &toggleTodoList,
                                            QStringLiteral("cmd+enter"));
    return event;
}

// The level and the force flag are pasted into the lambda as constants, so it captures nothing.
// The two key strings are the general binding and the one for macOS.
#define SCRIVLET_HEADING(name, key, command, mac, level, force)                                    \
    const CommandShortcutEvent& name()                                                             \
    {                                                                                              \
        static const CommandShortcutEvent event(QStringLiteral(key), QStringLiteral(command),      \
                                                CommandShortcutEventHandler([](EditorState& s) {   \
                                                    return toggleHeading(s, level, force);         \
                                                }),                                                \
                                                QStringLiteral(mac));                              \
        return event;                                                                              \
    }

// toggleBody passes level 1 only because the parameter needs a value: the forced paragraph type
// ignores it when choosing, though it is still stored with the block.
SCRIVLET_HEADING(toggleH1, "toggle into Heading 1", "ctrl+shift+t", "cmd+shift+t", 1, false)
SCRIVLET_HEADING(toggleH2, "toggle into Heading 2", "ctrl+shift+g", "cmd+shift+g", 2, false)
SCRIVLET_HEADING(toggleH3, "toggle into Heading 3", "ctrl+shift+j", "cmd+shift+j", 3, false)
SCRIVLET_HEADING(toggleBody, "toggle Body", "ctrl+shift+b", "cmd+shift+b", 1, true)

#undef SCRIVLET_HEADING

const std::vector<CommandShortcutEvent>& toggleHeadingCommands()
{
    static const std::vector<CommandShortcutEvent> list{toggleH1(), toggleH2(), toggleH3(),
                                                        toggleBody()};
    return list;
}

void insertDividerAfterSelection(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    // A block without text, or no block at all, gives no place for a caret-based insert, so
    // nothing is changed.
    if (!delta)
        return;
    // The current block is kept in both cases. If it is at [3] and empty, the divider takes [3],
    // the paragraph [4] and the old block moves to [5]; if it has text, it stays at [3] and the
    // two follow at [4] and [5].
    const Path path = delta->isEmpty() ? node->path() : node->path().next();
    Transaction t = editorState.transaction();
    t.insertNode(path, dividerNode());
    t.insertNode(path, paragraphNode());
    t.setAfterSelection(Selection::collapsed({path.next(), 0}));
    editorState.apply(t);
}

} // namespace scrivlet
