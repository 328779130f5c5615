// The built-in block parsers' reading of a Markdown document, made straight from cmark's nodes:
// no element tree, no Delta objects, text runs written once in their stored JSON form. Every
// rule below is the one the element tree and the block parsers apply (markdown_tree_parser.cpp,
// markdown_block_parsers.cpp, delta_markdown_decoder.cpp), including their odd corners; a
// document with anything outside them is left to that path.

#include "extensions/blocks/image_node.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_node.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "plugins/link_safety.h"
#include "plugins/markdown/markdown_cmark.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <string_view>

namespace scrivlet {

namespace {

using Keys = ScrivletRichTextKeys;

// Thrown inside the reading when the document needs the element tree.
struct NeedsTree {
};

// Deeper than this the element tree may flatten subtrees; such documents take that path.
constexpr int maxDirectDepth = 200;

// Whether the bytes are strict UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) and do not start with a byte order mark: exactly the texts that a QString round
// trip gives back unchanged.
bool keepsItsBytes(const unsigned char* s, std::size_t n)
{
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// A cmark text as the tree would store it: read into a QString and written back as UTF-8.
std::string storedText(const char* text)
{
    if (!text)
        return {};
    const std::size_t n = std::strlen(text);
    if (keepsItsBytes(reinterpret_cast<const unsigned char*>(text), n))
        return std::string(text, n);
    return QString::fromUtf8(text).toStdString();
}

bool hasTypeString(cmark_node* node, const char* type)
{
    return std::strcmp(cmark_node_get_type_string(node), type) == 0;
}

bool isTableRowHeader(cmark_node* row)
{
    return hasTypeString(row, "table_header") || cmark_gfm_extensions_get_table_row_is_header(row);
}

// Order-blind equality of two attribute maps, as Delta merges runs.
bool sameAttributes(const Json& a, const Json& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || *other != it.value())
            return false;
    }
    return true;
}

// The runs of one block's delta with the text attributes in force, written as stored JSON.
// Adjacent runs with equal attributes merge, empty texts are left out.
class RunWriter
{
public:
    RunWriter() : m_attributes(Json::object()) {}

    void text(std::string text)
    {
        if (text.empty())
            return;
        if (!m_runs.empty() && lastRunMatches()) {
            lastRun().front().second.get_ref<std::string&>() += text;
            return;
        }
        Json::object_t run;
        run.reserve(m_attributes.empty() ? 1 : 2);
        run.emplace_back("insert", std::move(text));
        if (!m_attributes.empty())
            run.emplace_back("attributes", m_attributes);
        m_runs.emplace_back(std::move(run));
        m_changed = false;
    }

    // An existing key keeps its place; a new one goes last.
    void set(const std::string& key, Json value)
    {
        m_attributes[key] = std::move(value);
        m_changed = true;
    }
    void remove(const std::string& key)
    {
        if (m_attributes.erase(key) > 0)
            m_changed = true;
    }

    [[nodiscard]] Json take() { return Json(std::move(m_runs)); }

private:
    [[nodiscard]] Json::object_t& lastRun() { return m_runs.back().get_ref<Json::object_t&>(); }

    [[nodiscard]] bool lastRunMatches()
    {
        if (!m_changed)
            return true;
        const Json::object_t& last = lastRun();
        if (last.size() < 2)
            return m_attributes.empty();
        return sameAttributes(std::next(last.begin())->second, m_attributes);
    }

    Json::array_t m_runs;
    Json m_attributes;
    // Whether the attributes may differ from the last run's.
    bool m_changed = false;
};

class DirectReader
{
public:
    NodeList blocks(cmark_node* document)
    {
        NodeList out;
        for (cmark_node* node = cmark_node_first_child(document); node;
             node = cmark_node_next(node))
            block(node, out);
        return out;
    }

private:
    // --- text runs --------------------------------------------------------------------------

    // `depth`: at least the depth in cmark's tree of every one of the nodes.
    Json delta(const std::vector<cmark_node*>& nodes, int depth)
    {
        RunWriter runs;
        for (cmark_node* node : nodes)
            visit(node, runs, depth);
        return runs.take();
    }

    Json childrenDelta(cmark_node* parent, int parentDepth)
    {
        RunWriter runs;
        visitChildren(parent, runs, parentDepth);
        return runs.take();
    }

    void visitChildren(cmark_node* parent, RunWriter& runs, int depth)
    {
        for (cmark_node* child = cmark_node_first_child(parent); child;
             child = cmark_node_next(child))
            visit(child, runs, depth + 1);
    }

    // A flag attribute over the node's own content (its children, or its literal text).
    void flagged(const std::string& key, cmark_node* node, RunWriter& runs, int depth, bool literal)
    {
        runs.set(key, true);
        if (literal)
            runs.text(storedText(cmark_node_get_literal(node)));
        else
            visitChildren(node, runs, depth);
        runs.remove(key);
    }

