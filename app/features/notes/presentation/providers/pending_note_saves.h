#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace varnel {

class LockSteps;

/// The note and title saves that are still running, and the open panes' edits that no save has
/// taken yet. A lock finishes both before it closes the databases, so nothing typed before it
/// is lost.
class PendingNoteSaves : public QObject, public std::enable_shared_from_this<PendingNoteSaves>
{
    Q_OBJECT
public:
    /// Edits made while a save writes get a save of their own; this many rounds at most.
    static constexpr int flushRounds = 3;

    PendingNoteSaves() = default;
    ~PendingNoteSaves() override;

    /// Starts a save without awaiting it (its failure is logged under `label`) and counts it
    /// until it ends.
    void track(QCoro::Task<void> save, QString label);
    int running() const { return m_running; }

    /// A pane's "start saving what you have now" (through `track`); the id removes it.
    int addFlusher(std::function<void()> flush);
    void removeFlusher(int id);

    /// Has every pane start its save, then waits until no save runs.
    QCoro::Task<void> finishAll();

    /// Makes the lock run `finishAll` before the databases close, for as long as this lives.
    void runOnLock(const std::shared_ptr<LockSteps>& steps);

Q_SIGNALS:
    /// The last running save ended.
    void settled();

private:
    static QCoro::Task<void> counted(std::shared_ptr<PendingNoteSaves> self,
                                     QCoro::Task<void> save);

    int m_running = 0;
    std::vector<std::pair<int, std::function<void()>>> m_flushers;
    int m_nextId = 1;
    std::weak_ptr<LockSteps> m_lockSteps;
    int m_lockStep = 0;
};

/// The saves of the process, finished by every lock.
extern const ProviderKey<std::shared_ptr<PendingNoteSaves>> pendingNoteSavesProvider;

} // namespace varnel
