#pragma once

#include <QString>

namespace varnel {

/// The 58 characters of a share id: the Base58 alphabet of Bitcoin addresses (no 0, O, I, l).
inline constexpr QLatin1String shareIdAlphabet{
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"};
/// The length of every share id.
inline constexpr qsizetype shareIdLength = 16;

/// True exactly for 16 characters of `shareIdAlphabet`.
[[nodiscard]] bool isShareId(const QString& text);

} // namespace varnel
