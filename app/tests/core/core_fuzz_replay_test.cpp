#include "varnel_fuzz_inputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and every finding of the application core's fuzz targets goes through what the
// target does with it: a crash, a broken property or (in a sanitizer build) a leak fails here.
TEST(CoreFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    const std::pair<const char*, void (*)(QByteArrayView)> targets[] = {
        {"settings_file_fuzzer", &varnel::fuzz::settingsFileInput},
        {"account_answer_fuzzer", &varnel::fuzz::accountAnswerInput},
        {"archive_fuzzer", &varnel::fuzz::archiveInput},
    };
    for (const auto& [name, input] : targets) {
        const auto inputs = scrivlet::fuzz::replayedInputs(QStringLiteral(VARNEL_FUZZ_DIR),
                                                           QString::fromLatin1(name));
        EXPECT_FALSE(inputs.empty()) << name << " has no seed corpus";
        for (const auto& replayed : inputs) {
            SCOPED_TRACE(replayed.path.toStdString());
            input(replayed.bytes);
        }
    }
}

} // namespace
