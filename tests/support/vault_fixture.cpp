#include "vault_fixture.h"

#include "core/lock_steps.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"
#include "core/vault_environment.h"
#include "features/sync/data/sync_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace varnel::test {

QCoro::Task<void> TestBootstrap::closeNotesDatabase()
{
    auto closing = AppBootstrap::closeNotesDatabase();
    co_await std::move(closing);
    if (notesCloseDelay) {
        auto slow = m_timers->sleep(*notesCloseDelay);
        co_await std::move(slow);
    }
}

bool TestBootstrap::removeFolderRecursively(const QString& path)
{
    ++removalCalls;
    if (path == failingFolder && failingRemovals > 0) {
        --failingRemovals;
        return false;
    }
    return AppBootstrap::removeFolderRecursively(path);
}

VaultFixture::VaultFixture()
    : m_dataRoot(m_dir.filePath(QStringLiteral("varnel"))), m_container(makeTestContainer()),
      m_backend(std::make_shared<RecordingSecureStorageBackend>()),
      m_timers(std::make_shared<ManualTimerSource>())
{
    VaultEnvironment environment;
    environment.storage.dataRoot = m_dataRoot;
    environment.timers = m_timers;
    m_container->overrideWithValue(vaultEnvironmentProvider, environment);
    m_container->overrideWithValue(secureStorageServiceProvider,
                                   std::make_shared<SecureStorageService>(m_backend));
    m_bootstrap = std::make_shared<TestBootstrap>(*m_container, m_timers);
    m_container->overrideWithValue<std::shared_ptr<AppBootstrap>>(appBootstrapProvider,
                                                                  m_bootstrap);
    m_container->overrideWithValue<std::function<void()>>(searchIndexCheckProvider,
                                                          [this] { ++m_indexChecks; });
}

VaultFixture::~VaultFixture()
{
    // A lock a test started without awaiting still closes databases and disposes keys of this
    // fixture's controller: it must end before the controller and its timers go.
    if (auto& provider = m_container->get(appStateProvider); provider.hasValue()) {
        const auto& appState = provider.read();
        while (appState && appState->hasPendingLock()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    drainEvents();
    await(AppDatabase::closeConnection());
    await(SearchCacheDatabase::closeConnection());
    // A wait on a test clock ends only when the clock moves: the engine's next pass, a close's
    // time limit. The clock runs far ahead once the engine has stopped (its timer then only
    // returns), so that no wait is left to outlive the test.
    if (auto& sync = m_container->get(syncServiceProvider); sync.hasValue()) {
        sync.read()->dispose();
    }
    m_timers->advance(std::chrono::hours(24));
    drainEvents();
}

AppState& VaultFixture::state()
{
    return *m_container->read(appStateProvider);
}

QStringList VaultFixture::writtenKeys() const
{
    QStringList keys;
    for (const QString& entry : m_backend->log()) {
        if (entry.startsWith(QStringLiteral("write "))) {
            keys << entry.mid(6).section(QLatin1Char('='), 0, 0);
        }
    }
    return keys;
}

void VaultFixture::drainEvents()
{
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QStringList VaultFixture::setUpThroughWizard(const QString& password)
{
    AppState& vault = state();
    await(vault.ready());
    vault.startSetup();
    const QStringList words = m_bootstrap->wizard().words.value_or(QStringList());
    vault.confirmSeedWrittenDown();
    vault.verifySeedWords();
    await(vault.completeSetup(password));
    return words;
}

void VaultFixture::autoAdvanceTimers()
{
    std::weak_ptr<ManualTimerSource> weak = m_timers;
    m_timers->onSleep = [weak](std::chrono::milliseconds delay) {
        // The time limits stay: the work they bound (a lock's steps, the lock an unlock waits
        // for) ends first, however long a loaded machine takes for it.
        if (delay == LockSteps::stepTimeLimit || delay == AppState::lockWaitLimit) {
            return;
        }
        QTimer::singleShot(0, [weak, delay] {
            if (auto timers = weak.lock()) {
                timers->advance(delay);
            }
        });
    };
}

} // namespace varnel::test
