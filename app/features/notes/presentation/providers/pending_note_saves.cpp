/*
 * Counts the saves that run detached and lets a lock wait for them. `track` raises the count,
 * `counted` lowers it when the save ends and emits `settled` at zero, and `finishAll` calls the
 * flushers and waits for that signal. An instance must be owned by a shared_ptr, because running
 * saves keep it alive through `shared_from_this`.
 */
#include "features/notes/presentation/providers/pending_note_saves.h"

#include "core/lock_steps.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_wait.h"

#include <algorithm>

namespace varnel {

namespace {

QCoro::Task<void> finishNoteSaves(std::shared_ptr<PendingNoteSaves> saves)
{
    if (saves) {
        auto finishing = saves->finishAll();
        co_await std::move(finishing);
    }
}

} // namespace

PendingNoteSaves::~PendingNoteSaves()
{
    if (const auto steps = m_lockSteps.lock()) {
        steps->remove(m_lockStep);
    }
}

void PendingNoteSaves::track(QCoro::Task<void> save, QString label)
{
    // Raised before the task starts, so a save that ends at once cannot take the count below zero.
    ++m_running;
    runDetached(counted(shared_from_this(), std::move(save)), std::move(label));
}

QCoro::Task<void> PendingNoteSaves::counted(std::shared_ptr<PendingNoteSaves> self,
                                            QCoro::Task<void> save)
{
    // The outcome is held back so that the count also drops for a failed save; the rethrow below
    // then hands the failure to the detached runner.
    const auto saved = co_await attempt(std::move(save));
    if (--self->m_running == 0) {
        Q_EMIT self->settled();
    }
    saved.rethrowIfFailed();
}

int PendingNoteSaves::addFlusher(std::function<void()> flush)
{
    const int id = m_nextId++;
    m_flushers.emplace_back(id, std::move(flush));
    return id;
}

void PendingNoteSaves::removeFlusher(int id)
{
    std::erase_if(m_flushers, [id](const auto& entry) { return entry.first == id; });
}

QCoro::Task<void> PendingNoteSaves::finishAll()
{
    const auto keepAlive = shared_from_this();
    // Edits typed during a wait need another flush, hence the rounds; one that leaves no save
    // running ends the loop early.
    for (int round = 0; round < flushRounds; ++round) {
        // A flusher may close its pane, which removes it from the list.
        const auto flushers = m_flushers;
        for (const auto& entry : flushers) {
            entry.second();
        }
        if (m_running == 0) {
            co_return;
        }
        (void)co_await untilSignal(this, &PendingNoteSaves::settled);
    }
}

void PendingNoteSaves::runOnLock(const std::shared_ptr<LockSteps>& steps)
{
    // Weak, so that the registered step does not keep this object alive.
    std::weak_ptr<PendingNoteSaves> weak = weak_from_this();
    m_lockSteps = steps;
    m_lockStep = steps->add(QStringLiteral("Finishing the note saves"),
                            [weak] { return finishNoteSaves(weak.lock()); });
}

const ProviderKey<std::shared_ptr<PendingNoteSaves>> pendingNoteSavesProvider{
    QStringLiteral("pendingNoteSavesProvider"), [](ProviderRef& ref) {
        auto saves = std::make_shared<PendingNoteSaves>();
        saves->runOnLock(ref.read(lockStepsProvider));
        return saves;
    }};

} // namespace varnel
