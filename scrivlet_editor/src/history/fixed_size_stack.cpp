/*
 * Holds history steps in a deque: the back is the top of the stack, and the front is where the
 * oldest step leaves.
 */
#include "history/fixed_size_stack.h"

namespace scrivlet {

void FixedSizeStack::push(HistoryItemPtr item)
{
    // Dropping before adding keeps the count at 200 or below.
    if (int(m_items.size()) >= capacity)
        m_items.pop_front();
    m_items.push_back(std::move(item));
}

HistoryItemPtr FixedSizeStack::pop()
{
    if (m_items.empty())
        return nullptr;
    HistoryItemPtr item = std::move(m_items.back());
    m_items.pop_back();
    return item;
}

HistoryItemPtr FixedSizeStack::last() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

} // namespace scrivlet
