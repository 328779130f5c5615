/*
 * Parses Markdown with cmark-gfm and turns the result into a tree of HTML-like elements and texts.
 * CmarkDocument runs the parser with the table, strikethrough, task list, autolink and "$…$"
 * extensions; convert() then walks cmark's nodes without recursion, and applyUnderline() pairs raw
 * "<u>" tags among the finished siblings. The address of formulaMarker ties the parsing step to
 * the later ones, which recognise a formula by it. formulaScan holds per-thread search state that
 * is reset around each parse.
 */
#include "plugins/markdown/markdown_tree_parser.h"

#include "plugins/link_safety.h"
#include "plugins/markdown/markdown_cmark.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace scrivlet {

namespace {

// --- the "$…$" formula syntax ----------------------------------------------------------------

// The inline text cmark hands an extension (the layout of its chunk type).
struct InlineText {
    // matchFormula reads cmark's chunk through a cast to this struct, so the order and width of
    // the fields must stay those of the library's type.
    const unsigned char* data;
    std::int32_t len;
    std::int32_t alloc;
};

// Where the last failed search for a closing "$" started in the current inline text: no later
// opening can close either, which keeps runs of lone dollar signs linear.
struct FormulaScan {
    // Block and data together identify one inline text. They are only compared, never followed.
    const cmark_node* block = nullptr;
    const unsigned char* data = nullptr;
    int failedFrom = -1;
};
thread_local FormulaScan formulaScan;

// Marks the code span that carries a formula. A formula is a code span rather than a custom
// inline node because a table cell only accepts cmark's own inline types: the library drops a
// custom node returned inside a cell without freeing it (a leak, and the formula lost).
char formulaMarker;

// Called by cmark at a "$". A returned node replaces the source up to the new offset; null leaves
// the sign to be read as ordinary text. In "a $x$ b" the opening is at 2, the search starts at 4
// and matches there, the formula is the one byte "x" and parsing resumes at 5.
cmark_node* matchFormula(cmark_syntax_extension*, cmark_parser*, cmark_node* parent,
                         unsigned char character, cmark_inline_parser* inlineParser)
{
    if (character != '$')
        return nullptr;
    const auto* text =
        reinterpret_cast<const InlineText*>(cmark_inline_parser_get_chunk(inlineParser));
    const unsigned char* s = text->data;
    const int n = text->len;
    const int start = cmark_inline_parser_get_offset(inlineParser);
    // An opening sign needs a byte after it and no other "$" beside it, so "$$x$$" stays text.
    if (start + 1 >= n || s[start + 1] == '$' || (start > 0 && s[start - 1] == '$'))
        return nullptr;
    // Whether a "$" can close does not depend on the opening, so a search that failed from an
    // earlier offset has already ruled out every later one.
    if (formulaScan.block == parent && formulaScan.data == s && formulaScan.failedFrom >= 0 &&
        start >= formulaScan.failedFrom)
        return nullptr;
    // The byte after the opening is known not to be "$", so the search can begin one further on
    // and a formula is never empty.
    for (int i = start + 2; i < n; ++i) {
        // A closing sign must stand alone too: "$a$$b$" skips the pair in the middle and gives the
        // formula "a$$b".
        if (s[i] == '$' && s[i - 1] != '$' && (i + 1 >= n || s[i + 1] != '$')) {
            const std::string formula(reinterpret_cast<const char*>(s + start + 1),
                                      std::size_t(i - start - 1));
            cmark_node* node =
                cmark_node_new_with_mem(CMARK_NODE_CODE, cmark_get_default_mem_allocator());
            cmark_node_set_literal(node, formula.c_str());
            // Only the address matters; cmark does not own it and has nothing to free.
            cmark_node_set_user_data(node, &formulaMarker);
            cmark_inline_parser_set_offset(inlineParser, i + 1);
            return node;
        }
    }
    formulaScan = {parent, s, start};
    return nullptr;
}

// Built on the first call and kept for the life of the process, so each document attaches the same
// extension.
cmark_syntax_extension* formulaExtension()
{
    static cmark_syntax_extension* extension = [] {
        cmark_syntax_extension* ext = cmark_syntax_extension_new("formula");
        cmark_syntax_extension_set_match_inline_func(ext, matchFormula);
        // The list carries the character code itself in its data pointer, not a pointer to a
        // character.
        cmark_llist* chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                                reinterpret_cast<void*>(std::uintptr_t('$')));
        cmark_syntax_extension_set_special_inline_chars(ext, chars);
        return ext;
    }();
    return extension;
}

