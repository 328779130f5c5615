#include "core/utils/serial_queue.h"

#include <QMetaObject>

namespace varnel {

SerialQueue::SerialQueue(QObject* parent) : QObject(parent) {}

SerialQueue::~SerialQueue()
{
    // Jobs still waiting are abandoned with their frames; nothing may resume them any more.
    for (auto handle : m_waiters) {
        handle.destroy();
    }
}

bool SerialQueue::Acquire::await_ready() const noexcept
{
    if (!queue->m_busy) {
        queue->m_busy = true;
        return true;
    }
    return false;
}

void SerialQueue::Acquire::await_suspend(std::coroutine_handle<> handle)
{
    queue->m_waiters.push_back(handle);
}

void SerialQueue::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // Hand the queue straight to the next job, but resume it from the event loop so a long
    // chain of jobs never grows the stack.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace varnel
