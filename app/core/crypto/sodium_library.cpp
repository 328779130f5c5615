/*
 * Starts libsodium and returns a value that stands for the started library; until overridden, the
 * provider throws.
 */
#include "core/crypto/sodium_library.h"

#include "core/utils/exceptions.h"

#include <sodium.h>

namespace varnel {

SodiumLibrary initSodium()
{
    // A repeated call returns 1, not an error, so only negative results count as failure.
    if (sodium_init() < 0) {
        throw StateError(QStringLiteral("libsodium could not be initialised"));
    }
    return SodiumLibrary{true};
}

const ProviderKey<SodiumLibrary> sodiumProvider{
    QStringLiteral("sodiumProvider"), [](ProviderRef&) -> SodiumLibrary {
        throw UnimplementedError(QStringLiteral("sodiumProvider must be overridden at startup"));
    }};

} // namespace varnel
