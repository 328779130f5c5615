/*
 * Puts selected text on the clipboard and turns clipboard text or HTML into document blocks at the
 * caret. The two paste shortcuts run pastePlainText, which links a selected range to a pasted web
 * address or phone number, or else builds one paragraph per line and hands them to
 * EditorCopyPaste. handlePaste takes another path: one line goes inline and several are decoded as
 * Markdown. pasteHTML decodes blocks, then merges them into the caret block or splits it around
 * them. The steps share the editor state, whose selection gives the target, so the shortcut path
 * deletes a range and reads the selection again before it looks up the block.
 */
#include "extensions/clipboard/clipboard_commands.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/block_keys.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/block_insertion.h"
#include "extensions/command/command_nodes.h"
#include "extensions/command/selection_transform.h"
#include "extensions/command/text_transforms.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"

namespace scrivlet {

namespace {

// Block types that take in the children of a pasted block in pasteSingleLineNode.
const QStringList& listTypes()
{
    static const QStringList types{QString(BlockTypes::bulletedList), QString(BlockTypes::todoList),
                                   QString(BlockTypes::numberedList)};
    return types;
}

// Gives 0 for a block without text, so a caret placed after an image or a divider gets offset 0.
int textLengthOfNode(const Node& node)
{
    const auto delta = node.delta();
    return delta ? int(delta->length()) : 0;
}

bool isPhone(const QString& text)
{
    return clipboardPhoneRegex().match(text).hasMatch();
}

// The link may stand anywhere in the text, while a phone number has to be the whole text.
bool isLinkOrPhone(const QString& text)
{
    return clipboardLinkRegex().match(text).hasMatch() || isPhone(text);
}

// "a\r\nb" gives "a" and "b". Empty text gives one empty line, so callers can rely on at least one
// entry.
QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (auto& line : lines)
        line.remove(QLatin1Char('\r'));
    return lines;
}

QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// Links the first web address in the line, or the whole line when it is a phone number.
// `attributes` is used only for a line with neither; text around an address stays unformatted.
Delta lineDelta(const QString& line, const std::optional<Attributes>& attributes)
{
    Delta delta;
    const auto link = clipboardLinkRegex().match(line);
    const bool phone = !link.hasMatch() && isPhone(line);
    if (!link.hasMatch() && !phone) {
        // An empty line gives an empty delta rather than an insert of no characters.
        if (!line.isEmpty())
            delta.insert(line, attributes);
        return delta;
    }
    // For a 20-character line with an address at 4 to 15, the delta gets three inserts: characters
    // 0 to 4 plain, 4 to 15 linked and 15 to 20 plain. A phone number spans the whole line, so it
    // gives a single insert.
    const qsizetype start = link.hasMatch() ? link.capturedStart() : 0;
    const qsizetype end = link.hasMatch() ? link.capturedEnd() : line.size();
    const QString match = line.mid(start, end - start);
    if (start > 0)
        delta.insert(line.left(start));
    // The shown text stays as typed; only the target gets the prefix, so "555-12" links to
    // "tel:555-12".
    const QString href = isPhone(match) ? QStringLiteral("tel:") + match : match;
    delta.insert(match, Attributes{{"href", href.toStdString()}});
    if (end < line.size())
        delta.insert(line.mid(end));
    return delta;
}

// `node`'s text with `delta` put in front of (or behind) it.
void insertDelta(const NodePtr& node, const Delta& delta, bool insertAfter)
{
    const auto own = node->delta();
    if (!own)
        return;
    // Rebuilds the whole text and changes the node directly, not through a transaction. This suits
    // the callers here, which pass pasted blocks before they are inserted in the document.
    Delta result = insertAfter ? *own : delta;
    result.addAll(insertAfter ? delta : *own);
    node->updateAttributes(Attributes{{"delta", result.toJson()}});
}

void pasteSingleLine(EditorState& state, const Selection& selection, const QString& line)
{
    std::optional<Attributes> attributes;
    if (isLinkOrPhone(line))
        attributes = Attributes{{"href", line.toStdString()}};
    NodePtr node = state.getNodeAtPath(selection.end.path);
    if (!node)
        return;
    const int offset = selection.normalized().start.offset;
    Transaction t = state.transaction();
    t.insertText(node, offset, line, attributes.value_or(Attributes()), false);
    // The caret goes behind the inserted text: 5 characters inserted at offset 3 leave it at 8.
    t.setAfterSelection(Selection::collapsed({node->path(), offset + int(line.size())}));
    state.apply(t);
}

void pasteMarkdown(EditorState& state, const QString& text)
{
    const auto selection = state.selection();
    if (!selection)
        return;
    const QStringList lines = splitLines(text);
    if (lines.size() == 1) {
        pasteSingleLine(state, *selection, lines.front());
        return;
    }
    const Path path = selection->end.path;
    // Blocks go after the caret block by default, and in front of it when its text is empty. A
    // caret block without any text of its own keeps the default.
    Path insertAt = path.next();
    if (NodePtr node = state.getNodeAtPath(path)) {
        const auto delta = node->delta();
        if (delta && delta->toPlainText().isEmpty())
            insertAt = path;
    }
    const Document pasted = markdownToDocument(text);
    const NodeList blocks = pasted.root()->children();
    // Text that decodes to no blocks changes nothing; the code below needs a last block for the
    // caret.
    if (blocks.empty())
        return;
    Transaction t = state.transaction();
    t.insertNodes(insertAt, blocks);
    // The caret ends behind the last top-level block's text: three blocks inserted at [2] occupy
    // [2] to [4], so it goes to [4].
    t.setAfterSelection(
        Selection::collapsed({insertAt.withLast(insertAt.last() + int(blocks.size()) - 1),
                              textLengthOfNode(*blocks.back())}));
    state.apply(t);
}

void pasteRichClipboard(EditorState& state, const ScrivletClipboardData& data)
{
    if (data.text)
        handlePastePlainText(state, *data.text);
}

// Pastes the single block of pasteHTML. An empty caret block is replaced, a block with text merges
// its text into the caret block, and a block without text is inserted behind it.
void pasteSingleLineInText(EditorState& state, int offset, const NodePtr& pasted)
{
    const auto selection = state.selection();
    if (!selection || !selection->isCollapsed())
        return;
    NodePtr node = state.getNodeAtPath(selection->end.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return;
    const Path path = node->path();
    Transaction t = state.transaction();
    if (delta->isEmpty()) {
        // Inserted behind the caret block, which is then deleted, so the pasted block moves up to
        // `path`. That is why the caret below uses `path` and not path.next().
        t.insertNode(path.next(), pasted);
        t.deleteNode(node);
        t.setAfterSelection(Selection::collapsed({path, textLengthOfNode(*pasted)}));
    } else if (const auto text = pasted->delta()) {
        t.insertTextDelta(node, offset, *text);
    } else {
        // A block without text (an image, a divider) follows the caret block.
        t.insertNode(path.next(), pasted);
        t.setAfterSelection(Selection::collapsed({path.next(), 0}));
    }
    state.apply(t);
}

// B split at `offset`: the part before (with B's children) and the part after.
std::pair<NodePtr, NodePtr> sliceNode(const Node& node, const Delta& text, int offset)
{
    // Both parts keep the block's type and other attributes; only the text differs. "hello" split
    // at 2 gives "he" and "llo".
    Attributes attributes = node.attributes();
    attributes.remove("delta");
    Attributes first = attributes;
    first.set("delta", text.slice(0, offset).toJson());
    Attributes second = node.attributes();
    second.set("delta", text.slice(offset).toJson());
    // The children are copied because the originals stay attached to the block that the caller
    // deletes. The second part gets none, so they do not appear twice.
    return {Node::create(node.type(), first, command_detail::copiesOfChildren(node)),
            Node::create(node.type(), second)};
}

// Splits the caret block at `offset` and puts the pasted blocks between the two parts. A caret
// block without text cannot be split, so the blocks follow it whole.
void pasteMultipleLinesInText(EditorState& state, int offset, const NodeList& blocks)
{
    const auto selection = state.selection();
    if (!selection || blocks.size() < 2)
        return;
    // One part of the old block, or the whole block if it has no text, stays in front. With a
    // caret block at [2] and three pasted blocks, these land at [3] to [5], so the caret path is
    // [2 + 3].
    const Path start = selection->start.path;
    const Selection after = Selection::collapsed(
        {start.withLast(start.last() + int(blocks.size())), textLengthOfNode(*blocks.back())});
    NodePtr node = state.getNodeAtPath(start);
    if (!node)
        return;
    Transaction t = state.transaction();
    const auto text = node->delta();
    if (!text) {
        t.insertNodes(node->path().next(), blocks);
    } else {
        auto [first, second] = sliceNode(*node, *text, offset);
        NodeList replacement{first};
        replacement.insert(replacement.end(), blocks.begin(), blocks.end());
        // With the caret at the end of the block the second part is empty and is left out, so no
        // blank block follows the paste. The first part is kept even when empty, as the caret path
        // counts on it.
        if (!second->delta()->isEmpty())
            replacement.push_back(second);
        // Inserting at the old block's own path pushes that block down; deleting it by node rather
        // than by path still removes the right one.
        t.insertNodes(node->path(), replacement);
        t.deleteNode(node);
    }
    t.setAfterSelection(after);
    state.apply(t);
}

// Builds a paste event and returns a reference to it. Each call adds another event, so callers
// store the result in a static.
const CommandShortcutEvent& makePasteCommand(const char* key, const char* command, const char* mac)
{
    // Holds pointers so that the events stay in place when the vector grows; references returned
    // earlier would otherwise dangle.
    static std::vector<std::unique_ptr<CommandShortcutEvent>> keep;
    keep.push_back(std::make_unique<CommandShortcutEvent>(
        QString::fromUtf8(key), QString::fromUtf8(command),
        CommandShortcutEventHandler([](EditorState& state) {
            if (!state.selection())
                return KeyEventResult::ignored;
            const auto data = ScrivletClipboard::getData().result();
            // An empty clipboard changes nothing, yet the key still counts as handled.
            if (data.text && !data.text->isEmpty())
                pastePlainText(state, *data.text);
            return KeyEventResult::handled;
        }),
        QString::fromUtf8(mac)));
    return *keep.back();
}

} // namespace

// Needs http or https, then a dotted host ending in at least two letters. A path after the host
// runs up to the next white space.
const QRegularExpression& clipboardLinkRegex()
{
    static const QRegularExpression regex(
        QStringLiteral(R"(https?://(?:www\.)?[a-zA-Z0-9\-\.]+\.[a-zA-Z]{2,}(?:/[^\s]*)?)"));
    return regex;
}

// Needs at least two digits, with at most one separator between neighbours: "555-12 34" matches,
// "555--12" and "7" do not.
const QRegularExpression& clipboardPhoneRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(^\+?(?:[0-9][\s.\-]?)+[0-9]$)"));
    return regex;
}

