#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/database_options.h"
#include "core/storage/sql/wait_source.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace varnel {

/// Where the vault lives and where the vault controller and the status machine take their waits
/// and their clock from. Tests override it with a temporary folder and manual timers.
struct VaultEnvironment {
    /// The data folder and the databases' own waits.
    DatabaseOptions storage;
    /// The lock wait, the reset delays.
    std::shared_ptr<WaitSource> timers;
    /// Milliseconds since the Unix epoch.
    std::function<qint64()> nowMs;

    std::shared_ptr<WaitSource> resolvedTimers() const;
    qint64 now() const;
};

/// The default folder, real timers and the system clock.
extern const ProviderKey<VaultEnvironment> vaultEnvironmentProvider;

} // namespace varnel
