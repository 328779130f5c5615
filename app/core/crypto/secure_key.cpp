/*
 * Keeps a key in its own libsodium allocation, whose pages stay inaccessible except while read
 * copies them into a WipedBytes. A null m_data marks a key that is default-made, moved from or
 * disposed; read refuses it and dispose does nothing.
 */
#include "core/crypto/secure_key.h"

#include "core/utils/exceptions.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace varnel {

SecureKey::SecureKey(QByteArrayView bytes) { allocate(bytes.data(), std::size_t(bytes.size())); }

SecureKey::SecureKey(const WipedBytes& bytes) { allocate(bytes.data(), bytes.size()); }

SecureKey::SecureKey(SecureKey&& other) noexcept
{
    std::scoped_lock lock(other.m_mutex);
    m_data = other.m_data;
    m_length = other.m_length;
    other.m_data = nullptr;
    other.m_length = 0;
}

SecureKey& SecureKey::operator=(SecureKey&& other) noexcept
{
    if (this != &other) {
        // Must come before the lock below: dispose takes m_mutex itself, and a std::mutex cannot
        // be locked twice by one thread.
        dispose();
        // Taking both mutexes in one scoped_lock avoids a deadlock when two threads move the same
        // pair of keys in opposite directions.
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_data = other.m_data;
        m_length = other.m_length;
        other.m_data = nullptr;
        other.m_length = 0;
    }
    return *this;
}

SecureKey::~SecureKey() { dispose(); }

void SecureKey::allocate(const void* bytes, std::size_t length)
{
    // sodium_malloc(0) is legal but gives no usable region; keep one byte so the key is live.
    m_data = sodium_malloc(length == 0 ? 1 : length);
    if (m_data == nullptr) {
        throw std::bad_alloc();
    }
    if (length > 0) {
        std::memcpy(m_data, bytes, length);
    }
    // Stays 0 for an empty key despite the one-byte allocation, so read returns an empty copy.
    m_length = length;
    sodium_mprotect_noaccess(m_data);
}

WipedBytes SecureKey::read() const
{
    std::scoped_lock lock(m_mutex);
    if (m_data == nullptr) {
        throw StateError(QStringLiteral("SecureKey has been disposed"));
    }
    sodium_mprotect_readonly(m_data);
    WipedBytes copy(m_data, m_length);
    sodium_mprotect_noaccess(m_data);
    return copy;
}

void SecureKey::dispose()
{
    std::scoped_lock lock(m_mutex);
    if (m_data != nullptr) {
        sodium_free(m_data); // wipes before freeing
        m_data = nullptr;
        m_length = 0;
    }
}

} // namespace varnel
