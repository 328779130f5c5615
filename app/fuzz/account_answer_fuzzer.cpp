/*
 * Wraps the fuzzer's bytes in a view, without copying, for accountAnswerInput.
 */
#include "varnel_fuzz_inputs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnel::fuzz::accountAnswerInput(QByteArrayView(data, qsizetype(size)));
    return 0;
}
