/*
 * Binds keys to commands that change block types, text formats and alignment. Each public getter
 * returns one shared event that pairs its keys with a handler; the handler gets the editor state
 * and answers "ignored" when there is nothing to act on. The heading, list, quote, code and
 * paragraph handlers look at the start block, pick a target type and leave the rewriting to
 * retypeSelectedBlocks. Clearing formats, strikethrough and alignment bypass that helper and
 * follow their own rules about which blocks they touch.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/block_format_shortcut_events.h"

#include "core/attribute_numbers.h"
#include "editor_state/editor_state.h"
#include "extensions/command/text_transforms.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"

#include <QStringList>

namespace varnel {

using scrivlet::Attributes;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::KeyEventResult;
using scrivlet::Node;
using scrivlet::NodePtr;
using scrivlet::Selection;

namespace {

const QString paragraphType = scrivlet::BlockTypes::paragraph;

// The block at the selection's start: it decides whether a toggle switches on or off.
NodePtr startBlock(const EditorState& editorState)
{
    // The start is read as stored, without normalizing the selection. Null means no selection or
    // no node at that path, and the handlers built on this then ignore the key.
    const auto& selection = editorState.selection();
    return selection ? editorState.getNodeAtPath(selection->start.path) : nullptr;
}

Json ownText(const Node& node)
{
    // A missing or malformed "delta" becomes an empty array, so a retyped block still gets a text
    // attribute.
    const Json* delta = node.attributesRef().find("delta");
    return delta && delta->is_array() ? *delta : Json::array();
}

// What a keyboard toggle may rewrite: a block with text that is not inside a selected table. An
// image would lose its address (and its file be swept later), a table would become a text block
// holding cells no view shows.
bool isToggleable(const Node& node, const Selection& selection)
{
    if (!node.delta())
        return false;
    // The walk goes all the way up, so a table nested in a selected table is covered too. A table
    // that merely surrounds the selection, without its own path being in it, does not stop the
    // toggle.
    for (const Node* ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor->type() == scrivlet::BlockTypes::table &&
            ancestor->path().inSelection(selection))
            return false;
    }
    return true;
}

// Every toggleable selected block replaced by a copy of `type` with exactly `attributes` and
// its own text; its children come along.
void retypeSelectedBlocks(EditorState& editorState, const QString& type,
                          const Attributes& attributes)
{
    // Copied, because the filter below refers to it while the blocks are being rewritten. The
    // caller must have made sure that a selection exists; startBlock returning a node proves it.
    const Selection selection = *editorState.selection();
    scrivlet::formatNode(
        editorState, selection,
        [&](const NodePtr& node) {
            // Starts from the given attributes and not from the node's: a centred, checked to-do
            // turned into a level 2 heading keeps its text and gets "level" 2, while "align" and
            // "checked" are gone.
            Attributes copy = attributes;
            copy.set("delta", ownText(*node));
            return node->copyWith(type, copy);
        },
        [&selection](const Node& node) { return isToggleable(node, selection); });
}

KeyEventResult toParagraph(EditorState& editorState)
{
    const NodePtr start = startBlock(editorState);
    // Only the start block counts: with a paragraph first and a heading after it, the key is
    // ignored and the heading stays.
    if (!start || start->type() == paragraphType)
        return KeyEventResult::ignored;
    retypeSelectedBlocks(editorState, paragraphType, {});
    return KeyEventResult::handled;
}

KeyEventResult clearFormatting(EditorState& editorState)
{
    if (!editorState.selection())
        return KeyEventResult::ignored;
    // In a delta, a null value takes the attribute off the text, so every format listed here is
    // cleared whether or not it was set.
    Attributes formats;
    for (const char* key :
         {"bold", "italic", "underline", "strikethrough", "code", "font_color", "bg_color", "href"})
        formats.set(key, nullptr);
    scrivlet::formatDelta(editorState, *editorState.selection(), formats);

    // The selection is read again because the first change has already been applied. This second
    // change covers whole blocks, even if only part of their text is selected.
    scrivlet::formatNode(
        editorState, *editorState.selection(),
        [](const NodePtr& node) {
            // Unlike retypeSelectedBlocks, this begins with the node's own attributes, so "align"
            // and the text survive and only "level" goes.
            Attributes attributes = node->attributes();
            attributes.remove("level");
            return node->copyWith(paragraphType, attributes);
        },
        [](const Node& node) {
            // A type that noteBlockType does not know gives null and is left as it is.
            const NoteBlockType* row = noteBlockType(node.type());
            return row && row->clearsToParagraph;
        });
    return KeyEventResult::handled;
}

KeyEventResult strikethrough(EditorState& editorState)
{
    if (!editorState.selection())
        return KeyEventResult::ignored;
    scrivlet::toggleAttribute(editorState, "strikethrough");
    return KeyEventResult::handled;
}

// The start block's alignment sets the next value for the whole selection, so blocks with mixed
// alignments end up the same. There is no isToggleable filter here: blocks without text are
// updated too.
KeyEventResult cycleAlignment(EditorState& editorState)
{
    const NodePtr start = startBlock(editorState);
    if (!start)
        return KeyEventResult::ignored;
    static const QStringList order{QStringLiteral("left"), QStringLiteral("center"),
                                   QStringLiteral("right"), QStringLiteral("justify")};
    const Json* current = start->attributesRef().find("align");
    // Missing reads as "left"; a value outside the list counts as before "left".
    const qsizetype index = !current || current->is_null() ? 0
                            : current->is_string()
                                ? order.indexOf(QString::fromStdString(current->get<std::string>()))
                                : -1;
    // With four entries, "justify" (3) wraps to 0, "left"; a missing value (0) moves on to
    // "center"; an unknown one (-1) lands on "left".
    const QString next = order[(index + 1) % order.size()];
    const Selection selection = *editorState.selection();
    scrivlet::Transaction transaction = editorState.transaction();
    for (const auto& node : editorState.getNodesInSelection(selection.normalized()))
        transaction.updateNode(node, Attributes{{"align", next.toStdString()}});
    // The selection goes back as it was, not in its normalized form, so its direction is kept.
    transaction.setAfterSelection(selection);
    editorState.apply(transaction);
    return KeyEventResult::handled;
}

// Taking the level as a template argument gives each heading key its own plain function, whose
// address the event can hold.
template <int level> KeyEventResult toggleHeadingOf(EditorState& editorState)
{
    return _toggleHeading(editorState, level);
}

// A QLatin1String cannot itself be a template argument, so the address of a static constant stands
// for it.
template <const QLatin1String* type> KeyEventResult toggleTypeOf(EditorState& editorState)
{
    return _toggleList(editorState, *type);
}

constexpr const QLatin1String* bulletedList = &scrivlet::BlockTypes::bulletedList;
constexpr const QLatin1String* numberedList = &scrivlet::BlockTypes::numberedList;
constexpr const QLatin1String* todoList = &scrivlet::BlockTypes::todoList;
constexpr const QLatin1String* quote = &scrivlet::BlockTypes::quote;
constexpr const QLatin1String* code = &NoteBlockTypes::code;

} // namespace

KeyEventResult _toggleHeading(EditorState& editorState, int level)
{
    const NodePtr start = startBlock(editorState);
    if (!start)
        return KeyEventResult::ignored;
    const auto startLevel = scrivlet::finiteNumber(start->attributesRef().find("level"));
    // On a level 1 heading, the level 2 key does not count as off and makes it level 2; pressed
    // again, it gives a paragraph.
    const bool off = start->type() == scrivlet::BlockTypes::heading && startLevel == double(level);
    // A paragraph made here keeps "level", as stored notes have always had it.
    retypeSelectedBlocks(editorState, off ? paragraphType : QString(scrivlet::BlockTypes::heading),
                         Attributes{{"level", level}});
    return KeyEventResult::handled;
}

// Nothing here is specific to lists: quotes and code blocks are toggled through it as well.
KeyEventResult _toggleList(EditorState& editorState, const QString& type)
{
    const NodePtr start = startBlock(editorState);
    if (!start)
        return KeyEventResult::ignored;
    const bool off = start->type() == type;
    Attributes attributes;
    // Attributes are replaced as a whole, so a checked to-do further down the selection is
    // unchecked when the start block turns the type on.
    if (!off && type == scrivlet::BlockTypes::todoList)
        attributes.set("checked", false);
    retypeSelectedBlocks(editorState, off ? paragraphType : type, attributes);
    return KeyEventResult::handled;
}

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference. The getters below work the same way.
const scrivlet::CommandShortcutEvent& toggleH1ShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Heading 1"), QStringLiteral("ctrl+1,meta+1"), &toggleHeadingOf<1>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleH2ShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Heading 2"), QStringLiteral("ctrl+2,meta+2"), &toggleHeadingOf<2>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleH3ShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Heading 3"), QStringLiteral("ctrl+3,meta+3"), &toggleHeadingOf<3>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleBulletListShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(QStringLiteral("Toggle Bullet List"),
                                                      QStringLiteral("ctrl+4,meta+4"),
                                                      &toggleTypeOf<bulletedList>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleNumberedListShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(QStringLiteral("Toggle Numbered List"),
                                                      QStringLiteral("ctrl+5,meta+5"),
                                                      &toggleTypeOf<numberedList>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleTodoListShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(QStringLiteral("Toggle Todo List"),
                                                      QStringLiteral("ctrl+6,meta+6"),
                                                      &toggleTypeOf<todoList>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleQuoteShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Quote"), QStringLiteral("ctrl+q,meta+q"), &toggleTypeOf<quote>);
    return event;
}

const scrivlet::CommandShortcutEvent& toggleCodeBlockShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Code Block"), QStringLiteral("ctrl+h,meta+h"), &toggleTypeOf<code>);
    return event;
}

// This one does not toggle: a second press finds a paragraph at the start and is ignored.
const scrivlet::CommandShortcutEvent& toParagraphShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Convert to Paragraph"), QStringLiteral("ctrl+0,meta+0"), &toParagraph);
    return event;
}

const scrivlet::CommandShortcutEvent& clearFormattingShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Clear Formatting"), QStringLiteral("ctrl+d,meta+d"), &clearFormatting);
    return event;
}

const scrivlet::CommandShortcutEvent& strikethroughShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Toggle Strikethrough (Ctrl+O)"), QStringLiteral("ctrl+o,meta+o"),
        &strikethrough);
    return event;
}

// Repeated presses on a block without "align" give "center", "right", "justify" and then "left".
const scrivlet::CommandShortcutEvent& cycleAlignmentShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Cycle Alignment"), QStringLiteral("ctrl+p,meta+p"), &cycleAlignment);
    return event;
}

} // namespace varnel