// --- cmark tree to our tree ------------------------------------------------------------------

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString typeString(cmark_node* node)
{
    return QString::fromLatin1(cmark_node_get_type_string(node));
}

// Compared in place: a text made for each node's type would cost more than the comparison.
bool typeIs(cmark_node* node, const char* type)
{
    return std::strcmp(cmark_node_get_type_string(node), type) == 0;
}

// Only a paragraph directly inside the item counts. One in a quote within a tight item has the
// quote as its parent and keeps its "p".
bool inTightList(cmark_node* paragraph)
{
    cmark_node* item = cmark_node_parent(paragraph);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM)
        return false;
    cmark_node* list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
}

// Gives an image its "alt" text and stands in for subtrees nested too deep to convert. Soft breaks
// become newlines, hard breaks add nothing, and a formula gives its source without the dollar
// signs.
QString plainText(cmark_node* root)
{
    QString text;
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        // Containers are reported on entry and again on exit; text is taken on entry alone.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            text += fromUtf8(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_SOFTBREAK:
            text += QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return text;
}

// An element for a container node; null when the node adds no element (a paragraph in a tight
// list item) and `transparent` is set.
MarkdownNodePtr elementFor(cmark_node* node, bool& transparent)
{
    transparent = false;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        if (inTightList(node)) {
            transparent = true;
            return nullptr;
        }
        return MarkdownNode::element(QStringLiteral("p"));
    case CMARK_NODE_HEADING:
        return MarkdownNode::element(QStringLiteral("h%1").arg(cmark_node_get_heading_level(node)));
    case CMARK_NODE_BLOCK_QUOTE:
        return MarkdownNode::element(QStringLiteral("blockquote"));
    case CMARK_NODE_LIST:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
            auto ol = MarkdownNode::element(QStringLiteral("ol"));
            // A list starting at 3 gets start="3"; one starting at 1 gets no attribute.
            if (const int start = cmark_node_get_list_start(node); start != 1)
                ol->setAttribute(QStringLiteral("start"), QString::number(start));
            return ol;
        }
        return MarkdownNode::element(QStringLiteral("ul"));
    case CMARK_NODE_ITEM: {
        auto li = MarkdownNode::element(QStringLiteral("li"));
        // A task item is still of cmark's item type, so only its type string tells it apart. The
        // checkbox goes in now, which puts it ahead of the children convert() adds later.
        if (typeIs(node, "tasklist")) {
            li->setAttribute(QStringLiteral("class"), QStringLiteral("task-list-item"));
            auto input = MarkdownNode::element(
                QStringLiteral("input"), {{QStringLiteral("type"), QStringLiteral("checkbox")}});
            if (cmark_gfm_extensions_get_tasklist_item_checked(node))
                input->setAttribute(QStringLiteral("checked"), QStringLiteral("true"));
            li->children().push_back(input);
        }
        return li;
    }
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        return MarkdownNode::element(QStringLiteral("section"),
                                     {{QStringLiteral("class"), QStringLiteral("footnotes")}});
    case CMARK_NODE_EMPH:
        return MarkdownNode::element(QStringLiteral("em"));
    case CMARK_NODE_STRONG:
        return MarkdownNode::element(QStringLiteral("strong"));
    case CMARK_NODE_LINK: {
        auto a = MarkdownNode::element(QStringLiteral("a"));
        const QString url = fromUtf8(cmark_node_get_url(node));
        // A rejected target leaves an "a" without "href", so the link's text is still kept.
        if (isSafeLinkTarget(url))
            a->setAttribute(QStringLiteral("href"), url);
        if (const QString title = fromUtf8(cmark_node_get_title(node)); !title.isEmpty())
            a->setAttribute(QStringLiteral("title"), title);
        return a;
    }
    default:
        break;
    }
    // Extension node types get their numbers at run time and cannot be case labels, hence the
    // comparison by type string.
    if (typeIs(node, "strikethrough"))
        return MarkdownNode::element(QStringLiteral("del"));
    if (typeIs(node, "table"))
        return MarkdownNode::element(QStringLiteral("table"));
    if (typeIs(node, "table_row") || typeIs(node, "table_header"))
        return MarkdownNode::element(QStringLiteral("tr"));
    if (typeIs(node, "table_cell")) {
        cmark_node* row = cmark_node_parent(node);
        const bool header = row && (typeIs(row, "table_header") ||
                                    cmark_gfm_extensions_get_table_row_is_header(row));
        return MarkdownNode::element(header ? QStringLiteral("th") : QStringLiteral("td"));
    }
    // Any other container keeps cmark's own type name as its tag.
    return MarkdownNode::element(typeString(node));
}

