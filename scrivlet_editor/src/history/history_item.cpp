#include "history/history_item.h"

#include "editor_state/editor_state.h"

#include <algorithm>

namespace scrivlet {

namespace {

// One update that does what `first` and then `second` (on the same node) do, and undoes both.
OperationPtr joinUpdates(const UpdateOperation& first, const UpdateOperation& second)
{
    Attributes attributes = first.attributes();
    second.attributes().composeOnto(attributes, true);
    // What `first` changed goes back to what it was before it; the rest of what `second` changed
    // was, before `second`, as it was before `first`. When `second` changed nothing else (typing
    // on), that is `first`'s own map, shared rather than copied.
    const Attributes& firstOld = first.oldAttributes();
    const auto secondKeys = second.oldAttributes().keys();
    if (std::all_of(secondKeys.begin(), secondKeys.end(),
                    [&](const std::string& key) { return firstOld.contains(key); }))
        return std::make_shared<UpdateOperation>(
            first.path(), std::make_shared<const Attributes>(std::move(attributes)),
            first.sharedOldAttributes());
    Attributes old = second.oldAttributes();
    firstOld.composeOnto(old, true);
    return std::make_shared<UpdateOperation>(first.path(), std::move(attributes), std::move(old));
}

} // namespace

void HistoryItem::addAll(const std::vector<OperationPtr>& ops)
{
    // Back-to-back updates of one node join, so a step of typing in a long block holds its text
    // as it was before the step and as it is now, not once per key.
    for (const auto& op : ops) {
        if (!operations.empty() && op->kind() == OperationKind::Update &&
            operations.back()->kind() == OperationKind::Update &&
            operations.back()->path() == op->path()) {
            operations.back() = joinUpdates(static_cast<const UpdateOperation&>(*operations.back()),
                                            static_cast<const UpdateOperation&>(*op));
            continue;
        }
        operations.push_back(op);
    }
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
