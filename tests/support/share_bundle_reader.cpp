/*
 * Opens a share blob from its password and id with libsodium alone. The id is hashed into a salt,
 * Argon2id makes the key from password and salt, and XChaCha20-Poly1305 decrypts what follows the
 * nonce. A blob that is too short or doesn't authenticate gives none, while a library or memory
 * failure throws, so a wrong password and a broken run look different to a test.
 */
#include "share_bundle_reader.h"

#include <sodium.h>

#include <stdexcept>

namespace varnel::test {

namespace {

const unsigned char* sodiumBytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

void ensureSodium()
{
    // sodium_init gives 1 when the library is already running, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
}

} // namespace

QByteArray shareSalt(const QString& shareId)
{
    ensureSodium();
    const QByteArray input = QByteArrayLiteral("varnel-share-kdf-salt-v1:") + shareId.toUtf8();
    QByteArray salt(16, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(salt.data()), std::size_t(salt.size()),
                       sodiumBytes(input), std::size_t(input.size()), nullptr, 0);
    return salt;
}

std::optional<QByteArray> openShareBlob(QByteArrayView blob, const QString& password,
                                        const QString& shareId)
{
    ensureSodium();
    constexpr qsizetype nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr qsizetype tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Nonce and tag take 24 + 16 = 40 bytes. The check also keeps the slice and the plain size
    // below from going negative; exactly 40 bytes is an empty bundle.
    if (blob.size() < nonceBytes + tagBytes) {
        return std::nullopt;
    }
    const QByteArray salt = shareSalt(shareId);
    const QByteArray secret = password.toUtf8();
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    // The cost values 3 and 67108864 bytes belong to the format: another value gives another key,
    // and existing blobs stop opening.
    if (crypto_pwhash(key, sizeof key, secret.constData(), std::size_t(secret.size()),
                      sodiumBytes(salt), 3, 67108864, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("Argon2id ran out of memory");
    }
    const QByteArray aad = shareId.toUtf8();
    const QByteArrayView cipher = blob.sliced(nonceBytes);
    QByteArray plain(cipher.size() - tagBytes, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, sodiumBytes(cipher),
        std::size_t(cipher.size()), sodiumBytes(aad), std::size_t(aad.size()), sodiumBytes(blob),
        key);
    // Wiped before the result is examined, so the key is gone on both ways out.
    sodium_memzero(key, sizeof key);
    if (result != 0) {
        return std::nullopt;
    }
    plain.resize(qsizetype(plainLength));
    return plain;
}

} // namespace varnel::test
