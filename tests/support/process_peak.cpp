/*
 * Reads and resets the kernel's memory figures for this process through /proc.
 */
#include "process_peak.h"

#include <cstring>
#include <fstream>
#include <string>

namespace varnel::test {

std::size_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::size_t length = std::strlen(field);
    for (std::string line; std::getline(status, line);) {
        // stoull skips the blanks and stops at the unit: 123456 kB gives 126418944 bytes.
        if (line.compare(0, length, field) == 0) {
            // "VmHWM:	  123456 kB"
            return std::size_t(std::stoull(line.substr(length))) * 1024;
        }
    }
    return 0;
}

void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

} // namespace varnel::test
