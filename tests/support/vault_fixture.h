#pragma once

#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/storage/secure_storage_service.h"
#include "manual_timer_source.h"
#include "recording_secure_storage_backend.h"
#include "test_app.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel::test {

/// A vault controller whose database closes can be slowed and whose folder removals can fail.
class TestBootstrap : public AppBootstrap
{
public:
    TestBootstrap(ProviderContainer& container, std::shared_ptr<ManualTimerSource> timers)
        : AppBootstrap(container), m_timers(std::move(timers))
    {}

    /// Extra time the notes database's close takes (after it has really closed).
    std::optional<std::chrono::milliseconds> notesCloseDelay;
    /// The next removals of this folder fail.
    QString failingFolder;
    int failingRemovals = 0;
    int removalCalls = 0;

protected:
    QCoro::Task<void> closeNotesDatabase() override;
    bool removeFolderRecursively(const QString& path) override;

private:
    std::shared_ptr<ManualTimerSource> m_timers;
};

/// A vault in a temporary data folder with the recording in-memory secure store, manual timers
/// for the controller and the status machine, and a counter of search-index checks.
class VaultFixture
{
public:
    VaultFixture();
    ~VaultFixture();

    ProviderContainer& container() { return *m_container; }
    AppState& state();
    TestBootstrap& bootstrap() { return *m_bootstrap; }
    RecordingSecureStorageBackend& store() { return *m_backend; }
    ManualTimerSource& timers() { return *m_timers; }
    const QString& dataRoot() const { return m_dataRoot; }
    int indexChecks() const { return m_indexChecks; }
    /// The keys written to the secure store, in order.
    QStringList writtenKeys() const;
    /// Lets detached work (sync on unlock, share refresh) run to its end.
    static void drainEvents();
    /// Makes every pause of the controller (a reset's) end as soon as it begins; its time limits
    /// (a lock step's, the wait for a lock still closing) stay on the test clock.
    void autoAdvanceTimers();
    /// Sets a new vault up through the wizard's steps (unlocked afterwards); gives its phrase.
    QStringList setUpThroughWizard(const QString& password);

private:
    TempVaultDir m_dir;
    QString m_dataRoot;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<RecordingSecureStorageBackend> m_backend;
    std::shared_ptr<ManualTimerSource> m_timers;
    std::shared_ptr<TestBootstrap> m_bootstrap;
    int m_indexChecks = 0;
};

} // namespace varnel::test
