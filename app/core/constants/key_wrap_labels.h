#pragma once

#include <cstddef>

namespace varnel::key_wrap_labels {

// Associated data of the three wrapped vault items. Stored vaults are opened with them, so they
// never change.
inline constexpr char seedWrappedMasterKeyAad[] = "varnel-seed-wrapped-mk1";
inline constexpr char passwordWrappedEntropyAad[] = "varnel-password-entropy1";
inline constexpr char pinWrappedEntropyAad[] = "varnel-pin-entropy1";

static_assert(sizeof(seedWrappedMasterKeyAad) - 1 == 23);
static_assert(sizeof(passwordWrappedEntropyAad) - 1 == 24);
static_assert(sizeof(pinWrappedEntropyAad) - 1 == 19);

} // namespace varnel::key_wrap_labels
