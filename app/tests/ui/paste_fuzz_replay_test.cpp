/*
 * Replays two fuzz inputs, clipboard HTML and Markdown paste, against VARNEL_FUZZ_DIR inside one
 * GoogleTest case, through a shared helper.
 */
#include "fuzz_replay_gtest.h"
#include "varnel_ui_fuzz_inputs.h"

namespace {

TEST(PasteFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    scrivlet::fuzz::replayTargets(QStringLiteral(VARNEL_FUZZ_DIR),
                                  {{"clipboard_html_fuzzer", &varnel::fuzz::clipboardHtmlInput},
                                   {"markdown_paste_fuzzer", &varnel::fuzz::markdownPasteInput}});
}

} // namespace
