#include "core/lock_steps.h"

#include "core/utils/exceptions.h"
#include "core/vault_environment.h"

#include <QFutureInterface>
#include <QLoggingCategory>

#include <algorithm>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(lcLockSteps, "varnel.vault")

/// Runs one step to its end, however long that takes, and reports that it ended; its failure is
/// logged here because the lock may have stopped waiting for it.
QCoro::Task<void> runLockStep(LockSteps::Step step, QString name, QFutureInterface<void> ended)
{
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        qCWarning(lcLockSteps).noquote()
            << name << "failed:" << errorText(std::current_exception());
    }
    ended.reportFinished();
}

} // namespace

LockSteps::LockSteps(std::shared_ptr<WaitSource> timers) : m_timers(std::move(timers)) {}

int LockSteps::add(QString name, Step step)
{
    const int id = m_nextId++;
    m_steps.push_back({id, std::move(name), std::move(step)});
    return id;
}

void LockSteps::remove(int id)
{
    std::erase_if(m_steps, [id](const Entry& entry) { return entry.id == id; });
}

QCoro::Task<void> LockSteps::run()
{
    // A step may add or remove steps while it runs: the lock runs those it found.
    const std::vector<Entry> steps = m_steps;
    const auto timers = m_timers;
    for (const auto& entry : steps) {
        QFutureInterface<void> ended;
        ended.reportStarted();
        // The frame lives on its own until the step ends, also past the time limit.
        auto started = runLockStep(entry.step, entry.name, ended);
        Q_UNUSED(started);
        auto waiting = awaitWithin(ended.future(), timers, stepTimeLimit);
        const bool finished = co_await std::move(waiting);
        if (!finished) {
            qCWarning(lcLockSteps).noquote() << entry.name << "did not finish within"
                                             << stepTimeLimit.count() << "ms; the lock goes on";
        }
    }
}

const ProviderKey<std::shared_ptr<LockSteps>> lockStepsProvider{
    QStringLiteral("lockStepsProvider"), [](ProviderRef& ref) {
        return std::make_shared<LockSteps>(ref.read(vaultEnvironmentProvider).resolvedTimers());
    }};

} // namespace varnel
