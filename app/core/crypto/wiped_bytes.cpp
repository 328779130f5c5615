/*
 * Zeroes secret bytes before their memory is given up, using sodium_memzero because a compiler may
 * drop a plain memset on memory about to be freed. WipedBytes does this for its own vector. The
 * free functions do it for Qt's implicitly shared strings and arrays, and differ in how they treat
 * other holders of the same data.
 */
#include "core/crypto/wiped_bytes.h"

#include <sodium.h>

#include <cstring>

namespace varnel {

WipedBytes::WipedBytes(std::size_t size) : m_bytes(size, 0) {}

WipedBytes::WipedBytes(const void* data, std::size_t size) : m_bytes(size)
{
    if (size > 0) {
        std::memcpy(m_bytes.data(), data, size);
    }
}

WipedBytes::WipedBytes(QByteArrayView bytes) : WipedBytes(bytes.data(), std::size_t(bytes.size()))
{}

WipedBytes::WipedBytes(const WipedBytes& other) = default;

WipedBytes::WipedBytes(WipedBytes&& other) noexcept : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear();
}

WipedBytes& WipedBytes::operator=(const WipedBytes& other)
{
    if (this != &other) {
        // Wiping has to precede the assignment, which may free the old buffer or, for a shorter
        // value, leave old bytes beyond the new end.
        wipe();
        m_bytes = other.m_bytes;
    }
    return *this;
}

WipedBytes& WipedBytes::operator=(WipedBytes&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

WipedBytes::~WipedBytes()
{
    wipe();
}

void WipedBytes::clear()
{
    // The order matters: wipe covers only size() bytes, which is zero once the vector is cleared.
    wipe();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
}

void WipedBytes::wipe()
{
    if (!m_bytes.empty()) {
        sodium_memzero(m_bytes.data(), m_bytes.size());
    }
}

void wipeLastCopy(QString& text)
{
    // A null data pointer is static text (a literal, the shared empty text): nothing to free.
    if (!text.isEmpty() && text.data_ptr().isMutable() && text.isDetached()) {
        // The text is known to be unshared here, so data() does not detach and the zeroes land in
        // the original buffer.
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    }
    text = QString();
}

void wipeEveryCopy(QString& text)
{
    if (!text.isEmpty() && text.data_ptr().isMutable()) {
        // Written through the shared pointer on purpose: a detach would copy the secret first.
        sodium_memzero(const_cast<QChar*>(text.constData()),
                       std::size_t(text.size()) * sizeof(QChar));
    }
    text = QString();
}

void wipeEveryCopy(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.data_ptr().isMutable()) {
        sodium_memzero(const_cast<char*>(bytes.constData()), std::size_t(bytes.size()));
    }
    bytes = QByteArray();
}

// Unlike the functions above, this keeps the array's length, leaving that many zero bytes.
void wipeByteArray(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    }
}

} // namespace varnel
