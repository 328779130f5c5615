/*
 * Runs markdownPasteInput on the fuzzer's bytes, after one-time setup of Qt.
 */
#include "varnel_ui_fuzz_inputs.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

// The editor state's timers need an application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static, so the application outlives this call and serves the later inputs.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnel::fuzz::markdownPasteInput(QByteArrayView(data, qsizetype(size)));
    return 0;
}
