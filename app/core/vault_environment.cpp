/*
 * Fills the optional parts on use: an unset timer source or clock falls back to the real one, so a
 * default-constructed environment works.
 */
#include "core/vault_environment.h"

#include <QDateTime>

namespace varnel {

std::shared_ptr<WaitSource> VaultEnvironment::resolvedTimers() const
{
    return timers ? timers : realWaitSource();
}

qint64 VaultEnvironment::now() const
{
    return nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
}

const ProviderKey<VaultEnvironment> vaultEnvironmentProvider{
    QStringLiteral("vaultEnvironmentProvider"), [](ProviderRef&) { return VaultEnvironment{}; }};

} // namespace varnel
