#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel::crypto_constants {

inline constexpr std::size_t saltBytes = 16;
inline constexpr std::size_t nonceBytes = 24;
inline constexpr std::size_t keyBytes = 32;
inline constexpr std::size_t tagBytes = 16;
inline constexpr std::size_t deviceSecretBytes = 32;
inline constexpr std::size_t shareSaltBytes = 16;
inline constexpr std::size_t entropyBytes = 16;
inline constexpr std::size_t userIdBytes = 16;

// Argon2id parameters shared by every password of the system.
inline constexpr unsigned long long argonOpsLimit = 3;
inline constexpr std::size_t argonMemLimit = 67108864; // 64 MiB

// Prefix of the share-key salt; existing shares are opened with it, so it never changes.
inline constexpr char shareKdfSaltPrefix[] = "varnel-share-kdf-salt-v1:";
static_assert(sizeof(shareKdfSaltPrefix) - 1 == 25);

// Key-derivation contexts of the seed keys (8 bytes each).
inline constexpr char userIdContext[] = "qemlotID";
inline constexpr char seedWrappingKeyContext[] = "qemlotWK";
inline constexpr char authKeyContext[] = "qemlotAK";
inline constexpr std::uint64_t userIdSubkey = 1;
inline constexpr std::uint64_t seedWrappingKeySubkey = 2;
inline constexpr std::uint64_t authKeySubkey = 3;

} // namespace varnel::crypto_constants
