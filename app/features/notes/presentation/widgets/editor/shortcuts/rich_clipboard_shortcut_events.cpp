/*
 * Copies blocks in two forms, as plain text on the system clipboard and as JSON kept in the
 * process, and on paste works out which form of the clipboard's content to use. A copy fills both
 * stores with the same text; a later paste compares the clipboard's text with the stored one to
 * learn whether the kept blocks still belong to it. The paste runs as a coroutine that tries one
 * kind of content after another and ends at the first that fits. Since the editor may go during a
 * wait or a delayed step, it is held by QPointer and tested again afterwards.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/rich_clipboard_shortcut_events.h"

#include "core/type_error.h"
#include "core/utils/detached_task.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "extensions/command/block_insertion.h"
#include "extensions/command/command_nodes.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_types.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "features/notes/presentation/widgets/editor/shortcuts/clipboard_html_cleaning.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "features/notes/presentation/widgets/editor/shortcuts/windows_clipboard.h"
#include "infra/pure/scrivlet_clipboard.h"

#include <QLoggingCategory>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRichPaste, "varnel.editor.paste")

namespace varnel {

using scrivlet::Attributes;
using scrivlet::Delta;
using scrivlet::EditorState;
using scrivlet::Json;
using scrivlet::KeyEventResult;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;
using scrivlet::Path;
using scrivlet::Position;
using scrivlet::Selection;

namespace {

// The character a link stands behind in a block's text. `_nodeToPlainText` writes the address for
// a run that is exactly this one character and has a string "href"; other runs keep their text.
constexpr QChar objectReplacement = QChar(0xFFFC);

// An empty `nodeJson` means that no copy is stored, whatever `plainText` holds.
struct StoredCopy {
    QString nodeJson;
    QString plainText;
};

// A static inside the function is built at the first call and then shared, so `set` and `get` work
// on the same copy through the reference.
StoredCopy& storedCopy()
{
    static StoredCopy copy;
    return copy;
}

bool isCodeBlock(const Node& block)
{
    return block.type() == NoteBlockTypes::code;
}

// Sends maps and lists back through the two checked casts, so the three functions together walk
// the value to its leaves. Numbers, strings, booleans and null are returned as they are.
Json deepCast(const Json& value)
{
    if (value.is_object())
        return _deepCastMap(value);
    if (value.is_array())
        return _deepCastList(value);
    return value;
}

// The copied blocks of the stored JSON. Throws when the JSON is broken or an entry is no block.
NodeList nodesFromJson(const QString& nodeJson)
{
    // The outer cast makes sure that there is a list to walk, the inner one that each entry is a
    // map before a block is built from it. `_handleRichPaste` catches what is thrown here.
    const Json decoded = _deepCastList(Json::parse(nodeJson.toStdString()));
    NodeList nodes;
    for (const auto& entry : decoded)
        nodes.push_back(Node::fromJson(_deepCastMap(entry)));
    return nodes;
}

// Ignores a missing selection, a caret and a range without blocks before touching either store, so
// the last copy survives such a key press.
KeyEventResult copySelection(EditorState& editorState)
{
    const auto selection = editorState.selection();
    if (!selection || selection->isCollapsed())
        return KeyEventResult::ignored;
    // Normalized, because a selection dragged backwards has its end before its start.
    const NodeList nodes = editorState.getSelectedNodes(selection->normalized());
    if (nodes.empty())
        return KeyEventResult::ignored;
    std::string json = "[";
    QStringList texts;
    for (const auto& node : nodes) {
        // The opening bracket is the one character present before the first block, so a comma is
        // written from the second block on: two blocks a and b give [a,b].
        if (json.size() > 1)
            json += ',';
        node->writeJson(json);
        texts << _nodeToPlainText(*node);
    }
    json += ']';
    const QString text = texts.join(QLatin1Char('\n'));
    // Both stores must get the same text: `RichClipboard::get` hands the blocks back on the
    // strength of that match.
    RichClipboard::set(QString::fromStdString(json), text);
    (void)scrivlet::ScrivletClipboard::setData(text);
    return KeyEventResult::handled;
}

// Deletes after the copy has reported success, so a selection that could not be copied is not
// lost. The ignored result is passed on for a caret.
KeyEventResult cutSelection(EditorState& editorState)
{
    if (copySelection(editorState) == KeyEventResult::ignored)
        return KeyEventResult::ignored;
    scrivlet::deleteSelectedContent(editorState);
    return KeyEventResult::handled;
}

// `pasteAtCaret` at once for a caret; over a range, after the frame that shows the range gone.
void pasteOverSelection(EditorState& editorState, std::function<void(EditorState&)> pasteAtCaret)
{
    const auto selection = editorState.selection();
    if (selection && selection->isCollapsed()) {
        pasteAtCaret(editorState);
        return;
    }
    scrivlet::deleteSelectedContent(editorState);
    // The editor may be closed before the frame comes, hence the QPointer. The paste function is
    // moved into the callback because the caller's copy is gone by then.
    editorState.scheduleAfterNextFrame(
        [state = QPointer<EditorState>(&editorState), paste = std::move(pasteAtCaret)] {
            if (state)
                paste(*state);
        });
}

// `runs` as inserted at `offset` of `text`: a run without attributes of its own takes the
// formatting found there.
Delta runsAt(const Delta& text, int offset, const Delta& runs)
{
    // Read once at the insertion point and used for each bare run: plain "x" pasted into the
    // middle of bold text becomes bold, while an italic run keeps just its italic.
    const auto here = text.sliceAttributes(offset);
    Delta result;
    for (const auto& op : runs) {
        const auto* run = std::get_if<scrivlet::TextInsert>(&op);
        if (!run)
            continue;
        // An attribute map that is present but empty counts as no formatting.
        const bool own = run->attributes && !run->attributes->isEmpty();
        result.insert(run->text, own ? run->attributes : here);
    }
    return result;
}

} // namespace

// Trims the text on the way in, as `get` trims what it compares, so white space added or lost at
// the ends does not break the match.
void RichClipboard::set(const QString& nodeJson, const QString& plainText)
{
    storedCopy() = {nodeJson, plainText.trimmed()};
}

// A different clipboard text means that something else was copied since. Forgetting the blocks
// then keeps them from returning if the same text later turns up from another source.
std::optional<QString> RichClipboard::get(const QString& clipboardText)
{
    StoredCopy& copy = storedCopy();
    if (!copy.nodeJson.isEmpty() && copy.plainText == clipboardText.trimmed())
        return copy.nodeJson;
    copy = {};
    return std::nullopt;
}

// Works depth first. A block "a" with the children "b" and "c" gives "a", "b" and "c" on three
// lines; without text of its own it gives "b" and "c" on two, with no empty line in front.
QString _nodeToPlainText(const Node& node)
{
    QString text;
    const auto delta = node.delta();
    if (delta) {
        for (const auto& op : *delta) {
            const auto* run = std::get_if<scrivlet::TextInsert>(&op);
            if (!run || run->text.isEmpty())
                continue;
            const Json* href = run->attributes ? run->attributes->find("href") : nullptr;
            if (run->text == objectReplacement && href && href->is_string())
                text += QString::fromStdString(href->get<std::string>());
            else
                text += run->text;
        }
    }
    bool first = true;
    for (const auto& child : node.children()) {
        // A block that has a delta gets the line break before its first child even when that delta
        // is empty.
        if (!first || delta)
            text += QLatin1Char('\n');
        text += _nodeToPlainText(*child);
        first = false;
    }
    return text;
}

// Anchored, so an address with other words around it is no match and is pasted as ordinary
// content. The static compiles the pattern once.
const QRegularExpression& _noteLinkPastePattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("varnel://note/([0-9a-f-]{36})")));
    return pattern;
}

// Builds a new map entry by entry; a wrong value at the top throws, while `deepCast` chooses the
// branch for each nested value by its own type.
Json _deepCastMap(const Json& value)
{
    if (!value.is_object())
        throw scrivlet::TypeError(QStringLiteral("a copied block must be a map"));
    Json map = Json::object();
    for (const auto& [key, entry] : value.items())
        map[key] = deepCast(entry);
    return map;
}

Json _deepCastList(const Json& value)
{
    if (!value.is_array())
        throw scrivlet::TypeError(QStringLiteral("copied blocks must be a list"));
    Json list = Json::array();
    for (const auto& entry : value)
        list.push_back(deepCast(entry));
    return list;
}

// With "abcd", the range from 1 to 3 selected and "X" to insert, the result is "abcXd". Callers
// pass a normalized or collapsed selection, so `end` is the later position.
void _pasteTextIntoCodeBlock(EditorState& editorState, const NodePtr& codeBlock,
                             const Selection& selection, const QString& text)
{
    auto transaction = editorState.transaction();
    transaction.insertText(codeBlock, selection.end.offset, text);
    if (transaction.operations().empty())
        return;
    editorState.apply(transaction);
}

// Pasting paragraphs "A" and "B" into the paragraph "Hello world" after "Hello" gives "HelloA",
// "B" and " world", with the caret after "B". The steps below build this from the head and tail of
// the cut text.
void _insertCopiedNodes(EditorState& editorState, const NodeList& nodes)
{
    const auto selection = editorState.selection();
    if (!selection || nodes.empty())
        return;
    const Position end = selection->normalized().end;
    const NodePtr block = editorState.getNodeAtPath(end.path);
    if (!block)
        return;

    // Code takes text alone: each copied block gives one line group of its own text, without
    // nested blocks, and a block without text gives an empty line.
    if (isCodeBlock(*block)) {
        QStringList texts;
        for (const auto& node : nodes) {
            const auto delta = node->delta();
            texts << (delta ? delta->toPlainText() : QString());
        }
        const QString text = texts.join(QLatin1Char('\n'));
        if (!text.isEmpty())
            _pasteTextIntoCodeBlock(editorState, block, Selection::collapsed(end), text);
        return;
    }

    const auto text = block->delta();
    // The stored offset is brought into the text's range before it is used to slice; a block
    // without text uses 0.
    const int offset = text ? std::clamp(end.offset, 0, int(text->length())) : 0;
    const NodePtr& first = nodes.front();
    const auto firstText = first->delta();
    // Joining needs the same block type as well as text on both sides, so a heading pasted into a
    // paragraph remains a block of its own.
    const bool continuesBlock = text && firstText && first->type() == block->type();
    auto transaction = editorState.transaction();

    // One block of the caret block's type: its text joins the caret's, its nested blocks stay out.
    if (continuesBlock && nodes.size() == 1) {
        transaction.insertTextDelta(block, offset, runsAt(*text, offset, *firstText));
        editorState.apply(transaction);
        return;
    }

    // The caret block is cut at the caret. A block without text has nothing to cut: it stays and
    // the pasted blocks follow it, rather than taking its place (a paste never deletes a picture).
    const Delta head = text ? text->slice(0, offset) : Delta();
    const Delta tail = text ? text->slice(offset) : Delta();
    // With the caret at the very start nothing stays in front of the paste, so the pasted blocks
    // take the block's place instead of leaving an empty block above them.
    const bool replaced = text && head.isEmpty();
    auto pasted = nodes.begin();
    if (!head.isEmpty()) {
        // The tail is removed before the first text is added at the same offset; it returns below
        // in a block of its own.
        if (!tail.isEmpty())
            transaction.deleteText(block, offset, int(tail.length()));
        if (continuesBlock) {
            transaction.insertTextDelta(block, offset, runsAt(*text, offset, *firstText));
            ++pasted;
        }
    }
    // At least one block is left here: a single block that continues the text has returned above,
    // and `pasted` skips the first one only when more follow.
    NodeList inserted(pasted, nodes.end());
    const Path at = replaced ? block->path() : block->path().next();
    // Computed before the tail block is added, so it points at the last pasted block: two blocks
    // placed from index 3 give 3 + 2 - 1 = 4.
    const Path last = at.withLast(at.last() + int(inserted.size()) - 1);
    // The rest of the text goes on in a block like the caret's; when the caret's block is
    // replaced, that block also keeps its nested blocks.
    const bool keepsChildren = replaced && !block->children().empty();
    const bool tailBlock = !tail.isEmpty() || keepsChildren;
    if (tailBlock) {
        // The rest keeps the type and the other attributes of the caret's block; just its text is
        // exchanged for the tail.
        Attributes attributes = block->attributes();
        attributes.set("delta", tail.toJson());
        inserted.push_back(Node::create(
            block->type(), std::move(attributes),
            keepsChildren ? scrivlet::command_detail::copiesOfChildren(*block) : NodeList{}));
    }
    const NodePtr& lastPasted = nodes.back();
    Position caret{last, textLengthOf(*lastPasted)};
    // A picture or other block without text cannot hold a text caret. The caret goes to the start
    // of the block after it: the tail block if there is one, otherwise a new empty paragraph.
    if (!isTextBlock(*lastPasted)) {
        if (!tailBlock)
            inserted.push_back(scrivlet::paragraphNode());
        caret = {last.next(), 0};
    }
    if (replaced)
        replaceBlock(transaction, block, inserted);
    else
        transaction.insertNodes(at, inserted);
    // The path counts in the document as it stands after the operations above, not as it was
    // before them.
    transaction.setAfterSelection(Selection::collapsed(caret));
    editorState.apply(transaction);
}

// `_insertCopiedNodes` reads the selection anew when it runs, so after a range it uses the caret
// the deletion left. The callback holds its own list of the blocks.
void _pasteNodes(EditorState& editorState, const NodeList& nodes)
{
    const auto selection = editorState.selection();
    if (!selection || nodes.empty())
        return;
    if (selection->isCollapsed()) {
        _insertCopiedNodes(editorState, nodes);
        return;
    }
    scrivlet::deleteSelectedContent(editorState);
    // After the current event, so that the deletion has taken effect.
    QTimer::singleShot(0, [state = QPointer<EditorState>(&editorState), nodes] {
        if (state)
            _insertCopiedNodes(*state, nodes);
    });
}

// Both parameters are taken by value because the coroutine goes on after the key handler has
// returned. The order of the tests decides the result when the clipboard offers several kinds at
// once.
QCoro::Task<void> _handleRichPaste(QPointer<EditorState> editorState, RichPasteCallbacks callbacks)
{
    const auto data = co_await scrivlet::ScrivletClipboard::getData();
    // Nothing can be pasted without a caret, nor reported as pasted.
    if (!editorState || !editorState->selection())
        co_return;
    const QString clipboardText = data.text.value_or(QString());
    const QString pasteText = clipboardText.trimmed();
    const Selection selection = editorState->selection()->normalized();

    // Code keeps the clipboard's text as it is, but for its line ends.
    if (const auto block = editorState->getNodeAtPath(selection.end.path);
        block && isCodeBlock(*block)) {
        // Windows line ends are replaced first. The other way round, the "\r" of "\r\n" would
        // become a second "\n" and double each line break.
        QString code = clipboardText;
        code.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        code.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!code.isEmpty())
            _pasteTextIntoCodeBlock(*editorState, block, selection, code);
        // Code ends the search even with an empty clipboard text, so blocks, HTML and pictures are
        // not tried for it.
        co_return;
    }

    if (const auto nodeJson = RichClipboard::get(pasteText)) {
        NodeList nodes;
        try {
            nodes = nodesFromJson(*nodeJson);
        } catch (const std::exception&) {
            // The text says nothing of the blocks: it holds the note's content.
            qCWarning(lcRichPaste) << "the copied blocks could not be read back; dropped";
            // Clears the broken copy, so the next paste does not fail on it again; this one goes
            // on with the tests below.
            RichClipboard::set(QString(), QString());
        }
        if (!nodes.empty()) {
            _pasteNodes(*editorState, nodes);
            co_return;
        }
    }

    if (const auto link = _noteLinkPastePattern().match(pasteText); link.hasMatch()) {
        co_await callbacks.onNoteLinkPaste(link.captured(1));
        co_return;
    }

    const auto html = co_await getWindowsClipboardHtml();
    if (!editorState)
        co_return;
    if (html && !html->isEmpty()) {
        // HTML above the limit is left out and the search goes on with the text.
        if (html->size() <= maxPastedHtmlLength) {
            const QString cleaned = _normalizeHtmlForScrivlet(*html);
            // The cleaned HTML is captured by value, as over a range this runs in a later frame.
            // The callback below is told at once, possibly before that.
            pasteOverSelection(*editorState, [cleaned](EditorState& state) {
                scrivlet::pasteHTML(state, cleaned);
            });
            callbacks.onPasteFormat(QStringLiteral("HTML"), cleaned, pasteText);
            co_return;
        }
        qCInfo(lcRichPaste) << "clipboard HTML of" << html->size()
                            << "characters is too large to paste as HTML; reading the text";
    }

    // The text is trimmed, so "abc" followed by a line break is a single line and goes on to the
    // picture test and the standard paste.
    if (!pasteText.isEmpty() && pasteText.contains(QLatin1Char('\n'))) {
        pasteOverSelection(*editorState,
                           [pasteText](EditorState& state) { pasteMarkdown(state, pasteText); });
        callbacks.onPasteFormat(QStringLiteral("Markdown"), std::nullopt, pasteText);
        co_return;
    }

    // A picture comes before a single line of text, which is left to the standard paste at the
    // end.
    const auto image = co_await getWindowsClipboardImage();
    if (!editorState)
        co_return;
    if (image && !image->isEmpty()) {
        co_await callbacks.onImagePaste(*image);
        co_return;
    }

    scrivlet::handlePaste(*editorState);
}

const scrivlet::CommandShortcutEvent& copyWithLinksShortcutEvent()
{
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid for each editor's list.
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Rich copy with link resolution"), QStringLiteral("ctrl+c"), &copySelection);
    return event;
}

const scrivlet::CommandShortcutEvent& cutWithLinksShortcutEvent()
{
    static const scrivlet::CommandShortcutEvent event(
        QStringLiteral("Rich cut with link resolution"), QStringLiteral("ctrl+x"), &cutSelection);
    return event;
}

scrivlet::CommandShortcutEvent
pasteShortcutEvent(std::function<QCoro::Task<void>(QString)> onNoteLinkPaste,
                   std::function<QCoro::Task<void>(QByteArray)> onImagePaste,
                   std::function<void(QString, std::optional<QString>, QString)> onPasteFormat)
{
    RichPasteCallbacks callbacks{std::move(onNoteLinkPaste), std::move(onImagePaste),
                                 std::move(onPasteFormat)};
    // The event keeps the callbacks, and each key press gives the coroutine its own copy, so a
    // running paste does not depend on the event that started it.
    return scrivlet::CommandShortcutEvent(
        QStringLiteral("Rich Paste"), QStringLiteral("ctrl+v"),
        [callbacks = std::move(callbacks)](EditorState& editorState) {
            runDetached(_handleRichPaste(QPointer<EditorState>(&editorState), callbacks),
                        QStringLiteral("rich paste"));
            return KeyEventResult::handled;
        });
}

} // namespace varnel
