/*
 * Keeps a tree of blocks linked from both ends: a parent holds shared pointers to its children,
 * and a child holds a raw parent pointer plus its index. The insert methods first unlink the node,
 * then link it in through insertChildAt and notify the new parent's listeners, so a node never
 * sits in two child lists. Child indexes, ids and the parsed delta are filled in on demand in
 * mutable fields, so even const reads may write to a node.
 */
#include "scrivlet/core/node.h"

#include "infra/pure/scrivlet_editor_log.h"
#include "infra/pure/short_id.h"
#include "scrivlet/core/stored_document_reader.h"
#include "scrivlet/core/type_error.h"

#include <QStringList>

namespace scrivlet {

NodePtr Node::create(const QString& type, Attributes attributes, NodeList children,
                     const QString& id)
{
    // The constructor leaves the children out, because their back pointers need the address of the
    // finished node.
    auto node = std::make_shared<Node>(Private{}, type, id, std::move(attributes));
    node->m_children.reserve(children.size());
    for (auto& child : children) {
        // A child listed twice is taken out of the new node again here and re-added at the end:
        // [A, B, A] becomes [B, A]. That erase marks the indexes stale, so they are renumbered on
        // the next lookup.
        child->unlink();
        child->m_parent = node.get();
        child->m_indexInParent = int(node->m_children.size());
        node->m_children.push_back(std::move(child));
    }
    return node;
}

Node::Node(Private, const QString& type, const QString& id, Attributes attributes)
    : m_type(type), m_id(id), m_attributes(std::move(attributes))
{}

Node::~Node()
{
    // Children may outlive this node (an operation or a caller may hold them). A subtree that
    // dies with it is taken apart here, level by level, so that no destructor finds children of
    // its own: destroying a deep tree never recurses once per level.
    NodeList dying = std::move(m_children);
    while (!dying.empty()) {
        NodePtr node = std::move(dying.back());
        dying.pop_back();
        node->m_parent = nullptr;
        node->m_indexInParent = -1;
        // A count of 1 means that only this loop still owns the node, so its children join the
        // list before it is destroyed. A node with another owner becomes a root and keeps its
        // subtree whole.
        if (node.use_count() == 1) {
            for (auto& child : node->m_children)
                dying.push_back(std::move(child));
            node->m_children.clear();
        }
    }
}

const QString& Node::id() const
{
    if (m_id.isEmpty())
        m_id = shortId();
    return m_id;
}

int Node::indexOfChild(const Node* child) const
{
    // One renumbering pass serves all lookups until the next structural change, so asking every
    // child for its path does not scan the list each time.
    if (!m_childIndexesValid) {
        for (std::size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->m_indexInParent = int(i);
        m_childIndexesValid = true;
    }
    const int i = child->m_indexInParent;
    // The index alone proves nothing, since the child may belong to another parent. Only a slot
    // that holds this very pointer counts; otherwise the result is -1.
    if (i >= 0 && std::size_t(i) < m_children.size() && m_children[std::size_t(i)].get() == child)
        return i;
    return -1;
}

NodePtr Node::next() const
{
    if (!m_parent)
        return nullptr;
    const int i = m_parent->indexOfChild(this);
    // For the last child, i + 1 equals the child count, which childAtIndexOrNull turns into null.
    return i < 0 ? nullptr : m_parent->childAtIndexOrNull(i + 1);
}

NodePtr Node::previous() const
{
    if (!m_parent)
        return nullptr;
    const int i = m_parent->indexOfChild(this);
    return i <= 0 ? nullptr : m_parent->childAtIndexOrNull(i - 1);
}

Path Node::path() const
{
    std::vector<int> indices;
    // Climbing collects the deepest index first: for the third child of the root's first child it
    // gathers 2, then 0, and the reversal gives [0, 2].
    for (const Node* n = this; n->m_parent; n = n->m_parent)
        indices.push_back(n->m_parent->indexOfChild(n));
    std::reverse(indices.begin(), indices.end());
    return Path(std::move(indices));
}

NodePtr Node::childAtIndexOrNull(int index) const
{
    // The negative check must come first, since the cast would turn -1 into a huge unsigned value.
    if (index < 0 || std::size_t(index) >= m_children.size())
        return nullptr;
    return m_children[std::size_t(index)];
}

NodePtr Node::childAtPath(const Path& path)
{
    // Needs this node to be owned by a shared pointer already, which create ensures.
    NodePtr node = shared_from_this();
    for (int index : path) {
        node = node->childAtIndexOrNull(index);
        if (!node)
            return nullptr;
    }
    return node;
}

// Callers must have unlinked the node and must pass an index from 0 to the child count. They also
// notify, as this method does not.
void Node::insertChildAt(std::size_t index, const NodePtr& node)
{
    node->m_parent = this;
    m_children.insert(m_children.begin() + qsizetype(index), node);
    // An append shifts no sibling, so valid indexes stay valid. Any other position moves later
    // siblings and forces a renumbering.
    if (index + 1 == m_children.size() && m_childIndexesValid)
        node->m_indexInParent = int(index);
    else
        m_childIndexesValid = false;
}

void Node::insert(const NodePtr& node, std::optional<int> position)
{
    if (!node || node.get() == this)
        return;
    // Read before the unlink, while the position actually applies to the list after it. With
    // children A, B, C, insert(A) requests 3, finds 2 left and is clamped to 2, giving B, C, A;
    // insert(A, 1) gives B, A, C. Such a move notifies the parent twice.
    const int requested = position ? *position : int(m_children.size());
    auto& log = ScrivletEditorLog::editor();
    if (log.isLoggable(ScrivletEditorLog::fineLevel))
        log.debug(QStringLiteral("insert Node %1 at path %2")
                      .arg(node->toString(), path().child(requested).toString()));
    const NodePtr keep = node; // unlink may drop the last other owner
    keep->unlink();
    const int count = int(m_children.size());
    insertChildAt(std::size_t(std::clamp(requested, 0, count)), keep);
    notify();
}

void Node::insertBefore(const NodePtr& node)
{
    if (!node || node.get() == this)
        return;
    const NodePtr keep = node;
    keep->unlink();
    Node* parent = m_parent;
    if (!parent)
        return;
    // The index is looked up after the unlink, which may have shifted this node. With A, B, C,
    // calling C.insertBefore(A) finds C at 1 and gives B, A, C.
    parent->insertChildAt(std::size_t(parent->indexOfChild(this)), keep);
    parent->notify();
}

void Node::insertAfter(const NodePtr& node)
{
    if (!node || node.get() == this)
        return;
    const NodePtr keep = node;
    keep->unlink();
    Node* parent = m_parent;
    if (!parent)
        return;
    parent->insertChildAt(std::size_t(parent->indexOfChild(this) + 1), keep);
    parent->notify();
}

bool Node::unlink()
{
    Node* parent = m_parent;
    if (!parent)
        return false;
    const int index = parent->indexOfChild(this);
    if (index < 0)
        return false;
    auto& log = ScrivletEditorLog::editor();
    // Logged while still attached, because path() climbs through the parent pointer.
    if (log.isLoggable(ScrivletEditorLog::fineLevel))
        log.debug(QStringLiteral("delete Node %1 from path %2").arg(toString(), path().toString()));
    const NodePtr self = shared_from_this(); // stay alive until the parent has been told
    parent->m_children.erase(parent->m_children.begin() + index);
    // Removing the last child leaves the other indexes correct: erasing index 2 of three leaves a
    // size of 2, so the flag stays. Erasing index 0 clears it.
    if (std::size_t(index) != parent->m_children.size())
        parent->m_childIndexesValid = false;
    // Both fields are reset before notify, so listeners of the old parent already see a detached
    // node.
    m_parent = nullptr;
    m_indexInParent = -1;
    parent->notify();
    return true;
}

void Node::updateAttributes(const Attributes& attributes)
{
    // composeAttributes in place: existing keys keep their position, nulls delete keys.
    attributes.composeOnto(m_attributes);
    // Must happen before notify, or a listener that calls deltaRef would read the text from before
    // the change.
    m_delta.reset();
    notify();
}

NodePtr Node::copyWith(std::optional<QString> type, std::optional<Attributes> attributes,
                       std::optional<NodeList> children) const
{
    NodeList kids;
    if (children) {
        // Given children are not copied: create unlinks them from their present parents and moves
        // them into the copy.
        kids = std::move(*children);
    } else {
        kids.reserve(m_children.size());
        for (const auto& child : m_children)
            kids.push_back(child->copyWith());
    }
    return create(type ? *type : m_type, attributes ? std::move(*attributes) : m_attributes,
                  std::move(kids));
}

std::optional<Delta> Node::delta() const
{
    return deltaRef();
}

const std::optional<Delta>& Node::deltaRef() const
{
    if (!m_delta) {
        std::optional<Delta> parsed;
        if (const auto text = m_attributes.sharedDelta("delta"))
            parsed = *text;
        else if (const Json* value = m_attributes.find("delta"); value && value->is_array()) {
            try {
                parsed = Delta::fromJson(*value);
            } catch (const TypeError& error) {
                // Loading checks every delta; a node built in memory with a bad one reads as
                // having no text rather than failing in a view.
                ScrivletEditorLog::editor().info(QStringLiteral("unreadable delta in ") + m_type +
                                                 QStringLiteral(": ") + error.message());
            }
        }
        // The outer optional is set even when nothing was parsed, so a missing or unreadable delta
        // is remembered and not parsed and logged again on each call.
        m_delta.emplace(std::move(parsed));
    }
    return *m_delta;
}

Json Node::toJson() const
{
    Json j = Json::object();
    j["type"] = m_type.toStdString();
    if (!m_children.empty()) {
        Json kids = Json::array();
        for (const auto& child : m_children)
            kids.push_back(child->toJson());
        j["children"] = std::move(kids);
    }
    if (!m_attributes.isEmpty())
        j["data"] = m_attributes.toJsonWithoutNulls();
    return j;
}

NodePtr Node::fromJson(const Json& object)
{
    return readStoredNode(object);
}

void Node::writeJson(std::string& out) const
{
    using Serializer = nlohmann::detail::serializer<Json>;
    // The serializer appends straight to the same string as the literal pieces, so the two can be
    // mixed in order. It also handles the quoting and escaping of type names, keys and values.
    Serializer serializer(nlohmann::detail::output_adapter<char>(out), ' ');
    out += "{\"type\":";
    serializer.dump(Json(m_type.toStdString()), false, false, 0);
    if (!m_children.empty()) {
        out += ",\"children\":[";
        bool first = true;
        for (const auto& child : m_children) {
            if (!first)
                out += ',';
            first = false;
            child->writeJson(out);
        }
        out += ']';
    }
    if (!m_attributes.isEmpty()) {
        out += ",\"data\":{";
        bool first = true;
        for (const auto& [key, value] : m_attributes.items()) {
            if (value.is_null())
                continue;
            // The comma depends on what was written, not on the loop position, so skipped nulls
            // leave no stray comma: a null "a" followed by "b" of 1 gives {"b":1}.
            if (!first)
                out += ',';
            first = false;
            serializer.dump(Json(key), false, false, 0);
            out += ':';
            serializer.dump(value, false, false, 0);
        }
        out += '}';
    }
    out += '}';
}

// Calls id() on the whole subtree and so draws ids for nodes that had none. This is one reason to
// check the log level before building a message.
QString Node::toString() const
{
    QStringList kids;
    for (const auto& child : m_children)
        kids << child->toString();
    return QStringLiteral("Node(id: %1, type: %2, attributes: %3, children: [%4])")
        .arg(id(), m_type, m_attributes.toString(), kids.join(QStringLiteral(", ")));
}

int Node::addListener(Listener listener)
{
    // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer
    // listener.
    const int id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void Node::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void Node::removeAllListeners()
{
    m_listeners.clear();
}

void Node::notify()
{
    if (m_listeners.empty())
        return;
    // The copy fixes who is called in this round: a listener removed meanwhile still runs, and one
    // added meanwhile waits for the next change.
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto& [id, listener] : listeners)
        listener();
}

bool NodeEquality::equals(const NodeList& a, const NodeList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Comparing children compares pointers, not content. Two separate childless nodes of the
        // same type are therefore equal, whatever their text.
        if (a[i]->type() != b[i]->type() || a[i]->children() != b[i]->children())
            return false;
    }
    return true;
}

} // namespace scrivlet
