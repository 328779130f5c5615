/*
 * Encrypts a message piece by piece and authenticates the ciphertext as it is made. The
 * constructor derives the subkey and keys the MAC, update enciphers whatever fills whole 64-byte
 * blocks, and finish enciphers the remainder and appends the tag. A partial block waits in
 * m_pending between calls, because the cipher's counter moves on by whole blocks. The returned
 * pieces must be joined in call order, and both update and finish throw once the stream is
 * finished.
 */
#include "core/crypto/sealed_stream.h"

#include "core/utils/exceptions.h"

#include <cstring>

namespace varnel {

namespace {

constexpr std::size_t blockBytes = 64;
const unsigned char zeros[16] = {};

// The MAC's length fields are little-endian whatever the host's byte order: 300 (0x012C) is
// written as 2C 01 and six zero bytes.
void storeLittleEndian(unsigned char* out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

// The construction libsodium's crypto_aead_xchacha20poly1305_ietf_encrypt makes: a subkey from
// HChaCha20 over the nonce's first 16 bytes, ChaCha20 (IETF) under it with the nonce's last 8
// bytes, block 0 keying Poly1305 and the message enciphered from block 1 on, and the MAC over
// the (empty) associated data, the ciphertext padded to 16 bytes and both lengths.
SealedStream::SealedStream(const WipedBytes& key, QByteArrayView nonce)
    : m_subkey(crypto_core_hchacha20_OUTPUTBYTES)
{
    if (key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES || nonce.size() != nonceBytes) {
        throw ArgumentError(QStringLiteral("Invalid key or nonce length"));
    }
    std::memcpy(m_nonce, nonce.data(), nonceBytes);
    crypto_core_hchacha20(m_subkey.data(), m_nonce, key.data(), nullptr);
    // The inner nonce is 12 bytes: its first four stay zero from the member initialiser, and the
    // rest take bytes 16 to 23 of the caller's nonce.
    std::memcpy(m_innerNonce + 4, m_nonce + crypto_core_hchacha20_INPUTBYTES, 8);
    unsigned char block0[blockBytes];
    crypto_stream_chacha20_ietf(block0, sizeof block0, m_innerNonce, m_subkey.data());
    crypto_onetimeauth_poly1305_init(&m_mac, block0);
    sodium_memzero(block0, sizeof block0);
}

SealedStream::~SealedStream()
{
    sodium_memzero(&m_mac, sizeof m_mac);
    sodium_memzero(m_pending, sizeof m_pending);
}

// Only the last call may pass a length that is not a multiple of 64. The counter rounds up, so 130
// bytes use three blocks, and the unused keystream of a partial block is skipped; more data after
// it would no longer match the one-shot ciphertext.
void SealedStream::encryptBlocks(const unsigned char* plain, std::size_t length, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(length));
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + at);
    crypto_stream_chacha20_ietf_xor_ic(cipher, plain, length, m_innerNonce, m_counter,
                                       m_subkey.data());
    crypto_onetimeauth_poly1305_update(&m_mac, cipher, length);
    m_counter += std::uint32_t((length + blockBytes - 1) / blockBytes);
}

QByteArray SealedStream::update(QByteArrayView plain)
{
    if (m_finished) {
        throw StateError(QStringLiteral("The sealed stream is finished"));
    }
    QByteArray out;
    out.reserve(nonceBytes + plain.size() + qsizetype(blockBytes));
    if (!m_nonceWritten) {
        out.append(reinterpret_cast<const char*>(m_nonce), nonceBytes);
        m_nonceWritten = true;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(plain.data());
    std::size_t left = std::size_t(plain.size());
    m_length += left;
    if (m_pendingLength > 0) {
        const std::size_t taken = std::min(left, blockBytes - m_pendingLength);
        // An empty piece may have no data pointer at all: copy nothing from it.
        if (taken > 0) {
            std::memcpy(m_pending + m_pendingLength, data, taken);
        }
        m_pendingLength += taken;
        data += taken;
        left -= taken;
        // With 50 bytes pending and 100 arriving, 14 complete the block, 64 of the other 86 are
        // enciphered directly and 22 wait for the next call.
        if (m_pendingLength < blockBytes) {
            return out;
        }
        encryptBlocks(m_pending, blockBytes, out);
        m_pendingLength = 0;
    }
    const std::size_t whole = left - left % blockBytes;
    if (whole > 0) {
        encryptBlocks(data, whole, out);
    }
    if (left > whole) {
        std::memcpy(m_pending, data + whole, left - whole);
    }
    m_pendingLength = left - whole;
    return out;
}

QByteArray SealedStream::finish()
{
    // An empty update still emits the nonce if no piece ever came, so an empty message gives 24 +
    // 16 bytes. It must run before m_finished is set, since update throws after that.
    QByteArray out = update({});
    m_finished = true;
    if (m_pendingLength > 0) {
        encryptBlocks(m_pending, m_pendingLength, out);
        m_pendingLength = 0;
    }
    // Zero padding up to a multiple of 16: a length of 20 needs 12 bytes. The outer modulo turns
    // 16 into 0 when the length already fits.
    crypto_onetimeauth_poly1305_update(&m_mac, zeros, (16 - m_length % 16) % 16);
    unsigned char lengths[16];
    storeLittleEndian(lengths, 0);
    storeLittleEndian(lengths + 8, m_length);
    crypto_onetimeauth_poly1305_update(&m_mac, lengths, sizeof lengths);
    unsigned char tag[tagBytes];
    crypto_onetimeauth_poly1305_final(&m_mac, tag);
    out.append(reinterpret_cast<const char*>(tag), tagBytes);
    return out;
}

} // namespace varnel
