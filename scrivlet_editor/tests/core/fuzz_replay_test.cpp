#include "scrivlet_fuzz_inputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and every finding of the editor library's fuzz targets goes through what the
// target does with it: a crash, a broken property or (in the sanitizer run) a leak fails here.
TEST(EditorFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    const std::pair<const char*, void (*)(QByteArrayView)> targets[] = {
        {"html_fuzzer", &scrivlet::fuzz::htmlInput},
        {"markdown_fuzzer", &scrivlet::fuzz::markdownInput},
        {"document_json_fuzzer", &scrivlet::fuzz::documentJsonInput},
    };
    for (const auto& [name, input] : targets) {
        const auto inputs = scrivlet::fuzz::replayedInputs(QStringLiteral(SCRIVLET_FUZZ_DIR),
                                                           QString::fromLatin1(name));
        EXPECT_FALSE(inputs.empty()) << name << " has no seed corpus";
        for (const auto& replayed : inputs) {
            SCOPED_TRACE(replayed.path.toStdString());
            input(replayed.bytes);
        }
    }
}

} // namespace
