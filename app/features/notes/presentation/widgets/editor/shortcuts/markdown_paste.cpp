/*
 * Reads pasted text as Markdown and puts the resulting top-level blocks into the note as siblings
 * of the caret's block. The decoder gets one custom parser, which claims fenced code and declines
 * other elements by giving back an empty list. The edit needs a selection, whose end counts as the
 * caret.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"

#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/blocks/note_block_keys.h"
#include "features/notes/presentation/widgets/editor/shortcuts/block_tree_edits.h"
#include "plugins/markdown/document_markdown_decoder.h"

#include <algorithm>

namespace varnel {

using scrivlet::Attributes;
using scrivlet::Delta;
using scrivlet::MarkdownNode;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::Path;
using scrivlet::Selection;

namespace {

// A fenced block ("pre" holding "code") becomes one "code" block with its language, "text" when
// the fence names none. Everything else is left to the decoder's own parsers.
class MarkdownCodeBlockParser final : public scrivlet::CustomMarkdownParser
{
public:
    NodeList transform(const MarkdownNode& element, const scrivlet::CustomMarkdownParsers&,
                       scrivlet::MarkdownListType, std::optional<int>) const override
    {
        if (!element.isElement() || element.tag() != u"pre")
            return {};
        const auto& children = element.children();
        const auto code = std::find_if(children.begin(), children.end(), [](const auto& child) {
            return child->isElement() && child->tag() == u"code";
        });
        if (code == children.end())
            return {};
        QString language;
        const QString prefix = QStringLiteral("language-");
        // Only the start of the class is tested: "language-cpp" gives "cpp", while a class with
        // another word first counts as no language.
        if (const QString* cls = (*code)->attribute(u"class"); cls && cls->startsWith(prefix))
            language = cls->mid(prefix.size());
        // One closing newline belongs to the fence and would show as an empty last line. Just one
        // goes, so "a\n\n" keeps a blank line that was typed.
        QString content = (*code)->textContent();
        if (content.endsWith(u'\n'))
            content.chop(1);
        Delta delta;
        delta.insert(content);
        return {
            Node::create(NoteBlockTypes::code,
                         Attributes{{"delta", delta.toJson()},
                                    {"language", language.isEmpty() ? std::string("text")
                                                                    : language.toStdString()}})};
    }
};

const scrivlet::CustomMarkdownParsers& pasteParsers()
{
    // Built on first use and shared by later pastes; the parser has no fields, so nothing carries
    // over between them.
    static const scrivlet::CustomMarkdownParsers parsers{
        std::make_shared<MarkdownCodeBlockParser>()};
    return parsers;
}

} // namespace

void pasteMarkdown(scrivlet::EditorState& editorState, const QString& text)
{
    const auto selection = editorState.selection();
    if (!selection)
        return;
    const Path caretPath = selection->end.path;
    if (caretPath.isEmpty())
        return;
    const auto caretBlock = editorState.getNodeAtPath(caretPath);
    // With the caret in block {2}, an empty text block gives {2} and is pushed down to follow the
    // paste; otherwise the blocks start at {3}.
    const Path insertAt =
        caretBlock && isEmptyTextBlock(*caretBlock) ? caretPath : caretPath.next();
    const scrivlet::Document parsed = scrivlet::markdownToDocument(text, pasteParsers());
    const NodeList& blocks = parsed.root()->children();
    // Text that yields no block leaves the note as it was; blocks.back() below also relies on this
    // check.
    if (blocks.empty())
        return;
    // The path the last block has once inserted: two blocks from {3} end at {4}.
    const Path last = insertAt.withLast(insertAt.last() + int(blocks.size()) - 1);
    auto transaction = editorState.transaction();
    transaction.insertNodes(insertAt, blocks);
    transaction.setAfterSelection(Selection::collapsed({last, textLengthOf(*blocks.back())}));
    editorState.apply(transaction);
}

} // namespace varnel