const CommandShortcutEvent& copyCommand()
{
    static const CommandShortcutEvent event(
        QStringLiteral("copy the selected content"), QStringLiteral("ctrl+c"),
        CommandShortcutEventHandler([](EditorState& state) {
            const auto selection = state.selection();
            if (!selection || selection->isCollapsed())
                return KeyEventResult::ignored;
            const QString text =
                getTextInSelection(state, selection->normalized()).join(QLatin1Char('\n'));
            // Selected blocks without any text leave the clipboard as it was.
            if (!text.isEmpty())
                (void)ScrivletClipboard::setData(text);
            return KeyEventResult::handled;
        }),
        QStringLiteral("cmd+c"));
    return event;
}

const CommandShortcutEvent& cutCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("cut the selected content"),
                                            QStringLiteral("ctrl+x"),
                                            CommandShortcutEventHandler([](EditorState& state) {
                                                // Unlike the copy shortcut this accepts a caret, for
                                                // which handleCut takes the whole block.
                                                if (!state.selection())
                                                    return KeyEventResult::ignored;
                                                handleCut(state);
                                                return KeyEventResult::handled;
                                            }),
                                            QStringLiteral("cmd+x"));
    return event;
}

const CommandShortcutEvent& pasteCommand()
{
    // The static makes makePasteCommand run once, however often this is called.
    static const CommandShortcutEvent& event =
        makePasteCommand("paste the content", "ctrl+v", "cmd+v");
    return event;
}

