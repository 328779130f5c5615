/*
 * Builds, edits, reads and prints a small HTML tree. A parent owns its children through
 * unique_ptr, and nodes come from the factories because the constructor is private. Destruction,
 * text collection and printing each keep their own list of pending nodes instead of recursing, so
 * a deep tree costs heap rather than call stack. Printing runs through one routine that carries
 * along whether the parent holds raw text, which decides if a text node is escaped.
 */
#include "plugins/html/html_dom.h"

#include <QSet>

namespace scrivlet {

namespace {
// These print as a start tag alone; children attached to one are not printed.
bool isVoidElement(const QString& name)
{
    static const QSet<QString> voids = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                        "embed", "frame", "hr",       "img",     "input", "keygen",
                                        "link",  "meta",  "param",    "source",  "track", "wbr"};
    return voids.contains(name);
}

// Text directly inside these prints unescaped, because an HTML parser does not decode character
// references there.
bool isRawTextElement(const QString& name)
{
    static const QSet<QString> raw = {"style",   "script",   "xmp",      "iframe",
                                      "noembed", "noframes", "plaintext"};
    return raw.contains(name);
}

// Text mode escapes angle brackets and leaves quotes alone; attribute mode does the reverse.
// Ampersands and no-break spaces are escaped in both, so a"b becomes a&quot;b as an attribute
// value but stays unchanged as text.
void escapeInto(QString& out, const QString& text, bool attributeMode)
{
    out.reserve(out.size() + text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case 0xa0:
            out += QLatin1String("&nbsp;");
            break;
        case '"':
            if (attributeMode)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case '<':
            if (!attributeMode)
                out += QLatin1String("&lt;");
            else
                out += c;
            break;
        case '>':
            if (!attributeMode)
                out += QLatin1String("&gt;");
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

// Iterative, so a deep tree cannot exhaust the stack.
void serializeInto(QString& out, const HtmlDomNode& root, bool rootRaw)
{
    // An element whose start tag is already out: next is the index of the child to print next, raw
    // tells whether its text children skip escaping.
    struct Frame {
        const HtmlDomNode* node;
        std::size_t next;
        bool raw;
    };
    std::vector<Frame> stack;
    // Prints a leaf completely or an element's start tag. Only a non-void element is pushed, and
    // its end tag follows once its children are done.
    auto open = [&](const HtmlDomNode& node, bool parentRaw) {
        switch (node.kind()) {
        case HtmlDomNode::Kind::text:
            if (parentRaw)
                out += node.data();
            else
                escapeInto(out, node.data(), false);
            return;
        case HtmlDomNode::Kind::comment:
            out += QLatin1String("<!--") + node.data() + QLatin1String("-->");
            return;
        case HtmlDomNode::Kind::documentType:
            out += QLatin1String("<!DOCTYPE ") + node.data() + QLatin1Char('>');
            return;
        case HtmlDomNode::Kind::element:
            break;
        }
        out += QLatin1Char('<') + node.localName();
        for (const auto& [name, value] : node.attributes()) {
            out += QLatin1Char(' ') + name + QLatin1String("=\"");
            escapeInto(out, value, true);
            out += QLatin1Char('"');
        }
        out += QLatin1Char('>');
        if (isVoidElement(node.localName()))
            return;
        stack.push_back({&node, 0, isRawTextElement(node.localName())});
    };
    open(root, rootRaw);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.node->childNodes().size()) {
            // The index advances before open runs, because open may push and reallocate the stack,
            // which leaves the frame reference dangling.
            const HtmlDomNode& child = *frame.node->childNodes()[frame.next++];
            open(child, frame.raw);
            continue;
        }
        out += QLatin1String("</") + frame.node->localName() + QLatin1Char('>');
        stack.pop_back();
    }
}
} // namespace

HtmlDomNode::~HtmlDomNode()
{
    // Tear deep trees down without recursion.
    if (m_children.empty())
        return;
    std::vector<std::unique_ptr<HtmlDomNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<HtmlDomNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children)
            pending.push_back(std::move(child));
        // The moved-from slots are null but still counted. Clearing them lets the node's own
        // destructor return at its empty check.
        node->m_children.clear();
    }
}

std::unique_ptr<HtmlDomNode> HtmlDomNode::element(QString localName,
                                                  std::vector<Attribute> attributes)
{
    std::unique_ptr<HtmlDomNode> node(new HtmlDomNode(Kind::element, std::move(localName)));
    node->m_attributes = std::move(attributes);
    return node;
}

std::unique_ptr<HtmlDomNode> HtmlDomNode::text(QString data)
{
    return std::unique_ptr<HtmlDomNode>(new HtmlDomNode(Kind::text, std::move(data)));
}

std::unique_ptr<HtmlDomNode> HtmlDomNode::comment(QString data)
{
    return std::unique_ptr<HtmlDomNode>(new HtmlDomNode(Kind::comment, std::move(data)));
}

std::unique_ptr<HtmlDomNode> HtmlDomNode::documentType(QString name)
{
    return std::unique_ptr<HtmlDomNode>(new HtmlDomNode(Kind::documentType, std::move(name)));
}

// Names are compared exactly, and the first match wins. The pointer leads into the attribute list,
// so adding an attribute can invalidate it.
const QString* HtmlDomNode::attribute(QStringView name) const
{
    for (const auto& attribute : m_attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

void HtmlDomNode::setAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

// The pointers are borrowed from this node and end with the children they point to.
std::vector<const HtmlDomNode*> HtmlDomNode::elementChildren() const
{
    std::vector<const HtmlDomNode*> result;
    for (const auto& child : m_children) {
        if (child->isElement())
            result.push_back(child.get());
    }
    return result;
}

// Takes ownership and returns a borrowed pointer that survives later appends, because the vector
// moves the owners and not the nodes. The child must not be null, since the walks dereference it.
HtmlDomNode* HtmlDomNode::append(std::unique_ptr<HtmlDomNode> child)
{
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

QString HtmlDomNode::textContent() const
{
    if (m_kind != Kind::element)
        return m_kind == Kind::documentType ? QString() : m_name;
    QString result;
    std::vector<const HtmlDomNode*> stack{this};
    while (!stack.empty()) {
        const HtmlDomNode* node = stack.back();
        stack.pop_back();
        if (node->isText()) {
            result += node->m_name;
            continue;
        }
        if (!node->isElement())
            continue;
        // Pushed in reverse so that the first child is popped first: children A and B go on as B,
        // A and give the text AB.
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    return result;
}

QString HtmlDomNode::outerHtml() const
{
    QString out;
    // The node prints as if its parent were an ordinary element, so a text node is escaped even
    // when it sits under a script element.
    serializeInto(out, *this, false);
    return out;
}

QString serializeHtmlNodes(const std::vector<HtmlDomNodePtr>& nodes)
{
    QString out;
    for (const auto& node : nodes)
        serializeInto(out, *node, false);
    return out;
}

} // namespace scrivlet
