/*
 * Implements the keyboard commands that move the caret, extend the selection and scroll the view.
 * Small handlers fix a direction and a range and pass them to shared helpers, which find the
 * target position and update the selection with a reason that tells listeners where the change
 * came from. Throughout, "forward" means towards the document start, and left or right is turned
 * into forward or not by comparing it with the text direction of the caret's block. The macro near
 * the end wraps each handler in a command with its keys, and the last functions group the arrow
 * commands into lists.
 */
#include "extensions/command/caret_movement.h"

#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/selection_transform.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"

#include <cmath>

namespace scrivlet {

namespace {

// Used for the Home, End and page scrolling commands; the jumps to a document edge that also move
// the caret do not take a duration.
constexpr int scrollDurationMs = 150;

// Null when the editor has no services or no scroll service, so each caller checks the result.
ScrivletScrollService* scrollServiceOf(const EditorState& editorState)
{
    EditorServices* services = editorServicesOf(editorState);
    return services ? services->scrollService() : nullptr;
}

void setUiSelection(EditorState& editorState, const Selection& selection)
{
    editorState.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
}

// Moves the end of the selection and keeps its start as the anchor. It reads the selection without
// checking it, so callers must first make sure that there is one. The extra flag marks the change
// as an extension from the anchor.
void extendTo(EditorState& editorState, const Position& end)
{
    editorState.updateSelectionWithReason(editorState.selection()->copyWith(std::nullopt, end),
                                          SelectionUpdateReason::uiEvent,
                                          QVariantMap{{selectionExtendedFromAnchorKey, true}});
}

// The key counts as handled whenever there is a selection, even if the caret had nowhere to go.
KeyEventResult moveBy(EditorState& editorState, bool forward, SelectionMoveRange range)
{
    if (!editorState.selection())
        return KeyEventResult::ignored;
    if (forward)
        moveCursorForward(editorState, range);
    else
        moveCursorBackward(editorState, range);
    return KeyEventResult::handled;
}

// Left goes forward (towards the document start) in a left-to-right block.
KeyEventResult moveLeft(EditorState& s)
{
    return moveBy(s, !isRTL(s), SelectionMoveRange::character);
}
KeyEventResult moveRight(EditorState& s)
{
    return moveBy(s, isRTL(s), SelectionMoveRange::character);
}
// In a right-to-left block this moves towards the end of the text, since the command is tied to
// the left side: its macOS key is Cmd with the left arrow.
KeyEventResult moveToBegin(EditorState& s)
{
    return moveBy(s, !isRTL(s), SelectionMoveRange::line);
}
KeyEventResult moveToEnd(EditorState& s)
{
    return moveBy(s, isRTL(s), SelectionMoveRange::line);
}

// One or two word moves: two when only white space lies between the caret and the boundary.
KeyEventResult moveWord(EditorState& editorState, bool left)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    const Position end = selection->end;
    const NodePtr node = editorState.getNodeAtPath(end.path);
    if (!node)
        return KeyEventResult::ignored;
    const auto delta = node->delta();
    if (!delta)
        return KeyEventResult::ignored;
    const QString text = delta->toPlainText();
    const bool rtl = isRTL(editorState);
    // Left in a left-to-right block and right in a right-to-left one look towards the start.
    const bool forward = left != rtl;
    // This only looks up where one word move would land, to decide how many moves are needed; the
    // caret itself moves in the loop below.
    const auto boundary = moveHorizontal(editorState, end, forward, SelectionRange::word);
    int from = 0;
    int to = 0;
    // Without a boundary the outcome depends on the direction. In a left-to-right block the key is
    // consumed and nothing moves; right in a right-to-left block is ignored; left in a
    // right-to-left block goes on with the text from the caret to the end.
    if (!boundary) {
        if (!left && rtl)
            return KeyEventResult::ignored;
        if (!rtl)
            return KeyEventResult::handled;
        from = end.offset;
        to = int(text.size());
    } else {
        // The boundary lies before or after the caret depending on the direction, so the two
        // offsets are put in ascending order.
        from = std::min(boundary->offset, end.offset);
        to = std::max(boundary->offset, end.offset);
    }
    // The boundary's path is not compared with the caret's, so its offset is limited to this
    // block's text. `from` is clamped first because it is the lower bound for `to`, which keeps
    // the length below from being negative.
    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, from, int(text.size()));
    // In "foo bar" with the caret at 4 and a boundary at 3, the text between is a single space, so
    // a second move carries the caret past the gap to the word itself. With a boundary at 0 the
    // text is "foo " and one move is enough. An empty stretch also gives two.
    const int moves = text.mid(from, to - from).trimmed().isEmpty() ? 2 : 1;
    for (int i = 0; i < moves; ++i)
        moveBy(editorState, forward, SelectionMoveRange::word);
    return KeyEventResult::handled;
}

