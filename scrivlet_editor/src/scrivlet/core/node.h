#pragma once

#include "scrivlet/core/attributes.h"
#include "scrivlet/core/delta.h"
#include "scrivlet/core/path.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// One block of a document tree. A node owns its children (shared pointers) and knows its parent
// through a raw back pointer. Nodes have identity, no value equality: operations, undo and redo
// keep the very same node objects alive and put them back. Change listeners run synchronously,
// in the order added, on attribute updates and child inserts/unlinks.
class Node : public std::enable_shared_from_this<Node>
{
    struct Private {
    };

public:
    using Listener = std::function<void()>;

    // The given children are unlinked from their parents and appended; the attribute map is used
    // as given. An empty id draws a fresh one.
    static NodePtr create(const QString& type, Attributes attributes = {}, NodeList children = {},
                          const QString& id = {});
    Node(Private, const QString& type, const QString& id, Attributes attributes);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    [[nodiscard]] const QString& type() const { return m_type; }
    // Drawn on first use: most nodes of a loaded document are never asked for theirs.
    [[nodiscard]] const QString& id() const;
    [[nodiscard]] Node* parent() const { return m_parent; }
    [[nodiscard]] NodePtr next() const;
    [[nodiscard]] NodePtr previous() const;
    [[nodiscard]] const NodeList& children() const { return m_children; }

    // A copy: changing it never changes the node (see updateAttributes).
    [[nodiscard]] Attributes attributes() const { return m_attributes; }
    // The node's own map, read-only, for hot paths that must not copy.
    [[nodiscard]] const Attributes& attributesRef() const { return m_attributes; }

    // Child indices from the root; a node without parent has the empty path.
    [[nodiscard]] Path path() const;
    [[nodiscard]] NodePtr childAtIndexOrNull(int index) const;
    // The empty path gives this node.
    [[nodiscard]] NodePtr childAtPath(const Path& path);

    // Inserts `node` as a child at `position` (default: last), moving it from any old parent.
    void insert(const NodePtr& node, std::optional<int> position = std::nullopt);
    void insertBefore(const NodePtr& node);
    void insertAfter(const NodePtr& node);
    // Removes this node (with its subtree) from its parent; false when it was in no tree.
    bool unlink();
    // Composes `attributes` onto the node's (nulls delete keys), then notifies.
    void updateAttributes(const Attributes& attributes);

    // A copy with a new id and no parent. Without `children` the whole subtree is copied with
    // fresh ids; attribute values are copied.
    [[nodiscard]] NodePtr copyWith(std::optional<QString> type = std::nullopt,
                                   std::optional<Attributes> attributes = std::nullopt,
                                   std::optional<NodeList> children = std::nullopt) const;

    // attributes["delta"] as a delta, parsed once per change of the attributes; none when it is
    // not an array or cannot be read. Never throws.
    [[nodiscard]] std::optional<Delta> delta() const;
    // The same parsed delta without a copy; valid until the attributes change.
    [[nodiscard]] const std::optional<Delta>& deltaRef() const;

    // The stored form: {"type", "children" (when any), "data" (when any attribute)}.
    [[nodiscard]] Json toJson() const;
    // Throws TypeError on a malformed node object, a bad delta anywhere in it, or nesting deeper
    // than Document::maxNestingDepth; nothing is built then.
    [[nodiscard]] static NodePtr fromJson(const Json& object);
    // Appends the stored form of this node as compact JSON text (same as toJson().dump()).
    void writeJson(std::string& out) const;
    [[nodiscard]] QString toString() const;

    int addListener(Listener listener);
    void removeListener(int id);
    void removeAllListeners();

private:
    void notify();
    void insertChildAt(std::size_t index, const NodePtr& node);
    [[nodiscard]] int indexOfChild(const Node* child) const;

    QString m_type;
    mutable QString m_id;
    Node* m_parent = nullptr;
    NodeList m_children;
    Attributes m_attributes;
    // Each child's index in m_children, renumbered lazily after structural changes.
    mutable int m_indexInParent = -1;
    mutable bool m_childIndexesValid = true;
    // The parsed "delta" (outer empty: not parsed since the last attribute change).
    mutable std::optional<std::optional<Delta>> m_delta;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListenerId = 1;
};

// Same length, and position by position the same type with the very same child objects;
// attributes are not compared.
struct NodeEquality {
    [[nodiscard]] static bool equals(const NodeList& a, const NodeList& b);
};

} // namespace scrivlet