// A node without children of its own in our tree; null for nothing.
MarkdownNodePtr leafFor(cmark_node* node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
        return MarkdownNode::text(fromUtf8(cmark_node_get_literal(node)));
    case CMARK_NODE_SOFTBREAK:
        return MarkdownNode::text(QStringLiteral("\n"));
    case CMARK_NODE_LINEBREAK:
        return MarkdownNode::element(QStringLiteral("br"));
    case CMARK_NODE_CODE:
        // Tested before ordinary code, since both are code spans to cmark. The source goes into
        // the attribute and a single "$" is the text, the same pair the direct reading writes.
        if (cmark_node_get_user_data(node) == &formulaMarker) {
            return MarkdownNode::element(
                QStringLiteral("formula"),
                {{QStringLiteral("formula"), fromUtf8(cmark_node_get_literal(node))}},
                {MarkdownNode::text(QStringLiteral("$"))});
        }
        return MarkdownNode::element(QStringLiteral("code"), {},
                                     {MarkdownNode::text(fromUtf8(cmark_node_get_literal(node)))});
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK: {
        auto text = MarkdownNode::text(fromUtf8(cmark_node_get_literal(node)));
        // The flag lets applyUnderline() tell a real tag from ordinary text with the same
        // characters.
        text->rawHtml = true;
        return text;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        return MarkdownNode::element(QStringLiteral("hr"));
    case CMARK_NODE_CODE_BLOCK: {
        auto code =
            MarkdownNode::element(QStringLiteral("code"), {},
                                  {MarkdownNode::text(fromUtf8(cmark_node_get_literal(node)))});
        // Only the first word of the info string counts: "cpp numbered" gives "language-cpp".
        if (const QString info = fromUtf8(cmark_node_get_fence_info(node)); !info.isEmpty())
            code->setAttribute(QStringLiteral("class"),
                               QStringLiteral("language-") + info.section(QLatin1Char(' '), 0, 0));
        return MarkdownNode::element(QStringLiteral("pre"), {}, {code});
    }
    case CMARK_NODE_IMAGE: {
        auto img = MarkdownNode::element(
            QStringLiteral("img"), {{QStringLiteral("src"), fromUtf8(cmark_node_get_url(node))},
                                    {QStringLiteral("alt"), plainText(node)}});
        if (const QString title = fromUtf8(cmark_node_get_title(node)); !title.isEmpty())
            img->setAttribute(QStringLiteral("title"), title);
        return img;
    }
    case CMARK_NODE_FOOTNOTE_REFERENCE: {
        const QString label = fromUtf8(cmark_node_get_literal(node));
        auto a = MarkdownNode::element(QStringLiteral("a"),
                                       {{QStringLiteral("href"), QStringLiteral("#fn-") + label}},
                                       {MarkdownNode::text(label)});
        return MarkdownNode::element(QStringLiteral("sup"),
                                     {{QStringLiteral("class"), QStringLiteral("footnote-ref")}},
                                     {a});
    }
    default:
        return nullptr;
    }
}

