/*
 * Wraps libsodium for the vault: Argon2id turns passwords into keys, XChaCha20-Poly1305 seals and
 * opens data, and BLAKE2b binds a PIN key to a device secret and makes share salts. The encrypt
 * and decrypt methods all end in sealWithFreshNonce() or openInto() and share one blob layout:
 * 24-byte nonce, ciphertext, 16-byte tag. Only deriveKey() moves its work to another thread; the
 * other coroutines compute in place.
 */
#include "core/crypto/crypto_service.h"

#include "core/constants/crypto_constants.h"
#include "core/utils/async.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"

#include <sodium.h>

namespace varnel {

namespace cc = crypto_constants;

namespace {

const unsigned char* uc(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

// Must run before plaintextLength(), whose unsigned subtraction would wrap on a shorter blob. Up
// to 24 bytes is an ArgumentError here; 25 to 39 bytes pass and fail there with a
// DecryptionException.
void requireBlobLength(QByteArrayView blob)
{
    if (std::size_t(blob.size()) <= cc::nonceBytes) {
        throw ArgumentError(QStringLiteral("Ciphertext too short"));
    }
}

// A fresh random nonce is drawn straight into the blob's head: no buffer of its own.
QByteArray sealWithFreshNonce(QByteArrayView plaintext, const WipedBytes& key, QByteArrayView aad)
{
    // Sized once for all three parts: 5 bytes of plaintext need 24 + 5 + 16 = 45.
    QByteArray blob(qsizetype(cc::nonceBytes + std::size_t(plaintext.size()) + cc::tagBytes),
                    Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    // Nonces of 24 bytes are long enough to be drawn at random under one key, so no counter has to
    // be kept.
    randombytes_buf(out, cc::nonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + cc::nonceBytes, &written, uc(plaintext),
                                               std::size_t(plaintext.size()), uc(aad),
                                               std::size_t(aad.size()), nullptr, out, key.data());
    return blob;
}

// Opens a blob into `out` (sized by the caller to the plaintext length).
void openInto(unsigned char* out, QByteArrayView blob, const WipedBytes& key, QByteArrayView aad)
{
    unsigned long long written = 0;
    const auto* in = uc(blob);
    // The tag covers the ciphertext and the associated data, so a wrong key, a changed byte and a
    // different aad all end in the same exception. The blob's start is passed as the nonce, the
    // rest as the sealed body.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            out, &written, nullptr, in + cc::nonceBytes, std::size_t(blob.size()) - cc::nonceBytes,
            uc(aad), std::size_t(aad.size()), in, key.data()) != 0) {
        throw DecryptionException();
    }
}

// A blob of 45 bytes gives 45 - 24 - 16 = 5. Exactly 40 bytes gives 0, which is a valid empty
// plaintext.
std::size_t plaintextLength(QByteArrayView blob)
{
    const auto body = std::size_t(blob.size()) - cc::nonceBytes;
    if (body < cc::tagBytes) {
        throw DecryptionException();
    }
    return body - cc::tagBytes;
}

SecureKey argon2id(const QString& password, QByteArrayView salt)
{
    // crypto_pwhash takes no salt length and reads 16 bytes from the pointer, so a shorter salt
    // would be read past its end.
    if (std::size_t(salt.size()) != cc::saltBytes) {
        throw ArgumentError(QStringLiteral("Salt must be 16 bytes"));
    }
    QByteArray passwordBytes = password.toUtf8(); // no trimming, no normalisation
    // Declared after the bytes, so it is destroyed before them and can still wipe them, also when
    // the derivation throws.
    const auto wipePassword = wipeOnExit(passwordBytes);
    WipedBytes out(cc::keyBytes);
    // The limits are inputs to the result: with other values the same password and salt give
    // another key, and data sealed under the old one no longer opens.
    if (crypto_pwhash(out.data(), out.size(), passwordBytes.constData(),
                      std::size_t(passwordBytes.size()), uc(salt), cc::argonOpsLimit,
                      cc::argonMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StateError(QStringLiteral("crypto_pwhash failed (out of memory)"));
    }
    return SecureKey(out);
}

} // namespace

CryptoService::CryptoService(SodiumLibrary sodium)
    : m_sodium(sodium), m_kdfPool(std::make_unique<QThreadPool>())
{
    // No service can exist without an initialised library, so the methods do not test for it
    // again.
    if (!m_sodium.initialised) {
        throw StateError(QStringLiteral("libsodium is not initialised"));
    }
    // One thread makes derivations queue up: at 64 MiB each, three at once would need 192 MiB. The
    // negative expiry below keeps that thread alive between them.
    m_kdfPool->setMaxThreadCount(1);
    m_kdfPool->setExpiryTimeout(-1);
}

CryptoService::~CryptoService()
{
    // Blocks until the queued derivations have ended, so destroying the service can take as long
    // as they do.
    m_kdfPool->waitForDone();
}

QCoro::Task<SecureKey> CryptoService::deriveKey(QString password, QByteArray salt) const
{
    // The key is built in guarded memory on the worker; a shared pointer carries it back
    // because QFuture results must be copyable.
    auto work = [password = std::move(password), salt = std::move(salt)] {
        return std::make_shared<SecureKey>(argon2id(password, salt));
    };
    // The job owns the password and the salt, so the worker reads nothing that belongs to the
    // suspended caller.
    auto pending = runOnPool(m_kdfPool.get(), std::move(work));
    auto key = co_await std::move(pending);
    co_return std::move(*key);
}

// Blocks the calling thread for the whole derivation. It bypasses the pool, so it can run beside a
// pending deriveKey() and add its own 64 MiB.
SecureKey CryptoService::deriveKeySync(const QString& password, QByteArrayView salt) const
{
    return argon2id(password, salt);
}

QByteArray CryptoService::generateSalt() const
{
    return generateRandomBytes(int(cc::saltBytes));
}

QByteArray CryptoService::generateNonce() const
{
    return generateRandomBytes(int(cc::nonceBytes));
}

SecureKey CryptoService::generateRandomKey() const
{
    WipedBytes key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
    return SecureKey(key);
}

QByteArray CryptoService::generateRandomBytes(int count) const
{
    // Tested before the cast below, which would turn -1 into a huge size.
    if (count < 0) {
        throw ArgumentError(QStringLiteral("count must not be negative"));
    }
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), std::size_t(count));
    return out;
}

