/*
 * Reads and edits the note through the editor state: caret steps over note links and through table
 * cells, the text and colour of a selection, the slash menu's rows and actions, and the insertion
 * of emoji, note links and images. Caret moves only update the selection, while changes to the
 * text or blocks are gathered in one transaction and applied at the end. Block rows of the slash
 * menu and the actions they run come from the same noteBlockTypes() table, matched by id.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_commands.h"

#include "core/theme/app_icon.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/image_node.h"
#include "extensions/command/node_navigation.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace varnel {

using scrivlet::Attributes;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodePtr;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;
using scrivlet::SelectionUpdateReason;
using scrivlet::Transaction;

namespace {

// pasteNoteLink writes this prefix and isNoteLinkRun looks for it, so both must keep using the
// same text. Links already stored in notes carry it too and would no longer be stepped over if it
// changed.
const QString kNoteLinkPrefix = QStringLiteral("varnel://note/");

void moveCaret(EditorState& editorState, const Position& position)
{
    editorState.updateSelectionWithReason(Selection::collapsed(position),
                                          SelectionUpdateReason::uiEvent);
}

// Web links are runs with an href as well, but without the prefix they do not count, so the caret
// walks through them character by character.
bool isNoteLinkRun(const scrivlet::TextInsert& run)
{
    if (!run.attributes)
        return false;
    const Json& href = run.attributes->value("href");
    return href.is_string() &&
           QString::fromStdString(href.get<std::string>()).startsWith(kNoteLinkPrefix);
}

} // namespace

std::optional<QString> _currentSelectionText(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection || selection->isCollapsed() || !selection->isSingle())
        return std::nullopt;
    // A selection made backwards has its end before its start; the offsets below need them in
    // order.
    const Selection normalized = selection->normalized();
    const NodePtr block = editorState.getNodeAtPath(normalized.start.path);
    const auto delta = block ? block->delta() : std::nullopt;
    if (!delta)
        return std::nullopt;
    const QString text = delta->toPlainText();
    // A start at or past the end of the text gives none, not an empty string.
    if (normalized.start.offset >= text.size())
        return std::nullopt;
    // An end beyond the text is cut back: "hello" selected from 2 to 9 gives "llo".
    const int end = std::clamp(normalized.end.offset, 0, int(text.size()));
    return text.mid(normalized.start.offset, std::max(0, end - normalized.start.offset));
}

// Walks the block's runs, adding up their lengths to find where each starts and ends. After "see
// ", a link of length 1 spans 4 to 5: forward from 4 goes to 5, backward from 5 goes to 4. A caret
// inside a longer link goes to the edge that lies in the direction of travel. Away from a link
// nothing moves and the result is false.
bool _handleArrowNavigation(EditorState& editorState, bool forward)
{
    const auto& selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    const NodePtr block = editorState.getNodeAtPath(selection->end.path);
    const auto delta = block ? block->delta() : std::nullopt;
    if (!delta)
        return false;
    const int caret = selection->end.offset;
    int start = 0;
    for (const auto& operation : *delta) {
        const auto* run = std::get_if<scrivlet::TextInsert>(&operation);
        // An operation that inserts no text adds nothing to the running offset.
        if (!run)
            continue;
        const int end = start + int(run->length());
        if (isNoteLinkRun(*run)) {
            const bool inside = caret > start && caret < end;
            if (forward && (caret == start || inside)) {
                moveCaret(editorState, {block->path(), end});
                return true;
            }
            if (!forward && (caret == end || inside)) {
                moveCaret(editorState, {block->path(), start});
                return true;
            }
        }
        start = end;
    }
    return false;
}

// Tries three steps in order: a vertical move inside the cell, the neighbouring block of the same
// cell, then the cell above or below in the same column. The first that works moves the caret; if
// none does, the selection is left alone and the result is false.
bool _handleTableVerticalArrow(EditorState& editorState, bool up)
{
    const auto& selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return false;
    const NodePtr block = editorState.getNodeAtPath(selection->end.path);
    // The block must lie below the cell, not be the cell, because its path is indexed further down
    // at the cell's own depth.
    if (!block || block->type() == scrivlet::BlockTypes::tableCell)
        return false;
    const NodePtr cell = tableCellOf(block);
    if (!cell)
        return false;
    // The path's length serves as an index into the block's path. With the cell at {1, 3} and the
    // block at {1, 3, 0, 2}, element 2 is 0, the cell's child around the caret, however deep the
    // block is nested.
    const Path cellPath = cell->path();

    // The move counts only if it changed the position and stayed in this cell. A result elsewhere
    // is dropped, so that the column search below picks the target cell.
    if (const auto moved = scrivlet::moveVertical(editorState, selection->end, up);
        moved && *moved != selection->end && cellPath.isAncestorOf(moved->path)) {
        moveCaret(editorState, *moved);
        return true;
    }

    // The cell's child that holds the caret's block.
    const NodePtr child = cell->childAtIndexOrNull(block->path()[cellPath.size()]);
    if (child) {
        const NodePtr neighbour = up ? child->previous() : child->next();
        if (neighbour && scrivlet::selectableOf(editorState, *neighbour)) {
            moveCaret(editorState,
                      up ? scrivlet::blockEnd(*neighbour) : scrivlet::blockStart(*neighbour));
            return true;
        }
    }

    const Node* table = cell->parent();
    if (!table || table->type() != scrivlet::BlockTypes::table)
        return false;
    // Cells are matched by these two numbers, so a cell without them has no known neighbour.
    const Attributes cellAttributes = cell->attributes();
    if (!cellAttributes.value("colPosition").is_number() ||
        !cellAttributes.value("rowPosition").is_number())
        return false;
    const int column = cellColumn(*cell);
    // No range check is needed here: a row of -1 above the header, or one past the last row,
    // matches no cell and the search below ends in false.
    int row = cellRow(*cell) + (up ? -1 : 1);
    // A checkbox column's body rows hold no text to walk through: Up goes to the header, Down
    // leaves the editor's own arrow to act.
    if (row >= 1 && tableNodeIsDataGrid(*table) &&
        dataGridColumnTypeAt(*table, column) == u"bool") {
        const Json& rows = table->attributesRef().value("rowsLen");
        // Rows count from 0, so rowsLen is one past the last: with 4 rows the cells are 0 to 3,
        // and Down looks for row 4 and finds none.
        row = up ? 0 : (rows.is_number() ? rows.get<int>() : 0);
    }
    // The target is found by its stored column and row, not by its place among the children, so
    // the order of the children does not matter.
    for (const NodePtr& target : table->children()) {
        if (cellColumn(*target) != column || cellRow(*target) != row)
            continue;
        if (target->children().empty())
            return false;
        // Up enters the cell at the end of its last block and Down at the start of its first, so
        // the caret arrives on the side it came from.
        const NodePtr& targetBlock = up ? target->children().back() : target->children().front();
        if (!scrivlet::selectableOf(editorState, *targetBlock))
            return false;
        moveCaret(editorState,
                  up ? scrivlet::blockEnd(*targetBlock) : scrivlet::blockStart(*targetBlock));
        return true;
    }
    return false;
}

// Looks through the blocks in the order the editor returns them and through whole blocks, without
// regard to the selection's offsets. The first run whose value is a string decides: if that text
// does not parse, the search stops with none and later runs are not tried.
std::optional<QColor> _getSelectionColor(const EditorState& editorState, const Selection& selection,
                                         const QString& key)
{
    const std::string attribute = key.toStdString();
    for (const NodePtr& block : editorState.getNodesInSelection(selection)) {
        const auto delta = block->delta();
        if (!delta)
            continue;
        for (const auto& operation : *delta) {
            const auto* run = std::get_if<scrivlet::TextInsert>(&operation);
            if (!run || !run->attributes)
                continue;
            const Json& value = run->attributes->value(attribute);
            if (!value.is_string())
                continue;
            // Either prefix is dropped before parsing: "0xffff0000" and "#ffff0000" both leave
            // "ffff0000", opaque red.
            QString text = QString::fromStdString(value.get<std::string>());
            if (text.startsWith(QLatin1String("0x")))
                text = text.mid(2);
            else if (text.startsWith(QLatin1Char('#')))
                text = text.mid(1);
            bool ok = false;
            const uint argb = text.toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            // Six digits carry no alpha: the text shows them opaque, so the picker must too.
            if (text.size() <= 6)
                return QColor::fromRgb(argb | 0xff000000u);
            // Longer values hold alpha in the top byte, which fromRgba keeps: "80ff0000" is red at
            // about half opacity.
            return QColor::fromRgba(argb);
        }
    }
    return std::nullopt;
}

// The padding to eight digits keeps the alpha readable. A fully transparent blue, 0x000000ff,
// becomes "#000000ff"; without the zeros it would be "#ff", which _getSelectionColor takes for an
// opaque colour.
QString toAlphaHex(const QColor& color)
{
    return QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toLower();
}

SpaceTrigger spaceTriggerAt(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return SpaceTrigger::none;
    const NodePtr block = editorState.getNodeAtPath(selection->end.path);
    const auto delta = block ? block->delta() : std::nullopt;
    const int offset = selection->end.offset;
    if (!delta || offset <= 0)
        return SpaceTrigger::none;
    const QString text = delta->toPlainText();
    // An offset beyond the text would make the index below run out of range.
    if (text.size() < offset)
        return SpaceTrigger::none;
    if (text[offset - 1] == QLatin1Char('@'))
        return SpaceTrigger::noteLink;
    if (text[offset - 1] == QLatin1Char('<'))
        return SpaceTrigger::webLink;
    // The pair needs two characters before the caret: in "a::" with the caret at 3 it is read from
    // index 1. A single colon opens nothing.
    if (offset > 1 && text.mid(offset - 2, 2) == QLatin1String("::"))
        return SpaceTrigger::emoji;
    return SpaceTrigger::none;
}

// Goes through the block table once per group, so the groups follow the order given here and the
// rows inside a group follow the table. Labels are translated when the list is built.
std::vector<MenuEntry<QString>> slashMenuEntries(bool inTableCell)
{
    using Action = MenuAction<QString>;
    const auto action = [](const char* id, AppIcon icon, const char* label) {
        return Action{.value = QString::fromLatin1(id), .icon = icon, .label = QObject::tr(label)};
    };
    std::vector<MenuEntry<QString>> entries;
    const std::pair<NoteBlockGroup, const char*> groups[] = {{NoteBlockGroup::blocks, "Blocks"},
                                                             {NoteBlockGroup::lists, "Lists"},
                                                             {NoteBlockGroup::other, "Other"}};
    for (const auto& [group, title] : groups) {
        // Dividers stand between groups, so the first one gets none.
        if (group != NoteBlockGroup::blocks)
            entries.push_back(MenuDivider{});
        entries.push_back(MenuHeader{QObject::tr(title)});
        for (const auto& row : noteBlockTypes()) {
            if (row.group != group || (inTableCell && !row.allowedInTableCell))
                continue;
            for (const auto& entry : row.slashEntries)
                entries.push_back(action(entry.id, entry.icon, entry.label));
        }
    }
    // The entries from here on have fixed ids and no row in the block table's loop above; whoever
    // handles a choice must deal with them apart from runSlashBlockAction.
    entries.push_back(MenuSubmenu<QString>{AppIcons::link,
                                           QObject::tr("Link"),
                                           {action("link_url", AppIcons::publicGlobe, "URL"),
                                            action("link_note", AppIcons::description, "Note")}});
    entries.push_back(
        MenuSubmenu<QString>{AppIcons::imageOutline,
                             QObject::tr("Image"),
                             {action("image_online", AppIcons::link, "Online link"),
                              action("image_local", AppIcons::folderOpen, "Local file")}});
    entries.push_back(action("emoji", AppIcons::insertEmoticon, "Emoji"));
    return entries;
}

// The selection is set first and stays set even if no slash is found. With "ab/" and the end at 3,
// the character at 2 is deleted and the caret lands at 2. The character is checked before it goes,
// so other text at that place is not removed.
void _deleteSlashAndRestore(EditorState& editorState, const Selection& selection)
{
    editorState.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
    const Position& end = selection.end;
    const NodePtr block = editorState.getNodeAtPath(end.path);
    const auto delta = block ? block->delta() : std::nullopt;
    if (!delta || end.offset <= 0)
        return;
    const QString text = delta->toPlainText();
    if (text.size() < end.offset || text[end.offset - 1] != QLatin1Char('/'))
        return;
    Transaction transaction = editorState.transaction();
    transaction.deleteText(block, end.offset - 1, 1);
    transaction.setAfterSelection(Selection::collapsed({end.path, end.offset - 1}));
    editorState.apply(transaction);
}

// The first entry with the id wins, so ids must be unique across the table. The result is whatever
// the entry's own insert reports.
bool runSlashBlockAction(EditorState& editorState, const QString& id)
{
    if (!editorState.selection())
        return false;
    for (const auto& row : noteBlockTypes()) {
        for (const auto& entry : row.slashEntries) {
            if (id == QLatin1String(entry.id))
                return entry.insert(editorState);
        }
    }
    return false;
}

void _onEmojiSelected(EditorState& editorState, const QString& emoji,
                      std::optional<Selection> selection, NodePtr node, std::optional<int> offset,
                      int deleteLength)
{
    // A selection is required even when node and offset are both given; the current one stands in
    // for a missing one.
    if (!selection)
        selection = editorState.selection();
    if (!selection)
        return;
    if (!node)
        node = editorState.getNodeAtPath(selection->end.path);
    if (!node || !node->delta())
        return;
    // The replaced characters end at the offset: an offset of 5 with deleteLength 2 deletes 3 to 5
    // and inserts at 3.
    const int index = std::max(0, offset.value_or(selection->end.offset) - deleteLength);
    Transaction transaction = editorState.transaction();
    // Deletion comes before insertion because both use the same index; the other way round it
    // would remove the emoji just inserted.
    if (deleteLength > 0)
        transaction.deleteText(node, index, deleteLength);
    transaction.insertText(node, index, emoji);
    // The size counts UTF-16 units, as text offsets do here, so an emoji made of a surrogate pair
    // moves the caret by 2.
    transaction.setAfterSelection(Selection::collapsed({node->path(), index + int(emoji.size())}));
    editorState.apply(transaction);
}

void pasteNoteLink(EditorState& editorState, const QString& noteId)
{
    const auto& current = editorState.selection();
    if (!current)
        return;
    // Normalized so that the start is the lower offset, which the length of the deletion and the
    // place of the insertion depend on.
    const Selection selection = current->normalized();
    if (!selection.isCollapsed() && !selection.isSingle())
        return;
    const NodePtr block = editorState.getNodeAtPath(selection.start.path);
    if (!block || !block->delta())
        return;
    Transaction transaction = editorState.transaction();
    if (!selection.isCollapsed())
        transaction.deleteText(block, selection.start.offset,
                               selection.end.offset - selection.start.offset);
    // The link is one object replacement character with the target in its href. Its length of 1 is
    // why the caret goes to start + 1.
    transaction.insertText(block, selection.start.offset, QString(QChar(0xFFFC)),
                           Attributes{{"href", (kNoteLinkPrefix + noteId).toStdString()}});
    transaction.setAfterSelection(
        Selection::collapsed({selection.start.path, selection.start.offset + 1}));
    editorState.apply(transaction);
}

void insertImageAtSelection(EditorState& editorState, const Selection& selection,
                            const QString& url)
{
    Transaction transaction = editorState.transaction();
    // Uses just the path of the end, not its offset, so the block there is moved whole and not
    // split.
    transaction.insertNode(selection.end.path, scrivlet::imageNode(url));
    editorState.apply(transaction);
}

QByteArray _encodeImageToPng(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    // The buffer need not be opened first, as QImageReader opens a closed device itself. No format
    // is named, so Qt works it out from the bytes.
    QImageReader reader(&source);
    const QImage frame = reader.read();
    QByteArray png;
    QBuffer target(&png);
    // Unreadable input, a failed write and an empty result end in the same exception, so a caller
    // gets PNG bytes or a throw.
    if (frame.isNull() || !target.open(QIODevice::WriteOnly) || !frame.save(&target, "PNG") ||
        png.isEmpty())
        throw std::runtime_error("Image encode failed");
    return png;
}

} // namespace varnel