const CommandShortcutEvent& pasteTextWithoutFormattingCommand()
{
    static const CommandShortcutEvent& event =
        makePasteCommand("paste the content as plain text", "ctrl+shift+v", "cmd+shift+v");
    return event;
}

const std::vector<CommandShortcutEvent>& pasteCommands()
{
    // The list holds copies of both events, which differ in description and keys but run the same
    // handler.
    static const std::vector<CommandShortcutEvent> list{pasteCommand(),
                                                        pasteTextWithoutFormattingCommand()};
    return list;
}

// The order of the first three steps matters: formatting and the link check both need the selected
// range, which the third step deletes.
void pastePlainText(EditorState& editorState, const QString& text)
{
    // Read while the range still exists, since deleting it can remove the text that carries the
    // formatting.
    const auto attributes = getDeltaAttributesInSelectionStart(editorState);
    if (maybeConvertToUrlOrPhone(editorState, text))
        return;
    if (!EditorCopyPaste::deleteSelectionIfNeeded(editorState))
        return;
    NodeList nodes;
    // White space is cut from the end of each line and kept at its start. Blank lines become empty
    // paragraphs, so "a\n\nb" gives three nodes.
    for (const auto& line : text.split(QLatin1Char('\n'))) {
        QString clean = line;
        clean.remove(QLatin1Char('\r'));
        nodes.push_back(paragraphNode({.delta = lineDelta(trimmedRight(clean), attributes)}));
    }
    // Splitting gives at least one node, so the else branch has two or more, as
    // pasteMultiLineNodes requires.
    if (nodes.size() == 1)
        EditorCopyPaste::pasteSingleLineNode(editorState, nodes.front());
    else
        EditorCopyPaste::pasteMultiLineNodes(editorState, nodes);
}

