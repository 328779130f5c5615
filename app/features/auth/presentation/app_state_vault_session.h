/*
 * Declares the `VaultSession` implementation that works on a provider container. It owns none of
 * the objects it forwards to: it looks them up through the container, and keeps only the last
 * status and a watch on the PIN setting for its signals.
 */
#pragma once

#include "features/auth/presentation/vault_session.h"

namespace varnel {

class AppState;

/// The vault session of the running application: the status machine, the vault controller and
/// the sync notifier of one provider container.
class AppStateVaultSession : public VaultSession
{
    Q_OBJECT
public:
    explicit AppStateVaultSession(ProviderContainer& container);

    std::optional<AppStatus> status() const override;
    std::optional<QString> statusError() const override;
    bool vaultFilesExist() const override;
    QStringList setupWords() const override;
    void startSetup() override;
    void confirmSeedWrittenDown() override;
    void backToSeedDisplay() override;
    void verifySeedWords() override;
    void cancelSetup() override;
    QCoro::Task<void> completeSetup(QString password) override;
    QCoro::Task<void> unlock(QString password) override;
    QCoro::Task<void> unlockPin(QString pin) override;
    QCoro::Task<void> restoreFromSeed(QStringList words, QString password,
                                      QString deviceName) override;
    QCoro::Task<void> resetPassword(QStringList words, QString newPassword) override;
    QCoro::Task<void> lock() override;
    QCoro::Task<void> reset() override;
    QCoro::Task<void> verifyMnemonic(QStringList words) override;
    bool pinEnabled() override;
    void invalidatePinEnabled() override;
    bool syncEnabled() override;
    void triggerPull() override;
    QCoro::Task<SyncOutcome> enableSync(QString deviceName) override;

private:
    // Looked up anew on each call; a coroutine must hold the result for as long as it awaits.
    std::shared_ptr<AppState> state() const;

    // A reference, so the container must outlive the session.
    ProviderContainer& m_container;
    // The status last reported, nullopt while loading; it becomes the "before" of the next
    // `statusChanged`.
    std::optional<AppStatus> m_last;
    ProviderSubscription m_pinWatch;
};

} // namespace varnel
