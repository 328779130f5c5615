/*
 * Parses HTML with gumbo and copies the body into an HtmlDomNode tree. The bytes are first scanned
 * by capHtmlNesting, which cuts out start tags beyond the attribute and nesting limits. Gumbo then
 * builds its tree in an arena with a memory budget, and convertTree copies that tree, flattening
 * elements past the depth limit to text. The copy has to be finished before the arena and the
 * source bytes go. A null result means that memory or budget ran out, or that no body was found.
 */
#include "plugins/html/html_parser.h"

#include <gumbo.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace scrivlet {

namespace {

// A bump allocator for one parse: nothing is freed until the parse is over, so gumbo's own
// (recursive) tree destruction is never needed. Going over the budget jumps out of the parse.
struct Arena {
    // Owned malloc blocks, released together by the destructor.
    std::vector<char*> blocks;
    // Next free byte of the block in use; left counts the bytes from here to its end.
    char* cursor = nullptr;
    std::size_t left = 0;
    // Sum of all rounded requests, which is what the budget limits. Unused block tails are not
    // counted.
    std::size_t used = 0;
    std::size_t budget = 0;
    // Filled by parseWithin before gumbo allocates anything; a jump to it is valid only while that
    // call is still running.
    std::jmp_buf overBudget;

    ~Arena()
    {
        for (char* block : blocks)
            std::free(block);
    }
};

// One mebibyte, the smallest block taken from malloc.
constexpr std::size_t blockSize = 1 << 20;

void* arenaAllocate(void* userdata, std::size_t size)
{
    auto* arena = static_cast<Arena*>(userdata);
    // Rounds up to a multiple of 16 so that each returned pointer keeps malloc's usual alignment:
    // 20 becomes 32, and 16 stays 16.
    size = (size + 15) & ~std::size_t(15);
    arena->used += size;
    // Tested before any memory is taken. The jump lands in parseWithin, which then returns null.
    if (arena->used > arena->budget)
        std::longjmp(arena->overBudget, 1);
    if (size > arena->left) {
        // A request that does not fit starts a new block, at least blockSize long and longer if
        // the request needs it.
        const std::size_t length = std::max(size, blockSize);
        char* block = static_cast<char*>(std::malloc(length));
        if (!block)
            std::longjmp(arena->overBudget, 1);
        arena->blocks.push_back(block);
        // A request that fills its block is handed out whole, which leaves the previous block
        // current with its remaining space still usable.
        if (size == length)
            return block;
        arena->cursor = block;
        arena->left = length;
    }
    void* result = arena->cursor;
    arena->cursor += size;
    arena->left -= size;
    return result;
}

// Individual frees do nothing; the memory goes back when the arena is destroyed.
void arenaFree(void*, void*) {}

GumboOutput* parseWithin(Arena& arena, const QByteArray& data)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaFree;
    options.userdata = &arena;
    // Parse errors are not read here, so none are recorded, which also spares the budget.
    options.max_errors = 0;
    // Gives 0 when called directly and 1 when the allocator jumps back. It has to come before the
    // parse, since the allocator may jump at its first request.
    if (setjmp(arena.overBudget) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, data.constData(), std::size_t(data.size()));
}

QString elementName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // For a tag gumbo does not know, the name is cut out of the source bytes, which must therefore
    // still exist: X-Note comes out as x-note.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// Joins the text below a node in document order and ignores comments. It stands in for elements
// that lie too deep to copy.
void collectText(const GumboNode* root, QString& out)
{
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += QString::fromUtf8(node->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboVector& children = node->v.element.children;
            // Pushing from the last child down makes the first one pop first; counting from length
            // to 1 keeps the unsigned index from wrapping below zero.
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
            break;
        }
        default:
            break;
        }
    }
}

// Copies the name and attributes but no children; convertTree adds those. Lower-casing also
// flattens the mixed-case SVG attribute names that gumbo restores, such as viewBox.
HtmlDomNodePtr convertElement(const GumboNode* node)
{
    const GumboElement& element = node->v.element;
    std::vector<HtmlDomNode::Attribute> attributes;
    attributes.reserve(element.attributes.length);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        attributes.emplace_back(QString::fromUtf8(attribute->name).toLower(),
                                QString::fromUtf8(attribute->value));
    }
    return HtmlDomNode::element(elementName(element), std::move(attributes));
}