// Returns false before any change to the document, so pastePlainText can go on with a normal
// paste.
bool maybeConvertToUrlOrPhone(EditorState& editorState, const QString& text)
{
    const auto selection = editorState.selection();
    if (!selection || selection->isCollapsed() || !selection->isSingle())
        return false;
    if (!isLinkOrPhone(text))
        return false;
    // A range selected backwards would give a negative length below. Offsets 7 to 2 become 2 to 7,
    // and 5 characters are formatted.
    const Selection n = selection->normalized();
    NodePtr node = editorState.getNodeAtPath(n.start.path);
    if (!node)
        return false;
    const QString href = isPhone(text) ? QStringLiteral("tel:") + text : text;
    Transaction t = editorState.transaction();
    t.formatText(node, n.start.offset, n.end.offset - n.start.offset,
                 Attributes{{"href", href.toStdString()}});
    editorState.apply(t);
    return true;
}

std::optional<Selection> EditorCopyPaste::deleteSelectionIfNeeded(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return std::nullopt;
    if (selection->isCollapsed())
        return selection;
    deleteSelection(editorState, *selection);
    // The deletion changes the selection, so the old value must not be used; the state is asked
    // again.
    return editorState.selection();
}

// An empty paragraph is replaced by the pasted block, type included. Any other block with text
// keeps its type and takes in only the pasted text at the caret. For pastePlainText the range is
// already gone, so the deletion step here just returns the caret.
void EditorCopyPaste::pasteSingleLineNode(EditorState& editorState, const NodePtr& pasted)
{
    const auto selection = deleteSelectionIfNeeded(editorState);
    if (!selection)
        return;
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    const auto delta = node ? node->delta() : std::nullopt;
    if (!delta)
        return;
    Transaction t = editorState.transaction();
    if (delta->isEmpty() && node->type() == BlockTypes::paragraph) {
        // The pasted block's children come first and the replaced paragraph's follow, so nested
        // blocks survive the replacement.
        NodeList children = command_detail::copiesOfChildren(*pasted);
        for (auto& child : command_detail::copiesOfChildren(*node))
            children.push_back(std::move(child));
        const Path path = node->path();
        t.insertNode(path, pasted->copyWith(std::nullopt, std::nullopt, std::move(children)));
        t.deleteNode(node);
        t.setAfterSelection(Selection::collapsed({path, textLengthOfNode(*pasted)}));
    } else if (const auto text = pasted->delta()) {
        t.insertTextDelta(node, selection->start.offset, *text);
        // A list block also takes the pasted children, placed in front of its own.
        if (listTypes().contains(node->type()) && !pasted->children().empty())
            t.insertNodes(node->path().child(0), command_detail::copiesOfChildren(*pasted));
    }
    editorState.apply(t);
}