    void visit(cmark_node* node, RunWriter& runs, int depth)
    {
        if (depth > maxDirectDepth)
            throw NeedsTree{};
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            runs.text(storedText(cmark_node_get_literal(node)));
            return;
        case CMARK_NODE_SOFTBREAK:
            runs.text(std::string(1, '\n'));
            return;
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_THEMATIC_BREAK:
        case CMARK_NODE_IMAGE: // an image element has attributes but no content
            return;
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK: {
            const char* html = cmark_node_get_literal(node);
            if (html && std::strcmp(html, "<u>") == 0)
                throw NeedsTree{}; // the underline pass regroups the siblings
            runs.text(storedText(html));
            return;
        }
        case CMARK_NODE_CODE:
            if (isFormulaCode(node)) {
                runs.set("formula", storedText(cmark_node_get_literal(node)));
                runs.text(std::string(1, '$'));
                runs.remove("formula");
                return;
            }
            flagged(Keys::code, node, runs, depth, true);
            return;
        case CMARK_NODE_CODE_BLOCK: // "pre" around a flagged "code"
            flagged(Keys::code, node, runs, depth, true);
            return;
        case CMARK_NODE_EMPH:
            flagged(Keys::italic, node, runs, depth, false);
            return;
        case CMARK_NODE_STRONG:
            flagged(Keys::bold, node, runs, depth, false);
            return;
        case CMARK_NODE_LINK: {
            const QString url = QString::fromUtf8(cmark_node_get_url(node));
            if (isSafeLinkTarget(url))
                runs.set(Keys::href, url.toStdString());
            visitChildren(node, runs, depth);
            runs.remove(Keys::href);
            return;
        }
        case CMARK_NODE_LIST:
            if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
                // An "ol" element's "start" is read as JSON, like every other plain attribute.
                if (const int start = cmark_node_get_list_start(node); start != 1) {
                    if (start < 0)
                        throw NeedsTree{};
                    runs.set("start", std::uint64_t(start));
                    visitChildren(node, runs, depth);
                    runs.remove("start");
                    return;
                }
            }
            visitChildren(node, runs, depth);
            return;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_ITEM: // a task item's class and box add nothing to the text
            visitChildren(node, runs, depth);
            return;
        default:
            break;
        }
        if (hasTypeString(node, "strikethrough")) {
            flagged(Keys::strikethrough, node, runs, depth, false);
        } else if (hasTypeString(node, "table")) {
            visitTable(node, runs, depth);
        } else {
            throw NeedsTree{};
        }
    }

    // The head row whole, every later row cut to the head's number of cells.
    void visitTable(cmark_node* table, RunWriter& runs, int depth)
    {
        cmark_node* head = cmark_node_first_child(table);
        if (!head)
            return;
        std::size_t columns = 0;
        for (cmark_node* cell = cmark_node_first_child(head); cell; cell = cmark_node_next(cell)) {
            visitChildren(cell, runs, depth + 2);
            ++columns;
        }
        for (cmark_node* row = cmark_node_next(head); row; row = cmark_node_next(row)) {
            std::size_t taken = 0;
            for (cmark_node* cell = cmark_node_first_child(row); cell && taken < columns;
                 cell = cmark_node_next(cell), ++taken)
                visitChildren(cell, runs, depth + 2);
        }
    }

    // --- blocks -----------------------------------------------------------------------------

    void block(cmark_node* node, NodeList& out)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            paragraph(node, out);
            break;
        case CMARK_NODE_HEADING:
            out.push_back(
                headingNodeFromJson(cmark_node_get_heading_level(node), childrenDelta(node, 1)));
            break;
        case CMARK_NODE_LIST:
            list(node, out, 1);
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            out.push_back(quoteNodeFromJson(childrenDelta(node, 1)));
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            out.push_back(dividerNode());
            break;
        case CMARK_NODE_HTML_BLOCK:
            if (const char* html = cmark_node_get_literal(node);
                html && std::strcmp(html, "<u>") == 0)
                throw NeedsTree{};
            break; // no block parser takes it
        case CMARK_NODE_CODE_BLOCK:
            break; // no block parser takes it
        default:
            if (!hasTypeString(node, "table"))
                throw NeedsTree{};
            table(node, out);
            break;
        }
    }

    void paragraph(cmark_node* node, NodeList& out)
    {
        cmark_node* first = cmark_node_first_child(node);
        if (!first) {
            out.push_back(paragraphNode());
            return;
        }
        if (!cmark_node_next(first) && cmark_node_get_type(first) == CMARK_NODE_IMAGE) {
            out.push_back(imageNode(QString::fromUtf8(cmark_node_get_url(first))));
            return;
        }
        // Each hard line break starts a new paragraph.
        RunWriter runs;
        bool open = false;
        for (cmark_node* child = first; child; child = cmark_node_next(child)) {
            if (cmark_node_get_type(child) != CMARK_NODE_LINEBREAK) {
                visit(child, runs, 2);
                open = true;
            } else if (open) {
                out.push_back(paragraphNodeFromJson(runs.take()));
                runs = RunWriter();
                open = false;
            }
        }
        if (open)
            out.push_back(paragraphNodeFromJson(runs.take()));
    }

    // An item's children as the element tree lists them: a paragraph of a tight list gives
    // its inline nodes in its place.
    static std::vector<cmark_node*> itemChildren(cmark_node* item, bool tight)
    {
        std::vector<cmark_node*> children;
        children.reserve(4);
        for (cmark_node* child = cmark_node_first_child(item); child;
             child = cmark_node_next(child)) {
            if (tight && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                for (cmark_node* inl = cmark_node_first_child(child); inl;
                     inl = cmark_node_next(inl))
                    children.push_back(inl);
            } else {
                children.push_back(child);
            }
        }
        return children;
    }

    static bool isList(cmark_node* node) { return cmark_node_get_type(node) == CMARK_NODE_LIST; }

    // `depth`: the list's depth in cmark's tree.
    void list(cmark_node* node, NodeList& out, int depth)
    {
        if (depth + 3 > maxDirectDepth)
            throw NeedsTree{};
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        const int start = cmark_node_get_list_start(node);
        const std::optional<int> number =
            ordered && start != 1 ? std::optional(start) : std::nullopt;
        const bool tight = cmark_node_get_list_tight(node);
        for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
            std::vector<cmark_node*> children = itemChildren(item, tight);
            if (hasTypeString(item, "tasklist")) {
                // Only a last child list nests under a to-do; anything before it is its text.
                NodeList nested;
                if (!children.empty() && isList(children.back())) {
                    list(children.back(), nested, depth + 2);
                    children.pop_back();
                }
                out.push_back(
                    todoListNodeFromJson(cmark_gfm_extensions_get_tasklist_item_checked(item),
                                         delta(children, depth + 3), std::move(nested)));
                continue;
            }
            // Every trailing list nests under the item.
            std::size_t split = children.size();
            while (split > 0 && isList(children[split - 1]))
                --split;
            NodeList nested;
            for (std::size_t i = split; i < children.size(); ++i)
                list(children[i], nested, depth + 2);
            children.resize(split);
            Json text = delta(children, depth + 3);
            out.push_back(ordered
                              ? numberedListNodeFromJson(std::move(text), number, std::move(nested))
                              : bulletedListNodeFromJson(std::move(text), std::move(nested)));
        }
    }

    // A table with a head row and at least one body row; columns of paragraph cells.
    void table(cmark_node* node, NodeList& out)
    {
        cmark_node* head = cmark_node_first_child(node);
        if (!head || !cmark_node_next(head))
            return;
        if (!isTableRowHeader(head))
            throw NeedsTree{};
        std::vector<cmark_node*> headCells;
        for (cmark_node* cell = cmark_node_first_child(head); cell; cell = cmark_node_next(cell))
            headCells.push_back(cell);
        const std::size_t n = headCells.size();
        if (n == 0)
            return;
        std::vector<TableNode::Column> columns(n);
        std::vector<NodeList*> cells;
        cells.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            auto& column = columns[i].emplace<NodeList>();
            column.push_back(paragraphNodeFromJson(childrenDelta(headCells[i], 3)));
            cells.push_back(&column);
        }
        for (cmark_node* row = cmark_node_next(head); row; row = cmark_node_next(row)) {
            if (isTableRowHeader(row))
                throw NeedsTree{};
            cmark_node* cell = cmark_node_first_child(row);
            for (std::size_t i = 0; i < n; ++i) {
                // A short row is filled with empty cells.
                cells[i]->push_back(
                    paragraphNodeFromJson(cell ? childrenDelta(cell, 3) : Json::array()));
                if (cell)
                    cell = cmark_node_next(cell);
            }
        }
        out.push_back(TableNode::fromList(columns).node());
    }
};

} // namespace

std::optional<NodeList> directMarkdownBlocks(cmark_node* document)
{
    // The debug lines of the fine log (each dropped block, each node inserted) are the element
    // tree path's.
    if (ScrivletEditorLog::editor().isLoggable(ScrivletEditorLog::fineLevel))
        return std::nullopt;
    try {
        return DirectReader().blocks(document);
    } catch (const NeedsTree&) {
        return std::nullopt;
    }
}

} // namespace scrivlet
