#pragma once

#include "core/providers/provider_container.h"
#include "core/vault_feature_steps.h"

namespace varnel {

/// The notes feature's steps: the note repository is rebuilt on each unlock's keys, no
/// decrypted title outlives an unlock, and a lock drops the save states with the repository.
void addNotesVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container);

} // namespace varnel
