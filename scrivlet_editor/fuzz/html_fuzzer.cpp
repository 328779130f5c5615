/*
 * Passes each fuzzer input, uncopied, to the HTML check replay tests share.
 */
#include "scrivlet_fuzz_inputs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scrivlet::fuzz::htmlInput(QByteArrayView(data, qsizetype(size)));
    return 0;
}
