/*
 * Reads the environment on the first call only; an unset variable or a value other than exactly
 * "1" means a measured run.
 */
#include "bench_smoke.h"

#include <cstdlib>
#include <cstring>

namespace varnel::bench {

bool smokeRun()
{
    static const bool smoke = [] {
        const char* value = std::getenv("VARNEL_BENCH_SMOKE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return smoke;
}

} // namespace varnel::bench
