#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace varnel {

class AppBootstrap;

/// The vault status that picks the top-level screen.
enum class AppStatus {
    loading,
    noSetup,
    setupSeedDisplay,
    setupSeedVerify,
    setupPassword,
    unauthenticated,
    authenticated,
    error,
};

/// "AppStatus." followed by the value's name.
QString appStatusText(AppStatus status);

/// The result of the lock that is still closing things, while one runs.
class PendingLock : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void finish();

Q_SIGNALS:
    /// The lock finished, or a waiter's time limit came first.
    void wake();

private:
    bool m_done = false;
};

/// Holds the vault status and moves it: every set-up step, unlock, lock, restore, password
/// reset and reset goes through it, calls the vault controller and then sets the status.
/// Controller failures reach the caller unchanged. A lock that is still running delays the
/// next unlock-like operation by at most 5 s; a second lock meanwhile is ignored. Held by
/// `shared_ptr`: each operation keeps the state and the vault controller alive to its end.
class AppState : public QObject, public std::enable_shared_from_this<AppState>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds lockWaitLimit{5000};

    explicit AppState(ProviderContainer& container);

    AppStatus status() const { return m_status; }
    /// The failure of the first check, when it failed (the status is then `error`).
    std::exception_ptr error() const { return m_error; }
    /// Completes once the first check has ended.
    QCoro::Task<void> ready();
    /// Starts the first check (the provider does this when it builds the state).
    void start();

    void startSetup();
    void confirmSeedWrittenDown();
    void backToSeedDisplay();
    void verifySeedWords();
    void cancelSetup();

    QCoro::Task<void> completeSetup(QString password);
    QCoro::Task<void> unlock(QString password);
    QCoro::Task<void> unlockPin(QString pin);
    QCoro::Task<void> restoreFromSeed(QStringList words, QString password, QString deviceName);
    QCoro::Task<void> resetPassword(QStringList words, QString newPassword);
    QCoro::Task<void> lock();
    QCoro::Task<void> reset();
    QCoro::Task<void> setupPin(QString pin, QString password);
    QCoro::Task<void> disablePin();

    bool hasPendingLock() const { return m_pendingLock != nullptr; }

Q_SIGNALS:
    void statusChanged(AppStatus status);
    void built();

private:
    QCoro::Task<void> build();
    QCoro::Task<void> waitForPendingLock();
    void setStatus(AppStatus status);
    void becomeAuthenticated();
    std::shared_ptr<AppBootstrap> bootstrap() const;
    /// Throws StateError once the container is gone (an operation that outlived it).
    ProviderContainer& container() const;

    QPointer<ProviderContainer> m_container;
    AppStatus m_status = AppStatus::loading;
    std::exception_ptr m_error;
    bool m_built = false;
    bool m_started = false;
    std::shared_ptr<PendingLock> m_pendingLock;
};

/// The status machine of the process, kept for its whole run.
extern const ProviderKey<std::shared_ptr<AppState>> appStateProvider;

/// Whether a PIN is set, as the vault controller last knew it; read again only after an
/// invalidation.
extern const ProviderKey<bool> pinEnabledProvider;

/// Starts the background search-index check after an unlock-like transition. The start-up
/// wiring defines it (the check is the notes feature's).
extern const ProviderKey<std::function<void()>> searchIndexCheckProvider;

} // namespace varnel
