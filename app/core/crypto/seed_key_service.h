#pragma once

#include "core/crypto/secure_key.h"
#include "core/crypto/sodium_library.h"
#include "core/crypto/wiped_bytes.h"

#include <QString>

#include <memory>

namespace varnel {

/// Derives the account's keys from the recovery entropy: root key → user id (subkey 1),
/// seed wrapping key (subkey 2), Ed25519 authentication key pair (subkey 3).
class SeedKeyService
{
public:
    explicit SeedKeyService(SodiumLibrary sodium);

    [[nodiscard]] SecureKey deriveRootKey(const WipedBytes& entropy) const;
    [[nodiscard]] WipedBytes deriveUserId(const SecureKey& rootKey) const;
    [[nodiscard]] SecureKey deriveSeedWrappingKey(const SecureKey& rootKey) const;
    [[nodiscard]] Ed25519KeyPair deriveAuthKeypair(const SecureKey& rootKey) const;

    /// 32 lower-case hexadecimal digits of a 16-byte user id.
    static QString userIdText(const WipedBytes& userId);

private:
    SodiumLibrary m_sodium;
};

/// A subkey of `length` bytes derived with crypto_kdf_derive_from_key.
[[nodiscard]] SecureKey deriveSubkey(const SecureKey& masterKey, std::uint64_t subkeyId,
                                     const char* context, std::size_t length);

extern const ProviderKey<std::shared_ptr<SeedKeyService>> seedKeyServiceProvider;

} // namespace varnel
