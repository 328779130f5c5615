#include "history/history_item.h"

#include "editor_state/editor_state.h"

namespace scrivlet {

void HistoryItem::addAll(const std::vector<OperationPtr>& ops)
{
    operations.insert(operations.end(), ops.begin(), ops.end());
}

Transaction HistoryItem::toTransaction(EditorState& state) const
{
    Transaction transaction(state.document());
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        transaction.add((*it)->invert(), false);
    transaction.setAfterSelection(beforeSelection);
    transaction.setBeforeSelection(afterSelection);
    return transaction;
}

} // namespace scrivlet
