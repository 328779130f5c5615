/*
 * Views the fuzzer's bytes in place and runs archiveInput on them.
 */
#include "varnel_fuzz_inputs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnel::fuzz::archiveInput(QByteArrayView(data, qsizetype(size)));
    return 0;
}