// Iterative copy of a gumbo subtree.
HtmlDomNodePtr convertTree(const GumboNode* root, int maxDepth)
{
    // The root counts as depth 0 and is copied whatever the limit is.
    HtmlDomNodePtr result = convertElement(root);
    // Pairs an element with its copy. The target pointer stays valid because its parent, or result
    // for the root, owns it by pointer.
    struct Frame {
        const GumboNode* source;
        HtmlDomNode* target;
        int depth;
    };
    std::vector<Frame> stack{{root, result.get(), 0}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const GumboVector& children = frame.source->v.element.children;
        // Children are appended to the target in this loop before any of them is entered, so
        // sibling order in the copy does not depend on the stack.
        std::vector<Frame> pending;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                frame.target->append(HtmlDomNode::text(QString::fromUtf8(child->v.text.text)));
                break;
            case GUMBO_NODE_COMMENT:
                frame.target->append(HtmlDomNode::comment(QString::fromUtf8(child->v.text.text)));
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                // With a limit of 3, elements at depths 1 and 2 are copied, and one at depth 3 is
                // replaced by its joined text, or by nothing if it has none.
                if (frame.depth + 1 >= maxDepth) {
                    QString text;
                    collectText(child, text);
                    if (!text.isEmpty())
                        frame.target->append(HtmlDomNode::text(std::move(text)));
                } else {
                    HtmlDomNode* target = frame.target->append(convertElement(child));
                    pending.push_back({child, target, frame.depth + 1});
                }
                break;
            default:
                break;
            }
        }
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            stack.push_back(*it);
    }
    return result;
}

const GumboNode* findChild(const GumboNode* parent, GumboTag tag)
{
    // Passing null through lets lookups be chained, as parseHtmlBody does for html and then body.
    if (!parent)
        return nullptr;
    // Documents and elements keep their children in different members of a union, so the node type
    // decides which one may be read.
    const GumboVector& children = parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children
                                                                      : parent->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag)
            return child;
    }
    return nullptr;
}

