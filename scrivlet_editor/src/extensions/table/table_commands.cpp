/*
 * Handles the keys pressed inside table cells and inserts a new table at the caret. The handlers
 * for the arrows, tab and enter reduce the selection to a caret in a single cell, work out the
 * neighbouring cell from its column and row, and put the caret in that cell's first block. A
 * handler returns ignored when its conditions do not hold, and handled even when there is no
 * neighbour, so the key does nothing further at the edge of the table. Each command object is
 * built once and shared by its accessor and the command list.
 */
#include "extensions/table/table_commands.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/services/editor_services.h"
#include "extensions/table/table_node.h"

namespace scrivlet {

namespace {

// The caret's block when the selection is a caret in exactly one table cell.
struct CellCaret {
    NodePtr block;
    // A plain pointer to the block's parent that owns nothing, so a CellCaret is only good until
    // the tree changes.
    Node* cell = nullptr;
    int col = 0;
    int row = 0;
    int offset = 0;
};

NodeList inTableNodes(const EditorState& state)
{
    NodeList nodes;
    const auto selection = state.selection();
    if (!selection)
        return nodes;
    for (const auto& node : state.getNodesInSelection(*selection)) {
        // The test is by substring, so any parent whose type name contains the table's type name
        // passes. singleCellCaret then insists on the exact cell type.
        if (node->parent() && node->parent()->type().contains(QString(BlockTypes::table)))
            nodes.push_back(node);
    }
    return nodes;
}

std::optional<CellCaret> singleCellCaret(const EditorState& state)
{
    const NodeList nodes = inTableNodes(state);
    const auto selection = state.selection();
    if (nodes.size() != 1 || !selection || !selection->isCollapsed())
        return std::nullopt;
    Node* cell = nodes.front()->parent();
    // A cell without a parent is refused here, which lets the code below dereference
    // cell->parent() without a check.
    if (cell->type() != BlockTypes::tableCell || !cell->parent())
        return std::nullopt;
    return CellCaret{nodes.front(), cell, tableIntAttribute(*cell, "colPosition"),
                     tableIntAttribute(*cell, "rowPosition"), selection->end.offset};
}

// The grid size as the table declares it; the order of its children does not matter.
std::pair<int, int> gridSize(const Node& table)
{
    return {tableIntAttribute(table, "colsLen"), tableIntAttribute(table, "rowsLen")};
}

NodePtr cellAt(const Node& table, int col, int row)
{
    const auto [cols, rows] = gridSize(table);
    // A position outside the grid gives null, which callers read as the edge of the table.
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return nullptr;
    return getCellNode(table, col, row);
}

NodePtr nextCell(const CellCaret& caret, int dc, int dr)
{
    const Node& table = *caret.cell->parent();
    const int cols = gridSize(table).first;
    // An empty grid would lead to a division by zero in the wrap below.
    if (cols == 0)
        return nullptr;
    // Steps past the end of a row wrap into the next one. With two columns, going right from
    // column 1, row 0 gives sum 2, so column 0 and row 1. A negative sum rounds down: -1 gives
    // column 1 in the row above. From the last cell the row equals the row count, and cellAt
    // returns null.
    const int sum = caret.col + dc;
    const int col = ((sum % cols) + cols) % cols;
    const int row = caret.row + dr + (sum >= 0 ? sum / cols : -((-sum + cols - 1) / cols));
    return cellAt(table, col, row);
}

NodePtr previousCell(const CellCaret& caret)
{
    const Node& table = *caret.cell->parent();
    const int cols = gridSize(table).first;
    if (cols == 0)
        return nullptr;
    // Adding cols before the modulo keeps the result from going negative. With three columns,
    // column 0 of row 1 leads to column 2 of row 0, and the very first cell leads to row -1, which
    // cellAt turns into null.
    const int col = (caret.col - 1 + cols) % cols;
    const int row = caret.col - 1 < 0 ? caret.row - 1 : caret.row;
    return cellAt(table, col, row);
}

// The target's content block when it holds text.
NodePtr textChild(const NodePtr& cell)
{
    // Only the first block of a cell is considered. A missing cell is accepted, so the handlers
    // can pass a neighbour lookup straight in.
    if (!cell || cell->children().empty() || !cell->children().front()->delta())
        return nullptr;
    return cell->children().front();
}

int textLength(const Node& node)
{
    const auto delta = node.delta();
    return delta ? int(delta->length()) : 0;
}

void moveCaret(EditorState& state, const Position& position)
{
    const Selection selection = Selection::collapsed(position);
    EditorServices* services = editorServicesOf(state);
    // The selection service comes first when there is one; without it the state is updated
    // directly.
    if (ScrivletSelectionService* service = services ? services->selectionService() : nullptr)
        service->updateSelection(selection);
    else
        state.updateSelectionWithReason(selection);
}

KeyEventResult enterHandler(EditorState& state)
{
    if (inTableNodes(state).empty())
        return KeyEventResult::ignored;
    const auto caret = singleCellCaret(state);
    // The selection touches a table but is not a caret in one cell, so the key is used up and
    // nothing changes.
    if (!caret)
        return KeyEventResult::handled;
    NodePtr below = nextCell(*caret, 0, 1);
    if (!below) {
        // In the last row enter leaves the table. The new paragraph takes the path right after the
        // table, so the same path serves for the insert and for the caret. It is computed before
        // the transaction, while the cell pointer is still good.
        const Path after = caret->cell->parent()->path().next();
        Transaction t = state.transaction();
        t.insertNode(after, paragraphNode());
        t.setAfterSelection(Selection::collapsed({after, 0}));
        state.apply(t);
    } else if (NodePtr child = textChild(below)) {
        moveCaret(state, {child->path(), 0});
    }
    return KeyEventResult::handled;
}

KeyEventResult leftHandler(EditorState& state)
{
    const auto caret = singleCellCaret(state);
    // Inside the text the key is left alone; only at offset 0 does it cross into the previous
    // cell, at the end of that cell's text.
    if (!caret || caret->offset != 0)
        return KeyEventResult::ignored;
    if (NodePtr child = textChild(previousCell(*caret)))
        moveCaret(state, {child->path(), textLength(*child)});
    return KeyEventResult::handled;
}

KeyEventResult rightHandler(EditorState& state)
{
    const auto caret = singleCellCaret(state);
    // The mirror case of leftHandler: only a caret at the end of its text crosses over, to the
    // start of the next cell.
    if (!caret || caret->offset != textLength(*caret->block))
        return KeyEventResult::ignored;
    if (NodePtr child = textChild(nextCell(*caret, 1, 0)))
        moveCaret(state, {child->path(), 0});
    return KeyEventResult::handled;
}

KeyEventResult verticalHandler(EditorState& state, int dr)
{
    const auto caret = singleCellCaret(state);
    if (!caret)
        return KeyEventResult::ignored;
    if (NodePtr child = textChild(nextCell(*caret, 0, dr)))
        moveCaret(state, {child->path(), std::min(caret->offset, textLength(*child))});
    return KeyEventResult::handled;
}

KeyEventResult tabHandler(EditorState& state, bool reverse)
{
    const auto caret = singleCellCaret(state);
    if (!caret)
        return KeyEventResult::ignored;
    // Both directions land at offset 0 of the target, wherever the caret stood. Past the first or
    // last cell the caret stays put.
    if (NodePtr child = textChild(reverse ? previousCell(*caret) : nextCell(*caret, 1, 0)))
        state.setSelection(Selection::collapsed({child->path(), 0}));
    return KeyEventResult::handled;
}

KeyEventResult backspaceHandler(EditorState& state)
{
    const auto selection = state.selection();
    if (!selection || !selection->isCollapsed() || selection->end.offset != 0)
        return KeyEventResult::ignored;
    NodePtr node = state.getNodeAtPath(selection->end.path);
    // At offset 0 of a text block directly inside a cell the key is used up, so the block is not
    // joined with anything before it. At any other offset the key is ignored here.
    if (!node || !node->delta() || !node->parent() ||
        node->parent()->type() != BlockTypes::tableCell)
        return KeyEventResult::ignored;
    return KeyEventResult::handled;
}

CommandShortcutEvent makeCommand(const char* key, const char* command,
                                 CommandShortcutEventHandler handler)
{
    return CommandShortcutEvent(QString::fromUtf8(key), QString::fromUtf8(command),
                                std::move(handler));
}

} // namespace

// Defines an accessor that builds its event on the first call and returns the same object from
// then on. The body expression is placed inside a lambda, so it has to name the editor state s.
#define SCRIVLET_TABLE_COMMAND(name, key, command, body)                                           \
    const CommandShortcutEvent& name()                                                             \
    {                                                                                              \
        static const CommandShortcutEvent event =                                                  \
            makeCommand(key, command, [](EditorState& s) { return body; });                        \
        return event;                                                                              \
    }

SCRIVLET_TABLE_COMMAND(enterInTableCell, "Don't add new line in table cell", "enter",
                       enterHandler(s))
SCRIVLET_TABLE_COMMAND(leftInTableCell, "Move to left cell if its at start of current cell",
                       "arrow left", leftHandler(s))
SCRIVLET_TABLE_COMMAND(rightInTableCell, "Move to right cell if its at the end of current cell",
                       "arrow right", rightHandler(s))
SCRIVLET_TABLE_COMMAND(upInTableCell, "Move to up cell at same offset", "arrow up",
                       verticalHandler(s, -1))
SCRIVLET_TABLE_COMMAND(downInTableCell, "Move to down cell at same offset", "arrow down",
                       verticalHandler(s, 1))
SCRIVLET_TABLE_COMMAND(tabInTableCell, "Navigate around the cells at same offset", "tab",
                       tabHandler(s, false))
SCRIVLET_TABLE_COMMAND(shiftTabInTableCell, "Navigate around the cells at same offset in reverse",
                       "shift+tab", tabHandler(s, true))
SCRIVLET_TABLE_COMMAND(backSpaceInTableCell, "Stop at the beginning of the cell", "backspace",
                       backspaceHandler(s))

#undef SCRIVLET_TABLE_COMMAND

const std::vector<CommandShortcutEvent>& tableCommands()
{
    static const std::vector<CommandShortcutEvent> list{
        enterInTableCell(), leftInTableCell(), rightInTableCell(),    upInTableCell(),
        downInTableCell(),  tabInTableCell(),  shiftTabInTableCell(), backSpaceInTableCell()};
    return list;
}

void insertTableAfterSelection(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr node = editorState.getNodeAtPath(selection->end.path);
    if (!node)
        return;
    const QString empty;
    // Two lists of two empty strings give a grid of two columns and two rows.
    const TableNode table = TableNode::fromList(
        {std::vector<QString>{empty, empty}, std::vector<QString>{empty, empty}});
    const auto delta = node->delta();
    Transaction t = editorState.transaction();
    Path path = node->path().next();
    // An empty text block is replaced by the table; one with text, or one that holds no text at
    // all, stays and the table follows it. Picking the slash entry in a paragraph that held only
    // the typed command takes the first branch, because the handler has already removed that text.
    if (delta && delta->isEmpty()) {
        path = node->path();
        t.insertNode(path, table.node());
        t.deleteNode(node);
    } else {
        t.insertNode(path, table.node());
    }
    // In both branches the table ends up at path, so its first child is a cell and that cell's
    // first child is the block that receives the caret.
    t.setAfterSelection(Selection::collapsed({path.child(0).child(0), 0}));
    editorState.apply(t);
}

} // namespace scrivlet