// Must list the same kinds as leafFor(). A kind named only here would be dropped, and one named
// only there would go to elementFor() instead.
bool isLeafType(cmark_node* node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_IMAGE:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        return true;
    default:
        return false;
    }
}

// Wraps the rows of a table in "thead" and "tbody"; body rows get as many cells as the head.
void groupTableRows(MarkdownNode& table)
{
    MarkdownNodes rows = std::move(table.children());
    table.children().clear();
    if (rows.empty())
        return;
    auto head = MarkdownNode::element(QStringLiteral("thead"), {}, {rows.front()});
    const std::size_t columns = rows.front()->children().size();
    table.children().push_back(head);
    if (rows.size() < 2)
        return;
    auto body = MarkdownNode::element(QStringLiteral("tbody"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // With a head of three cells, a row of one gains two empty "td" and a row of five loses
        // its last two.
        auto& cells = rows[i]->children();
        while (cells.size() < columns)
            cells.push_back(MarkdownNode::element(QStringLiteral("td")));
        if (cells.size() > columns)
            cells.resize(columns);
        body->children().push_back(rows[i]);
    }
    table.children().push_back(body);
}

MarkdownNodes convert(cmark_node* document, int maxDepth)
{
    auto root = MarkdownNode::element(QStringLiteral("#root"));
    // Raw pointers suffice because each element is owned by its parent's child list, up to root.
    // Growth of such a list moves the shared pointers, not the nodes.
    std::vector<MarkdownNode*> stack{root.get()};
    // One entry per entered container: whether it pushed an element.
    std::vector<bool> pushed;
    // While set, the events inside this node are skipped (its content is already taken).
    cmark_node* skipUntil = nullptr;
    cmark_iter* iter = cmark_iter_new(document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (node == document)
            continue;
        if (skipUntil) {
            if (event == CMARK_EVENT_EXIT && node == skipUntil)
                skipUntil = nullptr;
            continue;
        }
        if (isLeafType(node)) {
            if (event != CMARK_EVENT_ENTER)
                continue;
            if (auto leaf = leafFor(node))
                stack.back()->children().push_back(leaf);
            // An image's children are already in its "alt", so their events are skipped until its
            // exit. A leaf without children needs no skipping, and the exit of an empty image is
            // dropped by the check above.
            if (cmark_node_first_child(node))
                skipUntil = node;
            continue;
        }
        if (event == CMARK_EVENT_ENTER) {
            // The stack includes the root, so with maxDepth 1 a top-level block becomes an element
            // and a container inside it becomes plain text. Nothing is added to pushed, because
            // the skipping branch also consumes this node's exit.
            if (int(stack.size()) > maxDepth) {
                stack.back()->children().push_back(MarkdownNode::text(plainText(node)));
                skipUntil = node;
                continue;
            }
            bool transparent = false;
            MarkdownNodePtr element = elementFor(node, transparent);
            if (transparent) {
                // The entry keeps exits matched to entries. With no element pushed, the
                // paragraph's inline nodes land directly in the list item.
                pushed.push_back(false);
                continue;
            }
            stack.back()->children().push_back(element);
            stack.push_back(element.get());
            pushed.push_back(true);
        } else {
            if (pushed.empty())
                continue;
            const bool didPush = pushed.back();
            pushed.pop_back();
            if (!didPush)
                continue;
            MarkdownNode* done = stack.back();
            stack.pop_back();
            // Grouping waits for the table's exit, when its rows and cells are all in place.
            if (done->tag() == QLatin1String("table"))
                groupTableRows(*done);
        }
    }
    cmark_iter_free(iter);
    return std::move(root->children());
}

// --- "<u>…</u>" on one line -----------------------------------------------------------------

bool endsLine(const MarkdownNode& node)
{
    if (!node.isElement())
        return node.textValue().contains(QLatin1Char('\n'));
    // A "br" has no text to search, so its tag is checked.
    if (node.tag() == QLatin1String("br"))
        return true;
    return node.textContent().contains(QLatin1Char('\n'));
}

// The match is exact: a tag with attributes or capital letters stays text.
bool isRawTag(const MarkdownNode& node, QLatin1String tag)
{
    return !node.isElement() && node.rawHtml && node.textValue() == tag;
}

// Pairs tags among siblings only, so an opening and a closing tag under different parents stay
// text. The depth limit bounds the recursion; anything deeper is left as it is.
void applyUnderline(MarkdownNodes& nodes, int depth)
{
    if (depth > 512)
        return;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!isRawTag(*nodes[i], QLatin1String("<u>")))
            continue;
        // Zero can mean "none found" because a closing tag is always at index 1 or later.
        std::size_t close = 0;
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            // The search does not stop at a match, so the last "</u>" before the line ends wins.
            // In "<u>a<u>b</u></u>" the tag at 0 pairs with the one at 5, and the inner pair is
            // left to the recursive call.
            if (isRawTag(*nodes[j], QLatin1String("</u>")))
                close = j;
            else if (endsLine(*nodes[j]))
                break;
        }
        if (close == 0)
            continue;
        MarkdownNodes inner(nodes.begin() + std::ptrdiff_t(i) + 1,
                            nodes.begin() + std::ptrdiff_t(close));
        applyUnderline(inner, depth + 1);
        // The element takes the opening tag's place, then everything through the closing tag is
        // erased, so the loop goes on with the sibling that followed it.
        nodes[i] = MarkdownNode::element(QStringLiteral("u"), {}, std::move(inner));
        nodes.erase(nodes.begin() + std::ptrdiff_t(i) + 1,
                    nodes.begin() + std::ptrdiff_t(close) + 1);
    }
    for (auto& node : nodes) {
        // The content of a "u" was already handled before it was wrapped.
        if (node->isElement() && node->tag() != QLatin1String("u"))
            applyUnderline(node->children(), depth + 1);
    }
}

} // namespace

