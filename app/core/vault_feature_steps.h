#pragma once

#include "core/crypto/secure_key.h"
#include "core/providers/provider_container.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace varnel {

/// What a restore learnt from the server.
struct RestoreResult {
    QString deviceId;
    QString devicePubKeyB64;
    QString seedWrappedMasterKeyB64;
};

/// What the features do at the vault controller's turning points. The controller knows only
/// these lists; each feature adds its own steps, and the application's start-up wiring
/// (`app/shell/feature_wiring.cpp`) puts them together in the features' order.
struct VaultFeatureSteps {
    using Step = std::function<void()>;

    /// The databases have just opened with a new unlock's keys: the features drop what they
    /// built on the old ones and start their background work. Runs in the order added.
    std::vector<std::function<void(const std::shared_ptr<Ed25519KeyPair>& authKeyPair)>> unlocked;
    /// A lock or a reset begins (before the databases close): whatever holds decrypted data or
    /// works against the server stops. Runs in the reverse order of adding, so that a step
    /// stops before what it was started on; a step logs its own failure and never throws.
    std::vector<Step> stopping;
    /// A lock has closed the databases: the providers built on them are dropped.
    std::vector<Step> locked;
    /// A reset has removed the vault: the providers built on it are dropped.
    std::vector<Step> reset;
    /// Set-up or restore replaces the vault's databases: what the features keep beside them
    /// goes too.
    std::vector<std::function<QCoro::Task<void>()>> deleteData;
    /// A restore registers this device with the account server and fetches the seed-wrapped
    /// master key.
    std::function<QCoro::Task<RestoreResult>(std::shared_ptr<Ed25519KeyPair> authKeyPair,
                                             QString deviceName, QString userId)>
        restoreDevice;

    void runUnlocked(const std::shared_ptr<Ed25519KeyPair>& authKeyPair) const;
    void runStopping() const;
    static void runAll(const std::vector<Step>& steps);
};

/// The features' steps of the process. Its definition is the start-up wiring's, above the
/// features: the vault controller reaches no feature by name.
extern const ProviderKey<std::shared_ptr<VaultFeatureSteps>> vaultFeatureStepsProvider;

} // namespace varnel
