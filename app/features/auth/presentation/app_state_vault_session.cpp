/*
 * Forwards what the unlock and setup screens ask of a vault session to the objects held by one
 * provider container: the application state, the bootstrap object, the sync notifier and the sync
 * service. Status changes and PIN changes travel the other way, as signals set up in the
 * constructor. The targets are looked up in the container on each call, and the only state kept
 * here is the last status, which gives `statusChanged` its "before" value.
 */
#include "features/auth/presentation/app_state_vault_session.h"

#include "core/app_bootstrap.h"
#include "core/app_state.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"

namespace varnel {

AppStateVaultSession::AppStateVaultSession(ProviderContainer& container) : m_container(container)
{
    auto appState = state();
    // Set before the connection is made, so that the first signal already has a true earlier
    // status to report.
    m_last = status();
    // The signal's argument is ignored in favour of `status()`, which turns loading into nullopt:
    // a step from loading to a status X is emitted as (nullopt, X).
    connect(appState.get(), &AppState::statusChanged, this, [this](AppStatus) {
        const auto before = m_last;
        m_last = status();
        Q_EMIT statusChanged(before, m_last);
    });
    m_pinWatch = ProviderSubscription(&m_container.get(pinEnabledProvider), this,
                                      [this] { Q_EMIT pinEnabledChanged(); });
}

std::shared_ptr<AppState> AppStateVaultSession::state() const
{
    return m_container.read(appStateProvider);
}

std::optional<AppStatus> AppStateVaultSession::status() const
{
    const auto s = state()->status();
    // Loading is not a status to the callers; they see it as no value at all.
    if (s == AppStatus::loading) {
        return std::nullopt;
    }
    return s;
}

std::optional<QString> AppStateVaultSession::statusError() const
{
    const auto error = state()->error();
    // An error is reported only while the status is still loading; once any other status is
    // reached the answer is nullopt, even if the state still holds an error.
    if (!error || state()->status() != AppStatus::loading) {
        return std::nullopt;
    }
    return errorDisplayText(error);
}

QStringList AppStateVaultSession::setupWords() const
{
    // Without words in the wizard the list is empty, so callers need no separate case.
    return m_container.read(appBootstrapProvider)->wizard().words.value_or(QStringList());
}

void AppStateVaultSession::startSetup()
{
    state()->startSetup();
}

void AppStateVaultSession::confirmSeedWrittenDown()
{
    state()->confirmSeedWrittenDown();
}

void AppStateVaultSession::backToSeedDisplay()
{
    state()->backToSeedDisplay();
}

void AppStateVaultSession::verifySeedWords()
{
    state()->verifySeedWords();
}

void AppStateVaultSession::cancelSetup()
{
    state()->cancelSetup();
}

QCoro::Task<void> AppStateVaultSession::completeSetup(QString password)
{
    // The local shared pointer lives in the coroutine's frame and keeps the state alive until the
    // task ends; the other forwarding coroutines on `AppState` do the same.
    auto s = state();
    auto task = s->completeSetup(password);
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::unlock(QString password)
{
    auto s = state();
    auto task = s->unlock(password);
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::unlockPin(QString pin)
{
    auto s = state();
    auto task = s->unlockPin(pin);
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::restoreFromSeed(QStringList words, QString password,
                                                        QString deviceName)
{
    auto s = state();
    auto task = s->restoreFromSeed(words, password, deviceName);
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::resetPassword(QStringList words, QString newPassword)
{
    auto s = state();
    auto task = s->resetPassword(words, newPassword);
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::lock()
{
    auto s = state();
    auto task = s->lock();
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::reset()
{
    auto s = state();
    auto task = s->reset();
    co_await std::move(task);
}

QCoro::Task<void> AppStateVaultSession::verifyMnemonic(QStringList words)
{
    auto bootstrap = m_container.read(appBootstrapProvider);
    auto task = bootstrap->verifyMnemonic(words);
    co_await std::move(task);
}

bool AppStateVaultSession::vaultFilesExist() const
{
    return m_container.read(appBootstrapProvider)->hasVaultFiles();
}

bool AppStateVaultSession::pinEnabled()
{
    return m_container.read(pinEnabledProvider);
}

void AppStateVaultSession::invalidatePinEnabled()
{
    m_container.invalidate(pinEnabledProvider);
}

bool AppStateVaultSession::syncEnabled()
{
    return m_container.read(syncStateProvider)->state().isEnabled;
}

void AppStateVaultSession::triggerPull()
{
    auto service = m_container.read(syncServiceProvider);
    // Returns without waiting for the pull, so the caller learns nothing of its end.
    runDetached(service->triggerPull(), QStringLiteral("pull on resume"));
}

QCoro::Task<VaultSession::SyncOutcome> AppStateVaultSession::enableSync(QString deviceName)
{
    auto notifier = m_container.read(syncStateProvider);
    auto task = notifier->enableSync(deviceName);
    co_await std::move(task);
    // The outcome is read from the notifier's activity once the task has ended; every activity but
    // error and throttled counts as ok.
    switch (notifier->state().activity) {
    case SyncActivityStatus::error:
        co_return SyncOutcome::error;
    case SyncActivityStatus::throttled:
        co_return SyncOutcome::throttled;
    default:
        co_return SyncOutcome::ok;
    }
}

} // namespace varnel
