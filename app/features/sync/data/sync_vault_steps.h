#pragma once

#include "core/providers/provider_container.h"
#include "core/vault_feature_steps.h"

namespace varnel {

/// The sync feature's steps: the engine starts with each unlock and stops with each lock; a
/// reset drops it; a restore registers this device with the account server.
void addSyncVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container);

} // namespace varnel
