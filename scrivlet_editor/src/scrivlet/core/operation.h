#pragma once

#include "scrivlet/core/attributes.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/path.h"

#include <memory>

namespace scrivlet {

class Operation;
// Operations are immutable once made; a rewritten operation is a new object.
using OperationPtr = std::shared_ptr<const Operation>;

enum class OperationKind { Insert, Delete, Update };

// One change of a document at a path. The inverse undoes it; the JSON form is for debug output.
class Operation
{
public:
    virtual ~Operation() = default;

    [[nodiscard]] OperationKind kind() const { return m_kind; }
    [[nodiscard]] const Path& path() const { return m_path; }

    [[nodiscard]] virtual OperationPtr copyWithPath(const Path& path) const = 0;
    [[nodiscard]] virtual OperationPtr invert() const = 0;
    [[nodiscard]] virtual Json toJson() const = 0;
    [[nodiscard]] virtual bool equals(const Operation& other) const = 0;

protected:
    Operation(OperationKind kind, Path path) : m_kind(kind), m_path(std::move(path)) {}

private:
    OperationKind m_kind;
    Path m_path;
};

// Inserts `nodes` at the path, in order.
class InsertOperation final : public Operation
{
public:
    InsertOperation(Path path, NodeList nodes);
    [[nodiscard]] const NodeList& nodes() const { return m_nodes; }
    [[nodiscard]] OperationPtr copyWithPath(const Path& path) const override;
    [[nodiscard]] OperationPtr invert() const override;
    [[nodiscard]] Json toJson() const override;
    [[nodiscard]] bool equals(const Operation& other) const override;

private:
    NodeList m_nodes;
};

// Unlinks as many consecutive siblings as `nodes` has, from the path on; keeps the very nodes.
class DeleteOperation final : public Operation
{
public:
    DeleteOperation(Path path, NodeList nodes);
    [[nodiscard]] const NodeList& nodes() const { return m_nodes; }
    [[nodiscard]] OperationPtr copyWithPath(const Path& path) const override;
    [[nodiscard]] OperationPtr invert() const override;
    [[nodiscard]] Json toJson() const override;
    [[nodiscard]] bool equals(const Operation& other) const override;

private:
    NodeList m_nodes;
};

// Composes `attributes` onto the node's; `oldAttributes` undoes it.
class UpdateOperation final : public Operation
{
public:
    using SharedAttributes = std::shared_ptr<const Attributes>;

    UpdateOperation(Path path, Attributes attributes, Attributes oldAttributes);
    // Many updates that write the same attributes (a column of cells) may share one map.
    UpdateOperation(Path path, SharedAttributes attributes, SharedAttributes oldAttributes);
    [[nodiscard]] const Attributes& attributes() const { return *m_attributes; }
    [[nodiscard]] const Attributes& oldAttributes() const { return *m_oldAttributes; }
    [[nodiscard]] const SharedAttributes& sharedOldAttributes() const { return m_oldAttributes; }
    [[nodiscard]] OperationPtr copyWithPath(const Path& path) const override;
    [[nodiscard]] OperationPtr invert() const override;
    [[nodiscard]] Json toJson() const override;
    [[nodiscard]] bool equals(const Operation& other) const override;

private:
    // Shared between an update, its copies and its inverse: the maps never change.
    SharedAttributes m_attributes;
    SharedAttributes m_oldAttributes;
};

// Rewrites `path` against an earlier insert (delta > 0) or delete (delta < 0) at `earlier`.
[[nodiscard]] Path transformPath(const Path& earlier, const Path& path, int delta);
// `later` rewritten so that it means the same after `earlier`; null when it was dropped because
// `earlier` deleted what it acts on (an update or delete of a deleted node, anything inside one).
// An insert where deleted nodes stood goes in their place.
[[nodiscard]] OperationPtr transformOperation(const Operation& earlier, const OperationPtr& later);

} // namespace scrivlet
