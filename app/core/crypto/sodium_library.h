#pragma once

#include "core/providers/provider_container.h"

namespace varnel {

/// The initialised libsodium library. Start-up makes it with `initSodium` and overrides
/// `sodiumProvider` with it; nothing may reach libsodium before that.
struct SodiumLibrary {
    bool initialised = false;
    bool operator==(const SodiumLibrary&) const = default;
};

/// Calls `sodium_init` once; throws StateError when the library cannot start.
SodiumLibrary initSodium();

extern const ProviderKey<SodiumLibrary> sodiumProvider;

} // namespace varnel
