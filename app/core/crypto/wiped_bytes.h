#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QScopeGuard>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varnel {

/// A byte buffer for key material, entropy and passwords: zero-filled whenever its bytes are
/// released (destruction, assignment, clear). Never implicitly shared.
class WipedBytes
{
public:
    WipedBytes() = default;
    explicit WipedBytes(std::size_t size);
    WipedBytes(const void* data, std::size_t size);
    explicit WipedBytes(QByteArrayView bytes);
    WipedBytes(const WipedBytes& other);
    WipedBytes(WipedBytes&& other) noexcept;
    WipedBytes& operator=(const WipedBytes& other);
    WipedBytes& operator=(WipedBytes&& other) noexcept;
    ~WipedBytes();

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return m_bytes[i]; }

    std::span<const std::byte> bytes() const { return std::as_bytes(std::span(m_bytes)); }
    QByteArrayView view() const
    {
        return {reinterpret_cast<const char*>(data()), qsizetype(size())};
    }
    /// A QByteArray copy for APIs that need one; the caller is responsible for its bytes.
    QByteArray toByteArray() const { return view().toByteArray(); }

    /// Zero-fills and empties the buffer.
    void clear();

    friend bool operator==(const WipedBytes& a, const WipedBytes& b)
    {
        return a.m_bytes == b.m_bytes;
    }

private:
    void wipe();
    std::vector<std::uint8_t> m_bytes;
};

/// Zero-fills a QByteArray in place (after detaching it, so no shared copy is touched).
void wipeByteArray(QByteArray& bytes);

/// Zero-fills the text of `text` when this is its last copy, so that it does not outlive its
/// holder in freed memory; a text still shared (another holder wipes it when it lets go) or
/// held in read-only memory is left alone. Then empties `text`.
void wipeLastCopy(QString& text);

/// Zero-fills the text of `text` in place, whoever else shares it, then empties `text`: for a
/// secret that every holder is done with (a token once its one keeper holds its own copy).
/// Static text (a literal) is left alone.
void wipeEveryCopy(QString& text);
/// The same for bytes.
void wipeEveryCopy(QByteArray& bytes);

/// Zero-fills `bytes` when the scope ends, however it ends (a return, an exception).
[[nodiscard]] inline auto wipeOnExit(QByteArray& bytes)
{
    return qScopeGuard([&bytes] { wipeByteArray(bytes); });
}

} // namespace varnel