// For values that must not linger: generateRandomBytes() returns a plain QByteArray, which is not
// wiped when freed.
WipedBytes CryptoService::generateRandomSecret(std::size_t count) const
{
    WipedBytes out(count);
    randombytes_buf(out.data(), count);
    return out;
}

QByteArray CryptoService::encryptWithAadSync(QByteArrayView plaintext, const SecureKey& key,
                                             QByteArrayView aad) const
{
    const auto keyBytes = key.read();
    return sealWithFreshNonce(plaintext, keyBytes, aad);
}

QByteArray CryptoService::encryptWithAadSync(QByteArrayView plaintext, const WipedBytes& keyBytes,
                                             QByteArrayView aad) const
{
    return sealWithFreshNonce(plaintext, keyBytes, aad);
}

QByteArray CryptoService::decryptWithAadSync(QByteArrayView blob, const SecureKey& key,
                                             QByteArrayView aad) const
{
    // A short blob fails as such before the key is read.
    requireBlobLength(blob);
    return decryptWithAadSync(blob, key.read(), aad);
}

QByteArray CryptoService::decryptWithAadSync(QByteArrayView blob, const WipedBytes& keyBytes,
                                             QByteArrayView aad) const
{
    requireBlobLength(blob);
    const auto length = plaintextLength(blob);
    // openInto() has no bound of its own and writes exactly this many bytes. If it throws, the
    // buffer is dropped and the caller gets no plaintext.
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    openInto(reinterpret_cast<unsigned char*>(out.data()), blob, keyBytes, aad);
    return out;
}

// Works like decryptWithAadSync(), but the plaintext goes straight into wiped memory, with no
// QByteArray copy left behind.
WipedBytes CryptoService::decryptSecretWithAad(QByteArrayView blob, const SecureKey& key,
                                               QByteArrayView aad) const
{
    requireBlobLength(blob);
    const auto length = plaintextLength(blob);
    const auto keyBytes = key.read();
    WipedBytes out(length);
    openInto(out.data(), blob, keyBytes, aad);
    return out;
}

