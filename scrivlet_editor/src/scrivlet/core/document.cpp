/*
 * Builds, edits, serializes and walks a tree of nodes held through one root pointer. Paths are
 * resolved from that root, and insertion works on the node or the parent they lead to. Saving
 * relies on the nodes' own JSON output, as a Json value or straight to text, while loading from a
 * Json value checks the wrapper object before building nodes. Disposal uses the pre-order iterator
 * to reach the nodes.
 */
#include "scrivlet/core/document.h"

#include "extensions/blocks/block_keys.h"
#include "scrivlet/core/stored_document_reader.h"
#include "scrivlet/core/type_error.h"

namespace scrivlet {

Document::Document(NodePtr root) : m_root(std::move(root)) {}

Document Document::blank(bool withInitialText)
{
    NodeList children;
    if (withInitialText)
        children.push_back(
            Node::create(QString(BlockTypes::paragraph), Attributes{{"delta", Json::array()}}));
    return Document(Node::create(QString(BlockTypes::page), {}, std::move(children)));
}

NodePtr Document::nodeAtPath(const Path& path) const
{
    return m_root->childAtPath(path);
}

bool Document::insert(const Path& path, const NodeList& nodes)
{
    if (path.isEmpty() || nodes.empty())
        return false;
    if (NodePtr target = nodeAtPath(path)) {
        // The target moves right with each insertion, so putting a and b before x gives a, b, x.
        for (const auto& node : nodes)
            target->insertBefore(node);
        return true;
    }
    NodePtr parent = nodeAtPath(path.parent());
    if (!parent)
        return false;
    // No node sits at the path, so the new ones take consecutive indexes: two nodes with last
    // index 3 go to 3 and 4.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        parent->insert(nodes[i], path.last() + int(i));
    return true;
}

Json Document::toJson() const
{
    Json j = Json::object();
    j["document"] = m_root->toJson();
    return j;
}

Document Document::fromJson(const Json& json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("stored document must be an object"));
    auto doc = json.find("document");
    if (doc == json.end() || !doc->is_object())
        throw TypeError(QStringLiteral("\"document\" must be an object"));
    return Document(Node::fromJson(*doc));
}

QByteArray Document::toJsonText() const
{
    std::string out = "{\"document\":";
    m_root->writeJson(out);
    out += '}';
    return QByteArray::fromStdString(out);
}

Document Document::fromJsonText(QByteArrayView text)
{
    return Document(readStoredDocumentText(text));
}

void Document::dispose()
{
    NodeIterator it(m_root);
    while (it.moveNext())
        it.current()->removeAllListeners();
}

NodeIterator::NodeIterator(NodePtr start, NodePtr end)
    : m_start(std::move(start)), m_end(std::move(end))
{}

bool NodeIterator::moveNext()
{
    if (!m_started) {
        m_started = true;
        m_current = m_start;
        return m_current != nullptr;
    }
    if (!m_current)
        return false;
    // Tested before descending, so the end node's children are not visited; a null end never
    // matches, as m_current is non-null here.
    if (m_current == m_end) {
        m_current = nullptr;
        return false;
    }
    if (!m_current->children().empty()) {
        m_current = m_current->children().front();
        return true;
    }
    // Climbs from a childless node to the nearest ancestor with a next sibling, which may lie
    // outside the start node's subtree.
    for (Node* n = m_current.get(); n; n = n->parent()) {
        if (NodePtr sibling = n->next()) {
            m_current = std::move(sibling);
            return true;
        }
    }
    m_current = nullptr;
    return false;
}

NodeList NodeIterator::toList()
{
    NodeList out;
    while (moveNext())
        out.push_back(m_current);
    return out;
}

} // namespace scrivlet