KeyEventResult moveLeftWord(EditorState& s)
{
    return moveWord(s, true);
}
KeyEventResult moveRightWord(EditorState& s)
{
    return moveWord(s, false);
}

// Starts from the selection's end, so repeated presses keep growing or shrinking the same
// selection around its anchor. Unlike a plain move, it reports the key as ignored when there is no
// target.
KeyEventResult extendHorizontal(EditorState& editorState, bool left, SelectionRange range)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    // Left in a left-to-right block gives true != false, so forward; left in a right-to-left block
    // gives true != true, so backward.
    const bool forward = left != isRTL(editorState);
    const auto target = moveHorizontal(editorState, selection->end, forward, range);
    if (!target)
        return KeyEventResult::ignored;
    extendTo(editorState, *target);
    return KeyEventResult::handled;
}

KeyEventResult selectLeft(EditorState& s)
{
    return extendHorizontal(s, true, SelectionRange::character);
}
KeyEventResult selectRight(EditorState& s)
{
    return extendHorizontal(s, false, SelectionRange::character);
}
KeyEventResult selectLeftWord(EditorState& s)
{
    return extendHorizontal(s, true, SelectionRange::word);
}
KeyEventResult selectRightWord(EditorState& s)
{
    return extendHorizontal(s, false, SelectionRange::word);
}

KeyEventResult extendToLineEdge(EditorState& editorState, bool home)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    const NodeList nodes = editorState.getNodesInSelection(*selection);
    if (nodes.empty())
        return KeyEventResult::ignored;
    // If the last block has no selectable view the end stays where it is; the selection is then
    // set again with the same range and the key is still consumed.
    Position target = selection->end;
    if (SelectableMixin* view = selectableOf(editorState, *nodes.back())) {
        // Home means the start in a left-to-right block and the end in a right-to-left one, which
        // matches the plain Home move. The positions are the first and last of the view as a
        // whole.
        const bool toStart = home != (view->textDirection() == Qt::RightToLeft);
        target = toStart ? view->start() : view->end();
    }
    extendTo(editorState, target);
    return KeyEventResult::handled;
}

KeyEventResult selectToBegin(EditorState& s)
{
    return extendToLineEdge(s, true);
}
KeyEventResult selectToEnd(EditorState& s)
{
    return extendToLineEdge(s, false);
}

// Shared by the four up and down commands. The target is sought from the selection's end, so a
// plain move from a range collapses it to one line above or below that end.
KeyEventResult moveLine(EditorState& editorState, bool upwards, bool extend)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return KeyEventResult::ignored;
    const auto target = moveVertical(editorState, selection->end, upwards);
    if (extend) {
        // With no line to go to, an extension leaves the selection as it is and lets the key pass
        // on.
        if (!target)
            return KeyEventResult::ignored;
        extendTo(editorState, *target);
        return KeyEventResult::handled;
    }
    // A plain move collapses the selection at the target. When moveVertical finds none, the
    // selection is cleared and the key still counts as handled.
    if (target)
        setUiSelection(editorState, Selection::collapsed(*target));
    else
        editorState.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    return KeyEventResult::handled;
}

KeyEventResult moveUp(EditorState& s)
{
    return moveLine(s, true, false);
}
KeyEventResult moveDown(EditorState& s)
{
    return moveLine(s, false, false);
}
KeyEventResult selectUp(EditorState& s)
{
    return moveLine(s, true, true);
}
KeyEventResult selectDown(EditorState& s)
{
    return moveLine(s, false, true);
}