QCoro::Task<QByteArray> CryptoService::encryptWithAad(QByteArray plaintext, const SecureKey& key,
                                                      QByteArray aad) const
{
    co_return encryptWithAadSync(plaintext, key, aad);
}

QCoro::Task<QByteArray> CryptoService::decryptWithAad(QByteArray blob, const SecureKey& key,
                                                      QByteArray aad) const
{
    co_return decryptWithAadSync(blob, key, aad);
}

// Seals with empty associated data, so the blob does not open through decryptWithAad() with a
// non-empty aad, nor the other way round.
QCoro::Task<QByteArray> CryptoService::encrypt(QByteArray plaintext, const SecureKey& key) const
{
    co_return encryptWithAadSync(plaintext, key, {});
}

QCoro::Task<QByteArray> CryptoService::decrypt(QByteArray blob, const SecureKey& key) const
{
    co_return decryptWithAadSync(blob, key, {});
}

// A keyed hash with the PIN key as message and the device secret as hash key, so both are needed
// to get the result again. Swapping the two would give a different key, and data sealed under the
// present one would not open.
SecureKey CryptoService::deriveDeviceBoundKey(const SecureKey& pinKey,
                                              const WipedBytes& deviceSecret) const
{
    SecureKey secretKey(deviceSecret); // disposed by its destructor on every path
    const auto secret = secretKey.read();
    const auto pinBytes = pinKey.read();
    WipedBytes out(cc::keyBytes);
    if (crypto_generichash(out.data(), out.size(), pinBytes.data(), pinBytes.size(), secret.data(),
                           secret.size()) != 0) {
        secretKey.dispose();
        throw StateError(QStringLiteral("crypto_generichash failed"));
    }
    SecureKey result(out);
    secretKey.dispose();
    return result;
}

// The salt is computed from the share id instead of stored: the same id gives the same 16 bytes
// each time, which is also the length argon2id() demands.
QByteArray CryptoService::deriveShareKdfSalt(const QString& shareId) const
{
    const QByteArray input = QByteArray(cc::shareKdfSaltPrefix) + shareId.toUtf8();
    QByteArray out(qsizetype(cc::shareSaltBytes), Qt::Uninitialized);
    if (crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), cc::shareSaltBytes,
                           uc(input), std::size_t(input.size()), nullptr, 0) != 0) {
        throw StateError(QStringLiteral("crypto_generichash failed"));
    }
    return out;
}

QCoro::Task<QString> CryptoService::encryptSharePassword(const SecureKey& key,
                                                         QString password) const
{
    QByteArray plain = password.toUtf8();
    const auto wipePlain = wipeOnExit(plain);
    const auto blob = encryptWithAadSync(plain, key, {});
    // The text can stand in a URL as it is, without escaping; decryptSharePassword() puts the
    // dropped padding back.
    co_return QString::fromLatin1(
        blob.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<QString> CryptoService::decryptSharePassword(const SecureKey& key,
                                                         QString encrypted) const
{
    QString text = encrypted;
    // Maps the URL alphabet back to the standard one; the loop then restores the padding. A 4-byte
    // password makes a blob of 24 + 4 + 16 = 44 bytes, which is 59 characters without padding, so
    // one '=' brings it to 60.
    text.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (text.size() % 4 != 0) {
        text.append(QLatin1Char('='));
    }
    const auto blob = decodeBase64Strict(text);
    QByteArray plain = decryptWithAadSync(blob, key, {});
    // Covers the decoding below as well: the bytes are wiped even if they turn out not to be valid
    // UTF-8.
    const auto wipePlain = wipeOnExit(plain);
    auto result = decodeUtf8Strict(plain);
    co_return result;
}

const ProviderKey<std::shared_ptr<CryptoService>> cryptoServiceProvider{
    QStringLiteral("cryptoServiceProvider"),
    [](ProviderRef& ref) { return std::make_shared<CryptoService>(ref.watch(sodiumProvider)); }};

} // namespace varnel
