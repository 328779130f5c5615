/*
 * Describes document changes as immutable values that can be inverted, moved to another path,
 * compared and dumped as JSON. Insert and delete are each other's inverse and pass the same node
 * pointers along, while an update's inverse swaps its two attribute maps. transformOperation
 * adapts a later operation to an earlier one: it shifts sibling indexes through transformPath, and
 * for deletes it first checks whether the target is gone. Callers must expect a null result there.
 */
#include "scrivlet/core/operation.h"

namespace scrivlet {

namespace {
Json nodesToJson(const NodeList& nodes)
{
    Json array = Json::array();
    for (const auto& node : nodes)
        array.push_back(node->toJson());
    return array;
}

Json nodeOperationJson(const char* op, const Path& path, const NodeList& nodes)
{
    Json j = Json::object();
    j["op"] = op;
    j["path"] = path.toJson();
    j["nodes"] = nodesToJson(nodes);
    return j;
}
} // namespace

InsertOperation::InsertOperation(Path path, NodeList nodes)
    : Operation(OperationKind::Insert, std::move(path)), m_nodes(std::move(nodes))
{}

OperationPtr InsertOperation::copyWithPath(const Path& path) const
{
    return std::make_shared<InsertOperation>(path, m_nodes);
}

OperationPtr InsertOperation::invert() const
{
    // Only the node pointers are copied, so the delete refers to the very objects that this insert
    // holds.
    return std::make_shared<DeleteOperation>(path(), m_nodes);
}

Json InsertOperation::toJson() const
{
    return nodeOperationJson("insert", path(), m_nodes);
}

bool InsertOperation::equals(const Operation& other) const
{
    // The kind is compared first, because the static_cast is valid only once both operations are
    // known to be inserts.
    return other.kind() == kind() && other.path() == path() &&
           NodeEquality::equals(m_nodes, static_cast<const InsertOperation&>(other).m_nodes);
}

DeleteOperation::DeleteOperation(Path path, NodeList nodes)
    : Operation(OperationKind::Delete, std::move(path)), m_nodes(std::move(nodes))
{}

OperationPtr DeleteOperation::copyWithPath(const Path& path) const
{
    return std::make_shared<DeleteOperation>(path, m_nodes);
}

OperationPtr DeleteOperation::invert() const
{
    return std::make_shared<InsertOperation>(path(), m_nodes);
}

Json DeleteOperation::toJson() const
{
    return nodeOperationJson("delete", path(), m_nodes);
}

bool DeleteOperation::equals(const Operation& other) const
{
    return other.kind() == kind() && other.path() == path() &&
           NodeEquality::equals(m_nodes, static_cast<const DeleteOperation&>(other).m_nodes);
}

UpdateOperation::UpdateOperation(Path path, Attributes attributes, Attributes oldAttributes)
    : UpdateOperation(std::move(path), std::make_shared<const Attributes>(std::move(attributes)),
                      std::make_shared<const Attributes>(std::move(oldAttributes)))
{}

// Both pointers must be non-null, since the accessors, toJson and equals dereference them
// unchecked.
UpdateOperation::UpdateOperation(Path path, SharedAttributes attributes,
                                 SharedAttributes oldAttributes)
    : Operation(OperationKind::Update, std::move(path)), m_attributes(std::move(attributes)),
      m_oldAttributes(std::move(oldAttributes))
{}

OperationPtr UpdateOperation::copyWithPath(const Path& path) const
{
    return OperationPtr(new UpdateOperation(path, m_attributes, m_oldAttributes));
}

OperationPtr UpdateOperation::invert() const
{
    // Swapping the two maps is the whole inversion, so inverting twice gives back an equal
    // operation.
    return OperationPtr(new UpdateOperation(path(), m_oldAttributes, m_attributes));
}

Json UpdateOperation::toJson() const
{
    Json j = Json::object();
    j["op"] = "update";
    j["path"] = path().toJson();
    j["attributes"] = m_attributes->toJson();
    j["oldAttributes"] = m_oldAttributes->toJson();
    return j;
}

bool UpdateOperation::equals(const Operation& other) const
{
    if (other.kind() != kind() || other.path() != path())
        return false;
    const auto& o = static_cast<const UpdateOperation&>(other);
    // Compares the maps by value, so updates that do not share them can still be equal.
    return *m_attributes == *o.m_attributes && *m_oldAttributes == *o.m_oldAttributes;
}

// Only paths that run through the same parent, at or after the earlier index, move. With two nodes
// inserted at [1], [3, 0] becomes [5, 0] and [1] becomes [3], while [0] stays. With two nodes
// deleted at [1], [4] becomes [2].
Path transformPath(const Path& earlier, const Path& path, int delta)
{
    if (path.size() < earlier.size() || earlier.isEmpty() || path.isEmpty())
        return path;
    // Level k is where the siblings were added or removed. All indices above it must match, or the
    // path lies under another parent: a change at [0, 1] leaves [2, 1] alone.
    const int k = earlier.size() - 1;
    for (int i = 0; i < k; ++i) {
        if (path[i] != earlier[i])
            return path;
    }
    if (path[k] < earlier[k])
        return path;
    std::vector<int> indices = path.indices();
    indices[std::size_t(k)] += delta;
    return Path(std::move(indices));
}

namespace {
// Whether `path` is one of the `count` siblings removed at `at`, or lies inside one of them.
bool removedBy(const Path& at, int count, const Path& path)
{
    // With two nodes removed at [2], this holds for [2], [3] and [3, 5], but not for [4] or for
    // the shorter empty path.
    if (at.isEmpty() || count <= 0 || path.size() < at.size())
        return false;
    const int k = at.size() - 1;
    for (int i = 0; i < k; ++i) {
        if (path[i] != at[i])
            return false;
    }
    return path[k] >= at[k] && path[k] < at[k] + count;
}
} // namespace

OperationPtr transformOperation(const Operation& earlier, const OperationPtr& later)
{
    switch (earlier.kind()) {
    case OperationKind::Insert: {
        // Each inserted node pushes the following siblings on by one, so the shift is the number
        // of nodes.
        const int n = int(static_cast<const InsertOperation&>(earlier).nodes().size());
        return later->copyWithPath(transformPath(earlier.path(), later->path(), n));
    }
    case OperationKind::Delete: {
        const Path& at = earlier.path();
        if (later->kind() == OperationKind::Delete) {
            // Covers what lies below the first removed node. Targets inside the other removed
            // siblings are caught by removedBy further down.
            if (at.isAncestorOf(later->path()))
                return nullptr;
            // Removing something inside a subtree does not move the subtree itself, so the later
            // delete keeps its path.
            if (later->path().isAncestorOf(at))
                return later;
        }
        const int n = int(static_cast<const DeleteOperation&>(earlier).nodes().size());
        // With two nodes deleted at [2], a later insert at [3] lands at [2], where a plain shift
        // would give [1]. A later insert at [3, 0] is dropped, as its parent is gone.
        if (removedBy(at, n, later->path())) {
            // Shifting by -n would aim at a neighbour of the removed run (or a negative index),
            // which neither applies where it meant nor inverts exactly. New nodes go where the
            // run was; an update or delete of a removed node, or an insert into one, has nothing
            // left to act on.
            if (later->kind() == OperationKind::Insert && later->path().size() == at.size())
                return later->copyWithPath(later->path().withLast(at.last()));
            return nullptr;
        }
        return later->copyWithPath(transformPath(at, later->path(), -n));
    }
    case OperationKind::Update:
        // An update changes no positions, so the same object is returned without a copy.
        return later;
    }
    return later;
}

} // namespace scrivlet