// --- nesting guard ---------------------------------------------------------------------------

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// These hold no content and so never count as open. The list includes image, which HTML parsing
// turns into img. Names are expected in lower case.
bool isVoid(const std::string& name)
{
    static const char* const names[] = {"area",   "base",   "basefont", "bgsound", "br",
                                        "col",    "embed",  "frame",    "hr",      "img",
                                        "input",  "keygen", "link",     "meta",    "param",
                                        "source", "track",  "wbr",      "image"};
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// After such a start tag the scan jumps ahead to the end tag, so markup-like text inside is not
// counted as nesting.
bool isRawText(const std::string& name)
{
    static const char* const names[] = {"script", "style",   "textarea", "title",   "xmp",
                                        "iframe", "noembed", "noframes", "noscript"};
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// Elements whose end tag HTML allows to be left out. A new one ends a nearby open one of the same
// name, so a thousand li tags without end tags do not count as a thousand levels.
bool closesSibling(const std::string& name)
{
    static const char* const names[] = {"p",  "li", "dt", "dd",    "option", "optgroup",
                                        "tr", "td", "th", "tbody", "thead",  "tfoot"};
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

qsizetype findText(const QByteArray& data, qsizetype from, const char* needle)
{
    return data.indexOf(needle, from);
}

// Position of "</name" (any case) at or after `from`, or -1.
qsizetype findEndTag(const QByteArray& data, qsizetype from, const std::string& name)
{
    const qsizetype n = data.size();
    qsizetype i = from;
    while (true) {
        i = data.indexOf("</", i);
        if (i < 0)
            return -1;
        // The length test comes first and keeps the comparison inside the data near its end.
        if (i + 2 + qsizetype(name.size()) <= n &&
            qstrnicmp(data.constData() + i + 2, name.c_str(), name.size()) == 0)
            return i;
        i += 2;
    }
}

} // namespace

// One pass over the bytes with an approximate stack of open element names. Only start tags over a
// limit are cut out, while the text and end tags that belong to them stay. An unterminated
// construct ends the scan and is kept. If nothing was cut, the input is returned unchanged.
QByteArray capHtmlNesting(const QByteArray& html, const HtmlParseLimits& limits)
{
    const char* s = html.constData();
    const qsizetype n = html.size();
    // Lower-case names of the elements taken to be open, outermost first.
    std::vector<std::string> open;
    // Number of svg and math entries in the open stack; pushes and popTo keep the two in step.
    int foreignDepth = 0;
    QByteArray out;
    bool dropped = false;
    // Bytes before this offset are already in out or were cut; those after it are appended at the
    // next cut or at the end.
    qsizetype copied = 0;
    qsizetype i = 0;

    // Closes the entry at index and everything opened inside it.
    auto popTo = [&](std::size_t index) {
        for (std::size_t k = index; k < open.size(); ++k) {
            if (open[k] == "svg" || open[k] == "math")
                --foreignDepth;
        }
        open.resize(index);
    };
    // Searches the innermost window entries, newest first, and gives the index from the bottom of
    // the stack, or -1.
    auto findOpen = [&](const std::string& name, std::size_t window) -> std::ptrdiff_t {
        const std::size_t stop = open.size() > window ? open.size() - window : 0;
        for (std::size_t k = open.size(); k > stop; --k) {
            if (open[k - 1] == name)
                return std::ptrdiff_t(k - 1);
        }
        return -1;
    };

    while (i < n) {
        const char* lt = static_cast<const char*>(std::memchr(s + i, '<', std::size_t(n - i)));
        if (!lt)
            break;
        const qsizetype j = lt - s;
        if (j + 1 >= n)
            break;
        const char next = s[j + 1];
        if (next == '!' && j + 3 < n && s[j + 2] == '-' && s[j + 3] == '-') {
            // The search starts after the four opening characters; a comment that is never closed
            // runs to the end of the input.
            const qsizetype end = findText(html, j + 4, "-->");
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            const qsizetype end = html.indexOf('>', j + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (next == '/' && j + 2 < n && isAsciiAlpha(s[j + 2])) {
            qsizetype k = j + 2;
            std::string name;
            while (k < n && !isSpace(s[k]) && s[k] != '/' && s[k] != '>')
                name += char(std::tolower(static_cast<unsigned char>(s[k++])));
            const qsizetype end = html.indexOf('>', k);
            // With div and b open, an end tag for div closes both. An end tag that matches nothing
            // leaves the stack alone.
            if (const auto index = findOpen(name, open.size()); index >= 0)
                popTo(std::size_t(index));
            i = end < 0 ? n : end + 1;
            continue;
        }
        // Without a letter after it the bracket is plain text, as in 1 < 2, and the scan resumes
        // one byte later.
        if (!isAsciiAlpha(next)) {
            i = j + 1;
            continue;
        }
        // A start tag: its name, then attributes up to the closing ">" outside quotes.
        qsizetype k = j + 1;
        std::string name;
        while (k < n && !isSpace(s[k]) && s[k] != '/' && s[k] != '>')
            name += char(std::tolower(static_cast<unsigned char>(s[k++])));
        int attributes = 0;
        bool inName = false;
        char quote = 0;
        // Set from an equals sign until its value begins. White space in between does not clear
        // it, so a = "x" is still read as one attribute with a quoted value.
        bool afterEquals = false;
        for (; k < n; ++k) {
            const char c = s[k];
            // Inside quotes only the matching quote counts, so a closing bracket in a value does
            // not end the tag.
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '>')
                break;
            if (afterEquals && (c == '"' || c == '\'')) {
                quote = c;
                afterEquals = false;
                continue;
            }
            if (c == '=') {
                afterEquals = true;
                inName = false;
                continue;
            }
            if (isSpace(c) || c == '/') {
                inName = false;
                continue;
            }
            if (afterEquals) {
                // An unquoted value runs to white space or ">".
                while (k + 1 < n && !isSpace(s[k + 1]) && s[k + 1] != '>')
                    ++k;
                afterEquals = false;
                continue;
            }
            // An attribute is counted once, at the first character of its name: a b=1 gives 2.
            if (!inName) {
                inName = true;
                ++attributes;
            }
        }
        // The input ended inside a tag, so the rest is kept as it stands.
        if (k >= n)
            break;
        const qsizetype tagEnd = k + 1;
        // A trailing slash closes an element only within svg or math; HTML ignores it elsewhere,
        // hence the foreignDepth test below.
        const bool selfClosing = s[k - 1] == '/';
        bool drop = attributes > limits.maxAttributes;
        if (!drop && !isVoid(name) && !(selfClosing && foreignDepth > 0)) {
            if (closesSibling(name)) {
                // Looks at the four innermost entries only. With ul, li, b open, a new li closes b
                // and the old li; an li further out stays open and the new one counts as nested.
                if (const auto index = findOpen(name, 4); index >= 0)
                    popTo(std::size_t(index));
            }
            // Tested after the sibling was closed, so an item that replaces another at the limit
            // is kept. With a limit of 2 and div and p open, a further b is cut.
            if (int(open.size()) >= limits.maxOpenElements) {
                drop = true;
            } else {
                open.push_back(name);
                if (name == "svg" || name == "math")
                    ++foreignDepth;
            }
        }
        if (drop) {
            // Copies what was kept since the last cut, then moves past this tag so that its bytes
            // are left out.
            out.append(s + copied, j - copied);
            copied = tagEnd;
            dropped = true;
            i = tagEnd;
            continue;
        }
        if (isRawText(name) && !selfClosing) {
            // Stops at the end tag rather than after it, so the next round reads it and pops the
            // name pushed above. Without an end tag the rest of the input is content.
            const qsizetype end = findEndTag(html, tagEnd, name);
            i = end < 0 ? n : end;
            continue;
        }
        i = tagEnd;
    }
    if (!dropped)
        return html;
    out.append(s + copied, n - copied);
    return out;
}

HtmlDomNodePtr parseHtmlBody(const QString& html, const HtmlParseLimits& limits)
{
    // Kept in a local variable because the gumbo tree points into these bytes until the copy is
    // done.
    const QByteArray data = capHtmlNesting(html.toUtf8(), limits);
    Arena arena;
    // 64 MiB plus 128 bytes for each input byte, so 1 MiB of HTML may use 192 MiB.
    arena.budget = (std::size_t(64) << 20) + std::size_t(data.size()) * 128;
    const GumboOutput* output = parseWithin(arena, data);
    if (!output)
        return nullptr;
    const GumboNode* body = findChild(findChild(output->document, GUMBO_TAG_HTML), GUMBO_TAG_BODY);
    if (!body)
        return nullptr;
    return convertTree(body, limits.maxTreeDepth);
}

} // namespace scrivlet
