#pragma once

#include "core/providers/provider_container.h"
#include "core/vault_feature_steps.h"

namespace varnel {

/// The share feature's steps: the share list is refreshed at each unlock's first login, and
/// set-up or restore empties the local share records.
void addShareVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container);

} // namespace varnel
