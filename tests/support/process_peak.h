#pragma once

// What a benchmark or a test reads of its own process's resident memory, to tell what an operation
// adds at its peak:
//
//     const std::size_t before = statusBytes("VmRSS:");
//     resetPeakResident();
//     ... the operation ...
//     const std::size_t added = statusBytes("VmHWM:") - std::min(before, statusBytes("VmHWM:"));

#include <cstddef>

namespace varnel::test {

/// A size field of /proc/self/status ("VmRSS:", the resident memory now; "VmHWM:", its peak
/// since the last reset) in bytes; 0 when it cannot be read.
[[nodiscard]] std::size_t statusBytes(const char* field);
/// Starts the peak of the resident memory again from what the process holds now.
void resetPeakResident();

} // namespace varnel::test
