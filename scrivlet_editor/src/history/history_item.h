#pragma once

#include "scrivlet/core/operation.h"
#include "scrivlet/core/selection.h"
#include "scrivlet/core/transaction.h"

#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;

// One undo or redo step: the operations of every transaction recorded into it, in order.
class HistoryItem
{
public:
    std::vector<OperationPtr> operations;
    std::optional<Selection> beforeSelection;
    std::optional<Selection> afterSelection;

    [[nodiscard]] bool sealed() const { return m_sealed; }
    void seal() { m_sealed = true; }
    void addAll(const std::vector<OperationPtr>& ops);
    // The transaction that reverts this step: inverses in reverse order, not rewritten; the
    // selections swap.
    [[nodiscard]] Transaction toTransaction(EditorState& state) const;

private:
    bool m_sealed = false;
};

} // namespace scrivlet
