/*
 * Runs step lists in order, the stopping list from back to front; an exception from a step leaves
 * the remaining ones of that list unrun.
 */
#include "core/vault_feature_steps.h"

namespace varnel {

void VaultFeatureSteps::runUnlocked(const std::shared_ptr<Ed25519KeyPair>& authKeyPair) const
{
    for (const auto& step : unlocked) {
        step(authKeyPair);
    }
}

void VaultFeatureSteps::runStopping() const
{
    for (auto it = stopping.rbegin(); it != stopping.rend(); ++it) {
        (*it)();
    }
}

void VaultFeatureSteps::runAll(const std::vector<Step>& steps)
{
    for (const auto& step : steps) {
        step();
    }
}

} // namespace varnel
