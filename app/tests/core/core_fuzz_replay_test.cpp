/*
 * Hands a fuzz directory and three target names, each paired with its input function, to the
 * shared replay helper as one ordinary test.
 */
#include "fuzz_replay_gtest.h"
#include "varnel_fuzz_inputs.h"

namespace {

TEST(CoreFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    scrivlet::fuzz::replayTargets(QStringLiteral(VARNEL_FUZZ_DIR),
                                  {{"settings_file_fuzzer", &varnel::fuzz::settingsFileInput},
                                   {"account_answer_fuzzer", &varnel::fuzz::accountAnswerInput},
                                   {"archive_fuzzer", &varnel::fuzz::archiveInput}});
}

} // namespace
