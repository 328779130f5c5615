#pragma once

#include "core/app_state.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace varnel {

/// What the vault screens ask of the status machine, the vault controller and sync: the one
/// seam between the screens and the vault, so that the screens can be driven without a vault.
class VaultSession : public QObject
{
    Q_OBJECT
public:
    /// How switching sync on ended, as the restore screen reports it.
    enum class SyncOutcome { ok, throttled, error };

    using QObject::QObject;

    /// The status; none while it is still being computed or when computing it failed.
    virtual std::optional<AppStatus> status() const = 0;
    /// The text form of the failure of the first status check, if it failed.
    virtual std::optional<QString> statusError() const = 0;

    /// Whether the data folder holds vault files that a new vault would delete.
    virtual bool vaultFilesExist() const = 0;

    /// The set-up wizard's phrase, empty when none is held.
    virtual QStringList setupWords() const = 0;

    virtual void startSetup() = 0;
    virtual void confirmSeedWrittenDown() = 0;
    virtual void backToSeedDisplay() = 0;
    virtual void verifySeedWords() = 0;
    virtual void cancelSetup() = 0;

    virtual QCoro::Task<void> completeSetup(QString password) = 0;
    virtual QCoro::Task<void> unlock(QString password) = 0;
    virtual QCoro::Task<void> unlockPin(QString pin) = 0;
    virtual QCoro::Task<void> restoreFromSeed(QStringList words, QString password,
                                              QString deviceName) = 0;
    virtual QCoro::Task<void> resetPassword(QStringList words, QString newPassword) = 0;
    virtual QCoro::Task<void> lock() = 0;
    virtual QCoro::Task<void> reset() = 0;
    /// Completes when the phrase belongs to this vault.
    virtual QCoro::Task<void> verifyMnemonic(QStringList words) = 0;

    /// Whether a PIN is set, as last read; `invalidatePinEnabled` reads it again.
    virtual bool pinEnabled() = 0;
    virtual void invalidatePinEnabled() = 0;

    virtual bool syncEnabled() = 0;
    /// Asks the sync engine for one pull without waiting for it.
    virtual void triggerPull() = 0;
    /// Switches sync on under the device name; never fails.
    virtual QCoro::Task<SyncOutcome> enableSync(QString deviceName) = 0;

Q_SIGNALS:
    /// After every change of the status, with the values before and after it.
    void statusChanged(std::optional<varnel::AppStatus> before,
                       std::optional<varnel::AppStatus> after);
    void pinEnabledChanged();
};

/// The session of the running vault. Tests override it.
extern const ProviderKey<std::shared_ptr<VaultSession>> vaultSessionProvider;

} // namespace varnel