// Shared by the four commands for the top and bottom of the document. The block is looked up
// before anything changes, so a document without a selectable block neither scrolls nor loses its
// selection.
KeyEventResult moveToDocumentEdge(EditorState& editorState, bool top, bool extend)
{
    if (!editorState.selection())
        return KeyEventResult::ignored;
    const NodePtr block = top ? getFirstSelectable(editorState) : getLastSelectable(editorState);
    if (!block)
        return KeyEventResult::ignored;
    const Position target = top ? blockStart(*block) : blockEnd(*block);
    // Scrolling is optional: without a scroll service the caret or selection still moves to the
    // edge.
    if (ScrivletScrollService* scroll = scrollServiceOf(editorState)) {
        if (top)
            scroll->jumpToTop();
        else
            scroll->jumpToBottom();
    }
    if (extend)
        extendTo(editorState, target);
    else
        setUiSelection(editorState, Selection::collapsed(target));
    return KeyEventResult::handled;
}

KeyEventResult moveToTop(EditorState& s)
{
    return moveToDocumentEdge(s, true, false);
}
KeyEventResult selectToTop(EditorState& s)
{
    return moveToDocumentEdge(s, true, true);
}
KeyEventResult moveToBottom(EditorState& s)
{
    return moveToDocumentEdge(s, false, false);
}
KeyEventResult selectToBottom(EditorState& s)
{
    return moveToDocumentEdge(s, false, true);
}

// Only the view moves. The selection is neither needed nor changed, unlike in the commands that
// take the caret to the top.
KeyEventResult scrollToTop(EditorState& editorState)
{
    ScrivletScrollService* scroll = scrollServiceOf(editorState);
    if (!scroll)
        return KeyEventResult::ignored;
    scroll->scrollTo(scroll->minScrollExtent(), scrollDurationMs);
    return KeyEventResult::handled;
}

KeyEventResult scrollToBottom(EditorState& editorState)
{
    ScrivletScrollService* scroll = scrollServiceOf(editorState);
    if (!scroll)
        return KeyEventResult::ignored;
    scroll->scrollTo(scroll->maxScrollExtent(), scrollDurationMs);
    return KeyEventResult::handled;
}

// Both page keys move a page from the current offset, which after a jump may be negative with
// content above; the service clamps the target.
KeyEventResult pageUp(EditorState& editorState)
{
    ScrivletScrollService* scroll = scrollServiceOf(editorState);
    if (!scroll)
        return KeyEventResult::ignored;
    const auto page = scroll->onePageHeight();
    // The second half of the test below lets the key pass on when the view already stands at its
    // minimum extent.
    const double dy = scroll->dy();
    if (!page || !(std::isnan(dy) || dy > scroll->minScrollExtent()))
        return KeyEventResult::ignored;
    // At offset 900 with a page of 600 the target is 300. At offset 200 it is -400, which is
    // passed on as it is because the limit is applied by the service.
    scroll->scrollTo(dy - *page, scrollDurationMs);
    return KeyEventResult::handled;
}

KeyEventResult pageDown(EditorState& editorState)
{
    ScrivletScrollService* scroll = scrollServiceOf(editorState);
    if (!scroll)
        return KeyEventResult::ignored;
    const auto page = scroll->onePageHeight();
    if (!page)
        return KeyEventResult::ignored;
    // An offset that is not a number counts as 0, so the first page down then goes to exactly one
    // page height. There is no check for the lower edge here.
    const double dy = scroll->dy();
    scroll->scrollTo((std::isnan(dy) ? 0 : dy) + *page, scrollDurationMs);
    return KeyEventResult::handled;
}

// Needs a selection to start from, so the key passes on while the editor has no caret. When no
// block can be selected the key is consumed and the selection stays.
KeyEventResult selectAll(EditorState& editorState)
{
    if (editorState.document().root()->children().empty() || !editorState.selection())
        return KeyEventResult::ignored;
    const NodePtr last = getLastSelectable(editorState);
    if (!last)
        return KeyEventResult::handled;
    // The start is fixed at offset 0 of the first top-level block and only the end is looked up.
    // The separate reason lets listeners tell this from a caret move.
    editorState.updateSelectionWithReason(Selection{Position{Path{0}, 0}, blockEnd(*last)},
                                          SelectionUpdateReason::selectAll);
    return KeyEventResult::handled;
}

