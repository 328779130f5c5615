#include "core/utils/serial_queue.h"

#include "core/utils/exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace varnel {

namespace {

/// Resumes `handle` from the event loop, so that a long chain of jobs never grows the stack and
/// no job resumes inside the call that let it go. Not tied to the queue: the wake-up must arrive
/// even when the queue goes first.
void resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

SerialQueue::SerialQueue(QObject* parent) : QObject(parent) {}

SerialQueue::~SerialQueue()
{
    // Each waiting frame belongs to the task its caller awaits or holds: it is woken to fail,
    // never destroyed here.
    m_state->closed = true;
    for (auto waiters = std::exchange(m_state->waiters, {}); const auto handle : waiters) {
        resumeLater(handle);
    }
}

bool SerialQueue::Acquire::await_ready() const noexcept
{
    if (!state->busy && !state->closed) {
        state->busy = true;
        return true;
    }
    return false;
}

void SerialQueue::Acquire::await_suspend(std::coroutine_handle<> handle)
{
    if (state->closed) {
        resumeLater(handle);
        return;
    }
    state->waiters.push_back(handle);
}

void SerialQueue::Acquire::await_resume() const
{
    if (state->closed) {
        throw StateError(QStringLiteral("The queue closed before this job could run"));
    }
}

void SerialQueue::State::release()
{
    if (closed || waiters.empty()) {
        busy = false;
        return;
    }
    // Hand the queue straight to the next job.
    const auto next = waiters.front();
    waiters.pop_front();
    resumeLater(next);
}

} // namespace varnel
