#pragma once

#include "core/crypto/wiped_bytes.h"

#include <QByteArrayView>

#include <cstddef>
#include <mutex>

namespace varnel {

/// A key in libsodium guarded memory, inaccessible except while it is being copied out.
/// Move-only; its owner disposes it (the destructor disposes as a safety net).
class SecureKey
{
public:
    SecureKey() = default;
    /// Copies the bytes into guarded memory; the caller wipes its own buffer.
    explicit SecureKey(QByteArrayView bytes);
    explicit SecureKey(const WipedBytes& bytes);
    SecureKey(const SecureKey&) = delete;
    SecureKey& operator=(const SecureKey&) = delete;
    SecureKey(SecureKey&& other) noexcept;
    SecureKey& operator=(SecureKey&& other) noexcept;
    ~SecureKey();

    /// A fresh copy of the key bytes; throws StateError once disposed.
    [[nodiscard]] WipedBytes read() const;
    /// Wipes and frees the guarded memory; the key is unusable afterwards.
    void dispose();
    bool isDisposed() const { return m_data == nullptr; }
    std::size_t length() const { return m_length; }

private:
    void allocate(const void* bytes, std::size_t length);

    void* m_data = nullptr;
    std::size_t m_length = 0;
    // Guards the access flips of the guarded pages so that reads from two threads cannot race.
    mutable std::mutex m_mutex;
};

/// An Ed25519 key pair: a 32-byte public key and a 64-byte secret key in guarded memory.
struct Ed25519KeyPair {
    QByteArray publicKey;
    SecureKey secretKey;
};

} // namespace varnel
