#pragma once

#include "scrivlet/core/document.h"
#include "scrivlet/core/operation.h"
#include "scrivlet/core/selection.h"
#include "scrivlet/core/selection_type.h"

#include <QHash>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace scrivlet {

// One change of a document: operations applied together by EditorState::apply and recorded as
// one unit of undo. Node calls add operations, each rewritten against the earlier ones so that
// paths are read in the document as it was before the transaction. The text calls
// (`TextTransaction`) buffer small deltas in this transaction and fold them into one update of
// each block's "delta" when the operations are read.
class Transaction
{
public:
    explicit Transaction(Document& document);

    [[nodiscard]] Document& document() const { return *m_document; }
    // Folds buffered text edits first.
    [[nodiscard]] const std::vector<OperationPtr>& operations() const;
    [[nodiscard]] bool hasPendingText() const { return !m_composeMap.empty(); }

    [[nodiscard]] const std::optional<Selection>& beforeSelection() const
    {
        return m_beforeSelection;
    }
    void setBeforeSelection(std::optional<Selection> selection);
    // The selection to show once applied; none unless a call set it.
    [[nodiscard]] std::optional<Selection> afterSelection() const;
    void setAfterSelection(std::optional<Selection> selection);

    // Goes with the after-selection (only the new-line command sets it).
    std::optional<SelectionType> selectionType;
    std::optional<QVariantMap> selectionExtraInfo;

    // Rewrites `operation` against the operations so far (unless !transform) and appends it
    // unless it was rewritten away.
    void add(const OperationPtr& operation, bool transform = true);
    void insertNode(const Path& path, const NodePtr& node, bool deepCopy = true);
    void insertNodes(const Path& path, const NodeList& nodes, bool deepCopy = true);
    void deleteNode(const NodePtr& node);
    void deleteNodes(const NodeList& nodes);
    void deleteNodesAtPath(const Path& path);
    void updateNode(const NodePtr& node, const Attributes& attributes);
    // `path` is read in the document as it was before the move.
    void moveNode(const Path& path, const NodePtr& node);

    // Text calls. Each does nothing for a node without text; offsets are UTF-16 units.
    void insertText(const NodePtr& node, int index, const QString& text,
                    std::optional<Attributes> attributes = std::nullopt,
                    bool sliceAttributes = true,
                    std::optional<Attributes> toggledAttributes = std::nullopt);
    void insertTextDelta(const NodePtr& node, int index, const Delta& delta);
    void deleteText(const NodePtr& node, int index, int length);
    void formatText(const NodePtr& node, int index, int length, const Attributes& attributes);
    void replaceText(const NodePtr& node, int index, int length, const QString& text,
                     std::optional<Attributes> attributes = std::nullopt);
    // Only the left node's text changes; removing the right node is the caller's business.
    void mergeText(const NodePtr& left, const NodePtr& right,
                   std::optional<int> leftOffset = std::nullopt, int rightOffset = 0);
    // Buffers `delta` for `node`; reading the operations composes each node's buffered deltas
    // into one update.
    void addDeltaToComposeMap(const NodePtr& node, const Delta& delta);

    // Debug output; reads (and so folds) the operations.
    [[nodiscard]] Json toJson() const;

private:
    void compose() const;
    [[nodiscard]] std::optional<Selection> transformedDeleteSelection() const;

    Document* m_document;
    mutable std::vector<OperationPtr> m_operations;
    std::optional<Selection> m_beforeSelection;
    std::optional<Selection> m_afterSelection;
    // deleteNode stored the before-selection; it is shifted through the operations on read.
    std::optional<Selection> m_deleteSelection;
    // The compose buffer of this transaction, in first-insertion order.
    mutable std::vector<std::pair<NodePtr, std::vector<Delta>>> m_composeMap;
    mutable QHash<const Node*, int> m_composeIndex;
};

} // namespace scrivlet
