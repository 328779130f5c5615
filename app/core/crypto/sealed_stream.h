#pragma once

#include "core/crypto/wiped_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <sodium.h>

#include <cstdint>

namespace varnel {

/// XChaCha20-Poly1305 (IETF, no associated data) over a message given piece by piece: the
/// nonce, then the ciphertext as the pieces come, then the tag. The bytes are exactly those of
/// `CryptoService::encrypt` over the whole message with the same nonce, so they open with it,
/// but the message is never held whole. Used on one thread at a time.
class SealedStream
{
public:
    static constexpr int nonceBytes = 24;
    static constexpr int tagBytes = 16;

    /// `nonce` must be fresh random bytes (`CryptoService::generateNonce`).
    SealedStream(const WipedBytes& key, QByteArrayView nonce);
    ~SealedStream();
    SealedStream(const SealedStream&) = delete;
    SealedStream& operator=(const SealedStream&) = delete;

    /// The nonce, then the ciphertext of every piece so far; some bytes of a piece may come
    /// with the next one.
    [[nodiscard]] QByteArray update(QByteArrayView plain);
    /// The rest of the ciphertext and the tag; the stream is spent afterwards.
    [[nodiscard]] QByteArray finish();

private:
    void encryptBlocks(const unsigned char* plain, std::size_t length, QByteArray& out);

    WipedBytes m_subkey;
    unsigned char m_nonce[nonceBytes] = {};
    unsigned char m_innerNonce[12] = {};
    crypto_onetimeauth_poly1305_state m_mac = {};
    /// Plain bytes short of a whole cipher block, waiting for more.
    unsigned char m_pending[64] = {};
    std::size_t m_pendingLength = 0;
    /// The block counter of the next whole block (block 0 keyed the MAC).
    std::uint32_t m_counter = 1;
    std::uint64_t m_length = 0;
    bool m_nonceWritten = false;
    bool m_finished = false;
};

} // namespace varnel
