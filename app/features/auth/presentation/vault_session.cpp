/*
 * Binds the session provider to an AppStateVaultSession built over the container of the reading
 * ref, handed out as the VaultSession interface.
 */
#include "features/auth/presentation/vault_session.h"

#include "features/auth/presentation/app_state_vault_session.h"

namespace varnel {

const ProviderKey<std::shared_ptr<VaultSession>> vaultSessionProvider{
    QStringLiteral("vaultSessionProvider"), [](ProviderRef& ref) -> std::shared_ptr<VaultSession> {
        return std::make_shared<AppStateVaultSession>(ref.container());
    }};

} // namespace varnel
