/*
 * Derives an account's keys from its entropy with no randomness, so the same entropy gives the
 * same keys each time. The entropy is hashed into a root key, and the user id, the wrapping key
 * and the signing seed are separate subkeys of it, told apart by number and context. Changing any
 * of those constants changes the derived values.
 */
#include "core/crypto/seed_key_service.h"

#include "core/constants/crypto_constants.h"
#include "core/utils/exceptions.h"

#include <sodium.h>

namespace varnel {

namespace cc = crypto_constants;

SeedKeyService::SeedKeyService(SodiumLibrary sodium) : m_sodium(sodium) {}

SecureKey deriveSubkey(const SecureKey& masterKey, std::uint64_t subkeyId, const char* context,
                       std::size_t length)
{
    // The length is checked here because crypto_kdf_derive_from_key takes a bare pointer and reads
    // 32 bytes from it. It also reads exactly 8 bytes of the context, and it fails for an output
    // length outside 16 to 64 bytes, which surfaces as StateError.
    const auto master = masterKey.read();
    if (master.size() != crypto_kdf_KEYBYTES) {
        throw ArgumentError(QStringLiteral("Key must be 32 bytes"));
    }
    WipedBytes out(length);
    if (crypto_kdf_derive_from_key(out.data(), length, subkeyId, context, master.data()) != 0) {
        throw StateError(QStringLiteral("crypto_kdf_derive_from_key failed"));
    }
    return SecureKey(out);
}

SecureKey SeedKeyService::deriveRootKey(const WipedBytes& entropy) const
{
    WipedBytes out(cc::keyBytes);
    // Unkeyed BLAKE2b. The output length is an input to the hash, so another cc::keyBytes would
    // give an unrelated root key, not a shorter or longer form of this one.
    if (crypto_generichash(out.data(), out.size(), entropy.data(), entropy.size(), nullptr, 0) !=
        0) {
        throw StateError(QStringLiteral("crypto_generichash failed"));
    }
    return SecureKey(out);
}

WipedBytes SeedKeyService::deriveUserId(const SecureKey& rootKey) const
{
    auto derived = deriveSubkey(rootKey, cc::userIdSubkey, cc::userIdContext, cc::userIdBytes);
    auto bytes = derived.read();
    derived.dispose();
    return bytes;
}

SecureKey SeedKeyService::deriveSeedWrappingKey(const SecureKey& rootKey) const
{
    return deriveSubkey(rootKey, cc::seedWrappingKeySubkey, cc::seedWrappingKeyContext,
                        cc::keyBytes);
}

Ed25519KeyPair SeedKeyService::deriveAuthKeypair(const SecureKey& rootKey) const
{
    // The seed is passed on without a length, so cc::keyBytes must not be below
    // crypto_sign_SEEDBYTES (32).
    auto seedKey = deriveSubkey(rootKey, cc::authKeySubkey, cc::authKeyContext, cc::keyBytes);
    const auto seed = seedKey.read();
    seedKey.dispose();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    WipedBytes secret(crypto_sign_SECRETKEYBYTES);
    if (crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 secret.data(), seed.data()) != 0) {
        throw StateError(QStringLiteral("crypto_sign_seed_keypair failed"));
    }
    return Ed25519KeyPair{publicKey, SecureKey(secret)};
}

QString SeedKeyService::userIdText(const WipedBytes& userId)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(qsizetype(userId.size() * 2));
    for (std::size_t i = 0; i < userId.size(); ++i) {
        // High half first, so the byte 0xA7 becomes "a7" and a small one such as 0x05 keeps its
        // leading zero.
        text.append(QLatin1Char(digits[userId[i] >> 4]));
        text.append(QLatin1Char(digits[userId[i] & 0x0F]));
    }
    return text;
}

const ProviderKey<std::shared_ptr<SeedKeyService>> seedKeyServiceProvider{
    QStringLiteral("seedKeyServiceProvider"), [](ProviderRef& ref) {
        return std::make_shared<SeedKeyService>(ref.watch(sodiumProvider));
    }};

} // namespace varnel