CmarkDocument::CmarkDocument(const QString& markdown)
{
    // cmark's extension registry is global to the process, so it is filled once however many
    // documents are made.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES;
    m_parser = cmark_parser_new(options);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(m_parser, ext);
    }
    // Attached directly, as this extension is not looked up in the registry.
    cmark_parser_attach_syntax_extension(m_parser, formulaExtension());
    const QByteArray utf8 = markdown.toUtf8();
    // The saved addresses may be reused by a new document, where a leftover entry could wrongly
    // suppress a formula. Inline text is parsed during finish, so the state is cleared before
    // feeding and again after finish.
    formulaScan = {};
    cmark_parser_feed(m_parser, utf8.constData(), std::size_t(utf8.size()));
    m_root = cmark_parser_finish(m_parser);
    formulaScan = {};
}

// The finished tree belongs to the caller and not to the parser, so each is freed on its own.
CmarkDocument::~CmarkDocument()
{
    cmark_node_free(m_root);
    cmark_parser_free(m_parser);
}

bool isFormulaCode(cmark_node* code)
{
    return cmark_node_get_user_data(code) == &formulaMarker;
}

MarkdownNodes markdownTreeOf(cmark_node* document, int maxDepth)
{
    MarkdownNodes nodes = convert(document, maxDepth);
    // Runs after the conversion, since pairing needs complete sibling lists.
    applyUnderline(nodes, 0);
    return nodes;
}

// The returned nodes hold their own copies of the text, so they outlive the cmark document
// released here.
MarkdownNodes parseMarkdownTree(const QString& markdown, int maxDepth)
{
    const CmarkDocument document(markdown);
    return markdownTreeOf(document.root(), maxDepth);
}

} // namespace scrivlet
