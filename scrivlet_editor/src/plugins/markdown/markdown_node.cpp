/*
 * Builds, queries and tears down the tree nodes that the Markdown conversion produces. Nodes are
 * made only through the two factories, which return shared pointers, and a parent owns its
 * children through them. Text collection and destruction both use an explicit work list, so a
 * deeply nested tree costs heap and not call stack.
 */
#include "plugins/markdown/markdown_node.h"

namespace scrivlet {

MarkdownNodePtr MarkdownNode::element(QString tag, std::vector<Attribute> attributes,
                                      MarkdownNodes children)
{
    MarkdownNodePtr node(new MarkdownNode(true, std::move(tag)));
    node->m_attributes = std::move(attributes);
    node->m_children = std::move(children);
    return node;
}

MarkdownNodePtr MarkdownNode::text(QString text)
{
    return MarkdownNodePtr(new MarkdownNode(false, std::move(text)));
}

MarkdownNode::~MarkdownNode()
{
    // Deep trees are torn down without recursion.
    if (m_children.empty())
        return;
    MarkdownNodes pending = std::move(m_children);
    while (!pending.empty()) {
        MarkdownNodePtr node = std::move(pending.back());
        pending.pop_back();
        // A node held elsewhere keeps its children and only loses this reference. One held here
        // alone gives its children to the list first, so its own destructor finds none and returns
        // at once.
        if (node.use_count() == 1) {
            for (auto& child : node->m_children)
                pending.push_back(std::move(child));
            node->m_children.clear();
        }
    }
}

// The pointer leads into the attribute list and is good only until that list changes.
const QString* MarkdownNode::attribute(QStringView name) const
{
    for (const auto& attribute : m_attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

void MarkdownNode::setAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

QString MarkdownNode::textContent() const
{
    if (!m_element)
        return m_value;
    QString result;
    std::vector<const MarkdownNode*> stack{this};
    while (!stack.empty()) {
        const MarkdownNode* node = stack.back();
        stack.pop_back();
        if (!node->m_element) {
            result += node->m_value;
            continue;
        }
        // Pushed in reverse so that the first child is popped first and the text comes out in
        // document order.
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    return result;
}

QString MarkdownNode::toString() const
{
    if (!m_element)
        return m_value;
    QString result = QLatin1Char('<') + m_value;
    for (const auto& [name, value] : m_attributes)
        result += QLatin1Char(' ') + name + QLatin1String("=\"") + value + QLatin1Char('"');
    return result + QLatin1Char('>');
}

} // namespace scrivlet
