/*
 * Collects the operations of one document change along with the selections before and after it.
 * Node calls go through add(), which rewrites the new operation against those already listed, so
 * callers can keep using paths from before the transaction. Text edits wait in a buffer until
 * operations() folds them in. The after-selection is either set outright or, after a deletion,
 * worked out on each read by carrying the before-selection through the operations.
 */
#include "scrivlet/core/transaction.h"

namespace scrivlet {

namespace {
// `path` after `op`; none when `op` deleted the node (or an ancestor of it).
std::optional<Path> pathAfter(const Operation& op, const Path& path)
{
    if (op.kind() == OperationKind::Insert) {
        const int n = int(static_cast<const InsertOperation&>(op).nodes().size());
        return transformPath(op.path(), path, n);
    }
    if (op.kind() == OperationKind::Delete) {
        const Path& at = op.path();
        const int n = int(static_cast<const DeleteOperation&>(op).nodes().size());
        if (at.isEmpty() || n == 0)
            return path;
        // The last step of the deleted path. Deleting 2 nodes at [2,1] gives k = 1, so [2,2,0]
        // lies in the removed range 1 to 2 and has no new path, while [2,3] is only shifted.
        const int k = at.size() - 1;
        if (path.size() > k && path.prefix(k) == at.prefix(k) && path[k] >= at[k] &&
            path[k] < at[k] + n)
            return std::nullopt;
        return transformPath(at, path, -n);
    }
    return path;
}
} // namespace

Transaction::Transaction(Document& document) : m_document(&document) {}

const std::vector<OperationPtr>& Transaction::operations() const
{
    // Folding appends to m_operations from a const method, which is why that list and the buffer
    // are mutable.
    if (!m_composeMap.empty())
        compose();
    return m_operations;
}

void Transaction::setBeforeSelection(std::optional<Selection> selection)
{
    m_beforeSelection = std::move(selection);
}

std::optional<Selection> Transaction::afterSelection() const
{
    if (m_deleteSelection)
        return transformedDeleteSelection();
    return m_afterSelection;
}

void Transaction::setAfterSelection(std::optional<Selection> selection)
{
    // Drops a selection pending from deleteNode(), so the latest call decides.
    m_deleteSelection.reset();
    m_afterSelection = std::move(selection);
}

std::optional<Selection> Transaction::transformedDeleteSelection() const
{
    std::optional<Path> start = m_deleteSelection->start.path;
    std::optional<Path> end = m_deleteSelection->end.path;
    for (const auto& op : m_operations) {
        if (start)
            start = pathAfter(*op, *start);
        if (end)
            end = pathAfter(*op, *end);
    }
    // If either end lost its node, there is no selection to show.
    if (!start || !end)
        return std::nullopt;
    return Selection{m_deleteSelection->start.copyWith(*start),
                     m_deleteSelection->end.copyWith(*end)};
}

void Transaction::add(const OperationPtr& operation, bool transform)
{
    OperationPtr op = operation;
    if (transform) {
        // The earlier operations are applied in list order and stay unchanged; only the new one is
        // rewritten, and it is dropped once nothing of it remains.
        for (const auto& earlier : m_operations) {
            op = transformOperation(*earlier, op);
            if (!op)
                return;
        }
    }
    m_operations.push_back(std::move(op));
}

void Transaction::insertNode(const Path& path, const NodePtr& node, bool deepCopy)
{
    insertNodes(path, NodeList{node}, deepCopy);
}

void Transaction::insertNodes(const Path& path, const NodeList& nodes, bool deepCopy)
{
    if (nodes.empty())
        return;
    NodeList toInsert;
    toInsert.reserve(nodes.size());
    // Without deepCopy the given node objects themselves go into the operation.
    for (const auto& node : nodes)
        toInsert.push_back(deepCopy ? node->copyWith() : node);
    add(std::make_shared<InsertOperation>(path, std::move(toInsert)));
}

void Transaction::deleteNode(const NodePtr& node)
{
    const Path path = node->path();
    deleteNodesAtPath(path);
    // When the selection starts in the deleted node itself, the after-selection is left as it was.
    if (m_beforeSelection && path != m_beforeSelection->start.path) {
        // The before-selection is in the coordinates before this transaction; it is shifted
        // through the operations when read, unless a later call sets the after-selection.
        m_afterSelection.reset();
        m_deleteSelection = m_beforeSelection;
    }
}

void Transaction::deleteNodes(const NodeList& nodes)
{
    for (const auto& node : nodes)
        deleteNode(node);
}

void Transaction::deleteNodesAtPath(const Path& path)
{
    // The empty path is the root, which is never deleted.
    if (path.isEmpty())
        return;
    NodeList nodes;
    if (NodePtr node = m_document->nodeAtPath(path))
        nodes.push_back(std::move(node));
    add(std::make_shared<DeleteOperation>(path, std::move(nodes)));
}

void Transaction::updateNode(const NodePtr& node, const Attributes& attributes)
{
    add(std::make_shared<UpdateOperation>(node->path(), attributes,
                                          invertAttributes(node->attributesRef(), attributes)));
}

void Transaction::moveNode(const Path& path, const NodePtr& node)
{
    // The delete goes first, so add() rewrites the insert against it. The node is passed on
    // uncopied, so the same object is reinserted.
    deleteNode(node);
    insertNode(path, node, false);
}

Json Transaction::toJson() const
{
    Json j = Json::object();
    const auto& ops = operations();
    if (!ops.empty()) {
        Json array = Json::array();
        for (const auto& op : ops)
            array.push_back(op->toJson());
        j["operations"] = std::move(array);
    }
    // Parts that are not set are left out rather than written as null.
    if (auto after = afterSelection())
        j["after_selection"] = after->toJson();
    if (m_beforeSelection)
        j["before_selection"] = m_beforeSelection->toJson();
    return j;
}

} // namespace scrivlet