// Follows the last child down to the deepest level, the same walk as calculatePath, so the length
// and the path describe the same block.
int EditorCopyPaste::calculateLength(const NodeList& nodes)
{
    if (nodes.empty())
        return 0;
    const NodePtr& last = nodes.back();
    if (!last->children().empty())
        return calculateLength(last->children());
    return textLengthOfNode(*last);
}

// `nodes` must not be empty. Three nodes pasted at [2], the last with two children, give [4] and
// then, going on from [4, 0], [4, 1].
Path EditorCopyPaste::calculatePath(const Path& path, const NodeList& nodes)
{
    Path result = path.withLast(path.last() + int(nodes.size()) - 1);
    const NodePtr& last = nodes.back();
    if (!last->children().empty())
        return calculatePath(result.child(0), last->children());
    return result;
}

// Joins the text before the caret to the first pasted block and the text behind it to the last.
// Pasting "x" and "y" into "Hello" at offset 2 gives "Hex" and "yllo", with the caret after "y".
void EditorCopyPaste::pasteMultiLineNodes(EditorState& editorState, const NodeList& pastedNodes)
{
    if (pastedNodes.size() < 2)
        return;
    const auto selection = deleteSelectionIfNeeded(editorState);
    if (!selection)
        return;
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    const auto text = node ? node->delta() : std::nullopt;
    if (!text)
        return;
    // Copies only the list: the blocks are still the caller's, and the steps below change their
    // text and children.
    NodeList nodes = pastedNodes;
    // A first block without text cannot take the text before the caret, so the caret block stays
    // whole and all nodes follow it.
    if (!nodes.front()->delta()) {
        Transaction t = editorState.transaction();
        t.insertNodes(node->path().next(), nodes);
        editorState.apply(t);
        return;
    }
    const int caret = selection->start.offset;
    // Length and path are taken before the remaining text and the old children are added to the
    // last block. Measured later, they would put the caret behind the old content instead of
    // behind the pasted one.
    const int length = calculateLength(nodes);
    const Path caretPath = calculatePath(node->path(), nodes);
    if (!text->isEmpty()) {
        insertDelta(nodes.front(), text->slice(0, caret), false);
        if (nodes.back()->delta())
            insertDelta(nodes.back(), text->slice(caret), true);
    } else if (node->type() != BlockTypes::paragraph) {
        // An empty block of another type, such as a to-do item, passes its type to the first
        // pasted block. Attributes of the pasted block win where both have the same key.
        Attributes merged = node->attributes();
        for (const auto& [key, value] : nodes.front()->attributesRef().items())
            merged.set(key, value);
        nodes.front() = nodes.front()->copyWith(node->type(), merged);
    }
    // The old block is deleted below, so copies of its children move to the last pasted block.
    for (auto& child : command_detail::copiesOfChildren(*node))
        nodes.back()->insert(child);
    const Path path = node->path();
    Transaction t = editorState.transaction();
    // Insertion and deletion share one transaction. The nodes take over the old block's path,
    // which is the start calculatePath counted from.
    t.insertNodes(path, nodes);
    t.deleteNode(node);
    t.setAfterSelection(Selection::collapsed({caretPath, length}));
    editorState.apply(t);
}

