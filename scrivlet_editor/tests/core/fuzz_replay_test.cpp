/*
 * Runs three fuzz input functions, for HTML, Markdown and document JSON, as one ordinary test,
 * each paired with its target name under SCRIVLET_FUZZ_DIR.
 */
#include "fuzz_replay_gtest.h"
#include "scrivlet_fuzz_inputs.h"

namespace {

TEST(EditorFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    scrivlet::fuzz::replayTargets(QStringLiteral(SCRIVLET_FUZZ_DIR),
                                  {{"html_fuzzer", &scrivlet::fuzz::htmlInput},
                                   {"markdown_fuzzer", &scrivlet::fuzz::markdownInput},
                                   {"document_json_fuzzer", &scrivlet::fuzz::documentJsonInput}});
}

} // namespace
