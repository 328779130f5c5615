#include "varnel_ui_fuzz_inputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and every finding of the note paste fuzz targets goes through what the
// target does with it: a crash, a broken property or (in a sanitizer build) a leak fails here.
TEST(PasteFuzzReplayTest, SeedsAndFindingsOfEveryTarget)
{
    const std::pair<const char*, void (*)(QByteArrayView)> targets[] = {
        {"clipboard_html_fuzzer", &varnel::fuzz::clipboardHtmlInput},
        {"markdown_paste_fuzzer", &varnel::fuzz::markdownPasteInput},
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
