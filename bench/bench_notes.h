#pragma once

// Notes for the benchmarks' vaults, and their raw baselines' sealing and opening of a note's
// blobs with libsodium as the repository seals them: nonce, then XChaCha20-Poly1305 with the
// row id as associated data.
#include "core/crypto/wiped_bytes.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <sodium.h>

#include <cstdlib>

namespace varnel::bench {

/// `bytes` characters of words, starting at word `seed`.
inline QString filler(int bytes, int seed)
{
    QString text;
    text.reserve(bytes);
    static const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "vault", "note"};
    int i = seed;
    while (text.size() < bytes) {
        text += QLatin1String(words[i++ % 7]) + QLatin1Char(' ');
    }
    text.truncate(bytes);
    return text;
}

inline QByteArray seal(const QByteArray& plain, const WipedBytes& key, const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QByteArray blob(nonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                    Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, nonceBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + nonceBytes, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
        plain.size(), reinterpret_cast<const unsigned char*>(aad.constData()), aad.size(), nullptr,
        out, reinterpret_cast<const unsigned char*>(key.data()));
    return blob;
}

/// The text sealed in `blob`; a blob that does not open ends the program.
inline QString open(const QByteArray& blob, const WipedBytes& key, const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QByteArray plain(blob.size() - nonceBytes - crypto_aead_xchacha20poly1305_ietf_ABYTES,
                     Qt::Uninitialized);
    unsigned long long length = 0;
    const auto* c = reinterpret_cast<const unsigned char*>(blob.constData());
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, c + nonceBytes,
            blob.size() - nonceBytes, reinterpret_cast<const unsigned char*>(aad.constData()),
            aad.size(), c, reinterpret_cast<const unsigned char*>(key.data())) != 0) {
        std::abort();
    }
    return QString::fromUtf8(plain);
}

} // namespace varnel::bench