// The selection is cleared first, whether or not there is a keyboard service to close, and the key
// is consumed even when nothing was selected.
KeyEventResult exitEditing(EditorState& editorState)
{
    editorState.setSelection(std::nullopt);
    if (EditorServices* services = editorServicesOf(editorState))
        if (ScrivletKeyboardService* keyboard = services->keyboardService())
            keyboard->closeKeyboard();
    return KeyEventResult::handled;
}

// Defines a public accessor around one command that is built on first use and then shared. The
// second argument is the command's descriptive text and the third its key combination; both must
// be string literals because of QStringLiteral. The handler must be a plain function, since its
// address is taken.
#define SCRIVLET_CARET_COMMAND(name, key, command, handler, macOS)                                 \
    const CommandShortcutEvent& name()                                                             \
    {                                                                                              \
        static const CommandShortcutEvent event(QStringLiteral(key), QStringLiteral(command),      \
                                                &handler, macOS);                                  \
        return event;                                                                              \
    }

// Stands in the macOS place for commands that name no separate key combination there.
const std::optional<QString> none = std::nullopt;

} // namespace

// Looks at the block that holds the selection's end. It answers false when there is no selection,
// block or view, so the callers fall back to left-to-right behaviour.
bool isRTL(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection)
        return false;
    const NodePtr node = editorState.getNodeAtPath(selection->end.path);
    SelectableMixin* view = node ? selectableOf(editorState, *node) : nullptr;
    return view && view->textDirection() == Qt::RightToLeft;
}

// Wraps a key literal as the optional that the macOS argument expects; like the command macro it
// is undefined again after the table.
#define MAC(text) std::optional<QString>(QStringLiteral(text))

// A new command needs an entry here and a declaration for its accessor. The same key can mean
// different things per platform: "home" is the main key for moving to the line start, but the
// macOS key for scrolling to the top, so the line start has Cmd with the left arrow there. Check
// both columns for clashes before changing a key.
SCRIVLET_CARET_COMMAND(moveCursorLeftCommand, "move the cursor backward one character",
                       "arrow left", moveLeft, none)
SCRIVLET_CARET_COMMAND(moveCursorToBeginCommand, "move the cursor at the start of line", "home",
                       moveToBegin, MAC("cmd+arrow left"))
SCRIVLET_CARET_COMMAND(moveCursorToLeftWordCommand, "move the cursor to the left word",
                       "ctrl+arrow left", moveLeftWord, MAC("alt+arrow left"))
SCRIVLET_CARET_COMMAND(moveCursorLeftSelectCommand, "move the cursor left select",
                       "shift+arrow left", selectLeft, none)
SCRIVLET_CARET_COMMAND(moveCursorBeginSelectCommand, "move cursor to select till start of line",
                       "shift+home", selectToBegin, MAC("cmd+shift+arrow left"))
SCRIVLET_CARET_COMMAND(moveCursorLeftWordSelectCommand, "move the cursor to select the left word",
                       "ctrl+shift+arrow left", selectLeftWord, MAC("alt+shift+arrow left"))
SCRIVLET_CARET_COMMAND(moveCursorRightCommand, "move the cursor forward one character",
                       "arrow right", moveRight, none)
SCRIVLET_CARET_COMMAND(moveCursorToEndCommand, "move the cursor to the end of line", "end",
                       moveToEnd, MAC("cmd+arrow right"))
SCRIVLET_CARET_COMMAND(moveCursorToRightWordCommand, "move the cursor to the right word",
                       "ctrl+arrow right", moveRightWord, MAC("alt+arrow right"))
SCRIVLET_CARET_COMMAND(moveCursorRightSelectCommand, "move the cursor right select",
                       "shift+arrow right", selectRight, none)
SCRIVLET_CARET_COMMAND(moveCursorEndSelectCommand, "move cursor to select till end of line",
                       "shift+end", selectToEnd, MAC("cmd+shift+arrow right"))
SCRIVLET_CARET_COMMAND(moveCursorRightWordSelectCommand, "move the cursor to select the right word",
                       "ctrl+shift+arrow right", selectRightWord, MAC("alt+shift+arrow right"))
