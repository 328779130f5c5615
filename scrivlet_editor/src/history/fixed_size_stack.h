#pragma once

#include "history/history_item.h"

#include <deque>
#include <memory>

namespace scrivlet {

using HistoryItemPtr = std::shared_ptr<HistoryItem>;

// A stack of at most `capacity` steps; pushing onto a full stack drops the oldest.
class FixedSizeStack
{
public:
    static constexpr int capacity = 200;

    void push(HistoryItemPtr item);
    // None when empty.
    HistoryItemPtr pop();
    [[nodiscard]] HistoryItemPtr last() const;
    [[nodiscard]] bool isEmpty() const { return m_items.empty(); }
    [[nodiscard]] bool isNonEmpty() const { return !m_items.empty(); }
    [[nodiscard]] int size() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }

private:
    std::deque<HistoryItemPtr> m_items;
};

} // namespace scrivlet
