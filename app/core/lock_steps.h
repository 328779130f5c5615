#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/sql/wait_source.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace varnel {

/// Work that a lock runs while the databases are still open, before it closes them: finishing
/// the note saves, committing what a long write holds open. Steps run one after another in the
/// order they were added; each is given a short time limit, and a step that fails or overruns
/// is logged once while the lock goes on.
class LockSteps
{
public:
    using Step = std::function<QCoro::Task<void>()>;
    static constexpr std::chrono::milliseconds stepTimeLimit{2000};

    explicit LockSteps(std::shared_ptr<WaitSource> timers);

    /// Adds a step under a name for the log; the id removes it again.
    int add(QString name, Step step);
    void remove(int id);
    /// Runs every step added by now.
    QCoro::Task<void> run();

private:
    struct Entry {
        int id;
        QString name;
        Step step;
    };

    std::shared_ptr<WaitSource> m_timers;
    std::vector<Entry> m_steps;
    int m_nextId = 1;
};

/// The lock steps of the process, on the vault's timers.
extern const ProviderKey<std::shared_ptr<LockSteps>> lockStepsProvider;

} // namespace varnel