SCRIVLET_CARET_COMMAND(moveCursorUpCommand, "move the cursor upward", "arrow up", moveUp, none)
SCRIVLET_CARET_COMMAND(moveCursorTopSelectCommand, "move cursor to start of file and select all",
                       "ctrl+shift+arrow up", selectToTop, MAC("cmd+shift+arrow up"))
SCRIVLET_CARET_COMMAND(moveCursorTopCommand, "move cursor to start of file", "ctrl+arrow up",
                       moveToTop, MAC("cmd+arrow up"))
SCRIVLET_CARET_COMMAND(moveCursorUpSelectCommand, "move cursor up and select one line",
                       "shift+arrow up", selectUp, MAC("shift+arrow up"))
SCRIVLET_CARET_COMMAND(moveCursorDownCommand, "move the cursor downward", "arrow down", moveDown,
                       none)
SCRIVLET_CARET_COMMAND(moveCursorBottomSelectCommand, "move cursor to end of file and select all",
                       "ctrl+shift+arrow down", selectToBottom, MAC("cmd+shift+arrow down"))
SCRIVLET_CARET_COMMAND(moveCursorBottomCommand, "move cursor to end of file", "ctrl+arrow down",
                       moveToBottom, MAC("cmd+arrow down"))
SCRIVLET_CARET_COMMAND(moveCursorDownSelectCommand, "move cursor down and select one line",
                       "shift+arrow down", selectDown, MAC("shift+arrow down"))
SCRIVLET_CARET_COMMAND(homeCommand, "scroll to the top of the document", "ctrl+home", scrollToTop,
                       MAC("home"))
SCRIVLET_CARET_COMMAND(endCommand, "scroll to the bottom of the document", "ctrl+end",
                       scrollToBottom, MAC("end"))
SCRIVLET_CARET_COMMAND(pageUpCommand, "scroll one page up", "page up", pageUp, none)
SCRIVLET_CARET_COMMAND(pageDownCommand, "scroll one page down", "page down", pageDown, none)
SCRIVLET_CARET_COMMAND(selectAllCommand, "select all the selectable content", "ctrl+a", selectAll,
                       MAC("cmd+a"))
SCRIVLET_CARET_COMMAND(exitEditingCommand, "exit the editing mode", "escape", exitEditing, none)

#undef MAC
#undef SCRIVLET_CARET_COMMAND

const std::vector<CommandShortcutEvent>& arrowLeftKeys()
{
    // The list holds copies of the commands and is filled once, on the first call. Besides the
    // arrow key itself it takes in the moves to the line start, plain and selecting, although
    // their main key is Home.
    static const std::vector<CommandShortcutEvent> keys{
        moveCursorLeftCommand(),        moveCursorToBeginCommand(),
        moveCursorToLeftWordCommand(),  moveCursorLeftSelectCommand(),
        moveCursorBeginSelectCommand(), moveCursorLeftWordSelectCommand()};
    return keys;
}

const std::vector<CommandShortcutEvent>& arrowRightKeys()
{
    // Mirrors the left list entry by entry, with the End key in the place of Home.
    static const std::vector<CommandShortcutEvent> keys{
        moveCursorRightCommand(),       moveCursorToEndCommand(),
        moveCursorToRightWordCommand(), moveCursorRightSelectCommand(),
        moveCursorEndSelectCommand(),   moveCursorRightWordSelectCommand()};
    return keys;
}

const std::vector<CommandShortcutEvent>& arrowUpKeys()
{
    // Covers single lines and the jumps to the document start; the scrolling commands for Home and
    // Page Up are not part of it and must be registered on their own.
    static const std::vector<CommandShortcutEvent> keys{
        moveCursorUpCommand(), moveCursorTopSelectCommand(), moveCursorTopCommand(),
        moveCursorUpSelectCommand()};
    return keys;
}

const std::vector<CommandShortcutEvent>& arrowDownKeys()
{
    // The counterpart for moving down; End and Page Down scrolling are likewise left out.
    static const std::vector<CommandShortcutEvent> keys{
        moveCursorDownCommand(), moveCursorBottomSelectCommand(), moveCursorBottomCommand(),
        moveCursorDownSelectCommand()};
    return keys;
}

} // namespace scrivlet