void handleCopy(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection)
        return;
    const Selection n = selection->normalized();
    QString text;
    if (n.isCollapsed()) {
        NodePtr node = editorState.getNodeAtPath(n.end.path);
        if (!node)
            return;
        const auto delta = node->delta();
        // A caret block without text puts an empty string on the clipboard, whereas the copy
        // shortcut leaves the clipboard alone for a caret.
        text = delta ? delta->toPlainText() : QString();
    } else {
        if (editorState.getSelectedNodes(n).empty())
            return;
        text = getTextInSelection(editorState, n).join(QLatin1Char('\n'));
    }
    (void)ScrivletClipboard::setData(text);
}

void handleCut(EditorState& editorState)
{
    // Copying has to come first, as it reads the content that the next call deletes.
    handleCopy(editorState);
    deleteSelectedContent(editorState);
}

void handlePaste(EditorState& editorState)
{
    const ScrivletClipboardData data = ScrivletClipboard::getData().result();
    const auto selection = editorState.selection();
    // With a caret there is nothing to delete and the paste runs at once. Otherwise the content is
    // deleted first and the paste waits for a later frame.
    if (selection && selection->isCollapsed()) {
        pasteRichClipboard(editorState, data);
        return;
    }
    deleteSelectedContent(editorState);
    // The editor state may be destroyed before the callback runs; the QPointer is then null and
    // the paste is dropped.
    QPointer<EditorState> state(&editorState);
    // The clipboard data is captured by value because this function has returned by then.
    // pasteRichClipboard reads the selection only when it runs, so it uses the one left after the
    // deletion.
    editorState.scheduleAfterNextFrame([state, data] {
        if (state)
            pasteRichClipboard(*state, data);
    });
}

void pasteHTML(EditorState& editorState, const QString& html)
{
    const auto selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    ScrivletEditorLog::keyboard().debug(QStringLiteral("paste html: ") + html);
    const Document document = htmlToDocument(html);
    NodeList blocks;
    // Drops blocks whose text is empty but keeps those without any text, such as images. The count
    // that is left decides between merging and splitting.
    for (const auto& block : document.root()->children()) {
        const auto delta = block->delta();
        if (!delta || !delta->isEmpty())
            blocks.push_back(block);
    }
    if (blocks.empty())
        return;
    const int offset = selection->normalized().start.offset;
    if (blocks.size() == 1)
        pasteSingleLineInText(editorState, offset, blocks.front());
    else
        pasteMultipleLinesInText(editorState, offset, blocks);
}

void handlePastePlainText(EditorState& editorState, const QString& text)
{
    const auto selection = editorState.selection();
    if (!selection)
        return;
    // A final line break counts as a second line, so "a\n" is decoded as Markdown while "a" is
    // inserted inline.
    const QStringList lines = splitLines(text);
    if (lines.size() == 1)
        pasteSingleLine(editorState, selection->normalized(), lines.front());
    else
        pasteMarkdown(editorState, text);
}

} // namespace scrivlet
